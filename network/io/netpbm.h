// Images as patterns: Netpbm's PBM (P1 plain, P4 raw) and PGM (P2 plain, P5 raw, maxval 1 to
// 65535). A file may hold several images one after another, all of one size. Dark is on: a gray g
// becomes 1 - 2 g / maxval, so black is 1 and white -1; a PBM's 1 (black) is 1, its 0 is -1.
// Comments ('#' to the end of the line) may stand before an image and within its header; one that
// reads "# Name: X" names the image that follows (unnamed images take the file's own name, numbered
// -1, -2, ... by their place when the file holds several); an empty name, a name given twice and a
// name that no image follows are errors.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hopfield {

struct ImageFile {
    std::size_t rows = 0, columns = 0;
    std::vector<std::string> names;
    std::vector<std::vector<double>> images;  // each rows x columns values in [-1, 1], in row order
};

// Whether bytes begin as a Netpbm file does ('P' and a digit), after any comment lines.
bool IsNetpbm(std::string_view bytes);

// Reads the images of a file. stem names unnamed images. On a fault returns nothing and sets error
// to one line: "SOURCE:LINE: image K: what is wrong" (SOURCE is how messages name the file).
std::optional<ImageFile> ReadImages(std::string_view bytes, std::string_view source, std::string_view stem,
                                    std::string& error);

}  // namespace hopfield
