// The example memories that hopfield ships (examples/), read as the command reads them.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "io/cells.h"

inline hopfield::PatternFile Example(const std::string& name)
{
    std::ifstream in(std::string(EXAMPLES_DIR) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    auto file = hopfield::ReadPatterns(text.str(), name, error);
    EXPECT_TRUE(file) << error;
    return file.value_or(hopfield::PatternFile{});
}
