// What hopfield needs of its platform: whole writes, and a progress line for a person watching a
// terminal, beside what its tasks need (platform.h). The standard streams are the same
// everywhere (streams.cpp); the rest is terminal.cpp here and platform/web/terminal.cpp in the
// browser.
#pragma once

#include <cstdio>
#include <string>

#include "platform.h"

// streams.cpp
// Writes all of text on standard output; whether it all went.
bool WriteAll(const std::string& text);
// Appends the rest of a stream to bytes; whether it was read without an error.
bool ReadStream(std::FILE* stream, std::string& bytes);

// terminal.cpp, one for each platform
// Puts standard input into binary mode where the platform has a text mode.
void SetBinaryInput();

// A line on standard error that says how far a long run is, only when standard error is a
// terminal; each Show overwrites the last, Clear takes it away.
class Progress {
public:
    Progress();
    ~Progress() { Clear(); }
    void Show(const std::string& line);
    void Clear();

private:
    bool terminal_;
    std::size_t shown_ = 0;
};
