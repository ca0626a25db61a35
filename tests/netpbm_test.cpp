// Netpbm images as patterns: the files the reader takes and the one line it says about the others.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "io/netpbm.h"

using namespace hopfield;

namespace {

// Feeds byte strings to ReadImages and compares the sizes, names and cell values, or the refusal,
// with a table. Good cases must first be recognised by IsNetpbm and then be read in full; bad ones
// must give no file and exactly the expected message. The text is passed in memory, along with a
// file name for messages and a base name for images that carry none. The last test reads an
// example file from disk through the same call.
struct Good {
    const char* what;
    std::string bytes;
    std::size_t rows, columns;
    std::vector<std::string> names;
    std::vector<std::vector<double>> images;
};

// Raw cases with zero bytes pass their length, since a string built from a bare literal would end
// at the first one. A gray g becomes 1 - 2g / maxval: with maxval 4, grays 0, 4, 1 and 2 give 1,
// -1, 0.5 and 0. A lone unnamed image takes the base name; among several, an unnamed one gets its
// position in the file, so the third is im-3 even after two named ones.
const Good kGood[] = {
    {"plain PBM, 1 dark", "P1\n3 2\n1 0 1\n0 1 0\n", 2, 3, {"im"}, {{1, -1, 1, -1, 1, -1}}},
    {"plain PBM without spaces", "P1 2 2 1001", 2, 2, {"im"}, {{1, -1, -1, 1}}},
    {"raw PBM, rows padded to a byte", std::string("P4 3 2\n\xA0\x40", 9), 2, 3, {"im"}, {{1, -1, 1, -1, 1, -1}}},
    {"plain PGM, black on, white off", "P2\n# a comment\n2 2\n4\n0 4\n1 2\n", 2, 2, {"im"}, {{1, -1, 0.5, 0}}},
    {"raw PGM, one byte a gray", std::string("P5 2 1 255\n\x00\xFF", 13), 1, 2, {"im"}, {{1, -1}}},
    {"raw PGM, two bytes a gray", std::string("P5 2 1 65535\n\x00\x00\xFF\xFF", 17), 1, 2, {"im"}, {{1, -1}}},
    {"several images, numbered", "P1 1 1 1\nP1 1 1 0\n", 1, 1, {"im-1", "im-2"}, {{1}, {-1}}},
    {"names from comments, before and within", "# Name: dark\nP1 1 1 1\nP1 # Name: light\n1 1 0\nP1 1 1 1\n", 1, 1,
     {"dark", "light", "im-3"}, {{1}, {-1}, {1}}},
    {"PBM and PGM in one file", "P1 1 1 1 P2 1 1 2 1", 1, 1, {"im-1", "im-2"}, {{1}, {0}}},
};

class ReadsGoodImages : public testing::TestWithParam<Good> {};

TEST_P(ReadsGoodImages, AsDrawn)
{
    const Good& good = GetParam();
    std::string error;
    EXPECT_TRUE(IsNetpbm(good.bytes));
    const auto file = ReadImages(good.bytes, "im.pgm", "im", error);
    // Stops here on a refusal, printing the reason, because the lines below dereference the
    // result.
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->rows, good.rows);
    EXPECT_EQ(file->columns, good.columns);
    EXPECT_EQ(file->names, good.names);
    EXPECT_EQ(file->images, good.images);
}

INSTANTIATE_TEST_SUITE_P(Netpbm, ReadsGoodImages, testing::ValuesIn(kGood));

struct Bad {
    const char* what;
    std::string bytes;
    std::string error;
};

// Line numbers point at the place of the trouble: a short plain raster at its last value, a
// repeated name at its second use. Sizes read rows x columns although the header gives the width
// first, so "P1 2 1" is 1 x 2. A raw PBM row of 9 cells needs two bytes, so one byte makes no
// whole row and counts as 0 of 18 values. A name inside a raster belongs to the next image, unlike
// one inside a header, so a second name before that image leaves the first without one.
const Bad kBad[] = {
    {"a wrong magic number", "P7 1 1 1\n", "im.pgm:1: image 1: not a Netpbm image: it begins 'P7' (PBM is P1 or P4, PGM P2 or P5)"},
    {"a colour image", "P3 1 1 255 0 0 0\n", "im.pgm:1: image 1: P3 is a colour image; save it as gray (PGM, P2 or P5)"},
    {"a plain raster cut short", "P2\n2 2\n9\n1 2\n3\n", "im.pgm:5: image 1: the raster ends after 3 of 4 values"},
    {"a raw raster cut short", std::string("P5 2 2 255\n\x01\x02\x03", 14), "im.pgm:2: image 1: the raster ends after 3 of 4 values"},
    {"a raw PBM cut short", "P4 9 2\n\x01", "im.pgm:2: image 1: the raster ends after 0 of 18 values"},
    {"maxval 0", "P2 1 1 0 0\n", "im.pgm:1: image 1: maxval 0; it must be 1 to 65535"},
    {"maxval above 65535", "P2 1 1 65536 0\n", "im.pgm:1: image 1: maxval above 65535; it must be 1 to 65535"},
    {"sizes that differ", "P1 2 1 10\n\nP1 1 2 1 1\n", "im.pgm:3: image 2: it is 2 x 1, but image 1 is 1 x 2 (every image needs the same size)"},
    {"a gray above maxval", "P2 1 1 3 4\n", "im.pgm:1: image 1: a gray above the maxval 3"},
    {"no width", "P2 # nothing\n", "im.pgm:1: image 1: the width is missing"},
    {"no cells", "P1 0 3\n", "im.pgm:1: image 1: an image of 3 x 0 has no cells"},
    {"too large", "P1 65535 65535\n", "im.pgm:1: image 1: the image is larger than 16777216 cells"},
    {"a PBM cell that is not 0 or 1", "P1 2 1 1 2\n", "im.pgm:1: image 1: '2' in a PBM raster, which holds only 0 and 1"},
    {"a word in a PGM raster", "P2 2 1 9 1 x\n", "im.pgm:1: image 1: 'x' in a PGM raster, which holds only numbers"},
    {"no space after a raw header", "P5 1 1 255x", "im.pgm:1: image 1: no white space after the header"},
    {"something after the images", "P1 1 1 1\nhello\n", "im.pgm:2: image 2: not a Netpbm image: it begins 'he' (PBM is P1 or P4, PGM P2 or P5)"},
    {"comments only", "# a note\n\n# another\n", "im.pgm: no images in the file"},
    {"a name that no image follows", "# Name: x\n", "im.pgm:1: the pattern named x has no image"},
    {"a name at the end", "# Name: a\nP1 1 1 1\n# Name: b\n", "im.pgm:3: the pattern named b has no image"},
    {"two names in a row", "# Name: a\n# Name: b\nP1 1 1 1\n", "im.pgm:1: the pattern named a has no image"},
    {"a name in a raster, then one before the next image", "P1 2 1 1\n# Name: a\n0\n# Name: b\nP1 2 1 1 1\n",
     "im.pgm:2: the pattern named a has no image"},
    {"an empty name", "P1 1 1 1\n#Name:  \nP1 1 1 0\n",
     "im.pgm:2: # Name: gives no name (leave the line out, and the image takes the file's name)"},
    {"a name given twice", "# Name: A\nP1 1 1 1\n# Name: B\nP1 1 1 0\n# Name: A\nP1 1 1 1\n",
     "im.pgm:5: the name A is already used on line 1"},
    {"a name given twice, the second within a header", "# Name: A\nP1 1 1 1\nP1 # Name: A\n1 1 0\n",
     "im.pgm:3: the name A is already used on line 1"},
};

class RefusesBadImages : public testing::TestWithParam<Bad> {};

TEST_P(RefusesBadImages, InOneLine)
{
    const Bad& bad = GetParam();
    std::string error;
    EXPECT_FALSE(ReadImages(bad.bytes, "im.pgm", "im", error));
    // The whole text is compared, so rewording a message in the reader means changing the table
    // too.
    EXPECT_EQ(error, bad.error);
}

// The prefix Netpbm can be used twice because the two parameterised suites have different names.
INSTANTIATE_TEST_SUITE_P(Netpbm, RefusesBadImages, testing::ValuesIn(kBad));

TEST(Netpbm, TellsImagesFromCellsFiles)
{
    // The magic number need not come first: a comment line before it is passed over. Input too
    // short to hold one, even empty, is simply not an image.
    EXPECT_TRUE(IsNetpbm("# Name: x\nP2 1 1 1 0"));
    EXPECT_FALSE(IsNetpbm("!Name: P\nO.\n"));
    EXPECT_FALSE(IsNetpbm("P"));
    EXPECT_FALSE(IsNetpbm(""));
}

TEST(Netpbm, TheDigitsExampleReadsBack)
{
    // Binary mode keeps the bytes as they are on platforms that would otherwise translate line
    // ends.
    std::ifstream in(std::string(EXAMPLES_DIR) + "/handwritten-digits.pgm", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string error;
    const auto file = ReadImages(bytes.str(), "handwritten-digits.pgm", "handwritten-digits", error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->rows, 8u);
    EXPECT_EQ(file->columns, 8u);
    // Must hold before front, back and the first image are read.
    ASSERT_EQ(file->names.size(), 50u);
    EXPECT_EQ(file->names.front(), "0a");
    EXPECT_EQ(file->names.back(), "9e");
    // The first image's first row: no ink, no ink, then 5 and 13 of 16 (grays 11 and 3).
    EXPECT_EQ(file->images[0][0], -1.0);
    // Dividing by 16 is exact in binary, so these can be compared without a tolerance: gray 11
    // gives -0.375 and gray 3 gives 0.625.
    EXPECT_EQ(file->images[0][2], 1.0 - 22.0 / 16.0);
    EXPECT_EQ(file->images[0][3], 1.0 - 6.0 / 16.0);
}

}  // namespace
