// The pattern-file reader: what it accepts, and the one line it says about what it does not.
#include <gtest/gtest.h>

#include "io/cells.h"

using namespace hopfield;

namespace {

// One text the reader must accept, with everything it must give back for it.
struct Good {
    const char* name;
    std::string text;
    // columns is the width of the widest row once trailing spaces are dropped: "O  " over "OO" is
    // 2 wide, not 3.
    std::size_t rows, columns;
    // A block without a !Name: line takes its place among all the blocks, counted from 1, so an
    // unnamed block after "1" and "B" is "3", not "2".
    std::vector<std::string> names;
    // Row after row, 1 for on and -1 for off. Cells that pad a short row are -1: "O" in a pattern
    // 3 wide becomes 1, -1, -1.
    std::vector<State> patterns;
};

const Good kGood[] = {
    {"named blocks and comments", "! two\n!Name: PLUS\n.O\nOO\n\n!Name: MINUS\n..\nOO\n", 2, 2, {"PLUS", "MINUS"},
     {{-1, 1, 1, 1}, {-1, -1, 1, 1}}},
    {"unnamed blocks numbered by place", "O.\n\n!Name: B\n.O\n\n..\n", 1, 2, {"1", "B", "3"}, {{1, -1}, {-1, 1}, {-1, -1}}},
    {"short rows padded with off cells", "O\nOOO\n\nOO.\n.\n", 2, 3, {"1", "2"}, {{1, -1, -1, 1, 1, 1}, {1, 1, -1, -1, -1, -1}}},
    {"trailing spaces make no row wider", "O  \nOO\n\n.O\nO\n", 2, 2, {"1", "2"}, {{1, -1, 1, 1}, {-1, 1, 1, -1}}},
    {"every cell character", "#*X1\n.-0O\n", 2, 4, {"1"}, {{1, 1, 1, 1, -1, -1, -1, 1}}},
    {"CR LF, byte-order mark, trailing spaces, several blank lines", "\xEF\xBB\xBFO.  \r\n\r\n  \r\n\r\n.O\r\n", 1, 2,
     {"1", "2"}, {{1, -1}, {-1, 1}}},
    {"no final newline", "O.", 1, 2, {"1"}, {{1, -1}}},
    {"a comment inside a block keeps the block", "O.\n! note\n.O\n", 2, 2, {"1"}, {{1, -1, -1, 1}}},
};

class ReadsGood : public testing::TestWithParam<Good> {};

TEST_P(ReadsGood, AsDrawn)
{
    const Good& good = GetParam();
    std::string error;
    const auto file = ReadPatterns(good.text, "f.cells", error);
    // ASSERT ends the case here, since the lines below dereference file, and prints the reader's
    // own message.
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->rows, good.rows);
    EXPECT_EQ(file->columns, good.columns);
    EXPECT_EQ(file->names, good.names);
    EXPECT_EQ(file->patterns, good.patterns);
    // Success must leave the caller's error empty.
    EXPECT_EQ(error, "");
}
// Cases are numbered because a test name takes only letters, digits and underscores. A row put in
// the middle of the table renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Cells, ReadsGood, testing::ValuesIn(kGood),
                         [](const auto& param) { return "case" + std::to_string(param.index); });

struct Bad {
    std::string text;
    std::string message;
};

// Messages are compared whole, so any change of wording in the reader must be made here too. Lines
// and columns count from 1. A size mismatch names the pattern's first row, not its !Name: line (6,
// not 5, for B), while a missing or repeated name points at the !Name: line. Row counts are held
// against the first pattern, widths against the widest. The text with a zero byte gives its
// length, 7, because a plain literal would end at that byte.
const Bad kBad[] = {
    {"", "f.cells: no patterns in the file"},
    {"! only a comment\n\n\n", "f.cells: no patterns in the file"},
    {"\xEF\xBB\xBF", "f.cells: no patterns in the file"},
    {"O.\n.x\n", "f.cells:2:2: 'x' is not a cell (off: . - 0, on: O # * X 1)"},
    {"O. O\n", "f.cells:1:3: a space is not a cell (off: . - 0, on: O # * X 1)"},
    {"O\t.\n", "f.cells:1:2: a tab is not a cell (off: . - 0, on: O # * X 1)"},
    {std::string("O.\n.\0O\n", 7), "f.cells:2:2: byte 0x00 is not a cell (off: . - 0, on: O # * X 1)"},
    {"O.\n\xC3\xA9\n", "f.cells:2:1: byte 0xC3 is not a cell (off: . - 0, on: O # * X 1)"},
    {"!Name: A\nO.\n.O\n\n!Name: B\nOO\n", "f.cells:6: pattern B is 1 x 2, but pattern A is 2 x 2 (every pattern needs as many rows)"},
    {"O.\n\nOO\n..\n", "f.cells:3: pattern 2 is 2 x 2, but pattern 1 is 1 x 2 (every pattern needs as many rows)"},
    {"!Name: A\nO.\n.O\n\n!Name: B\n", "f.cells:5: the pattern named B has no rows"},
    {"!Name: A\r\nO.\r\n\r\n!Name: B\r\n\r\n! the end\r\n", "f.cells:4: the pattern named B has no rows"},
    {"!Name: A\n!Name: B\nO.\n", "f.cells:1: the pattern named A has no rows"},
    {"!Name: A\n\n! between\n!Name: B\nO.\n", "f.cells:1: the pattern named A has no rows"},
    {"!Name: A\nO.\n\n!Name: B\n.O\n\n!Name: A\nOO\n", "f.cells:7: the name A is already used on line 1"},
    {"!Name: A\nO.\n\n!Name:  A \n.O\n", "f.cells:4: the name A is already used on line 1"},
    {"!Name: A\nO.\n\n!Name:\n.O\n", "f.cells:4: !Name: gives no name (leave the line out, and the pattern is numbered)"},
    {"!Name: A\nO.\n\n!Name: \t\r\n.O\n", "f.cells:4: !Name: gives no name (leave the line out, and the pattern is numbered)"},
    // A pattern all of whose rows are short is narrower than the others, wherever it stands.
    {"O\nOOO\n\nOO\n.\n", "f.cells:4: pattern 2 is 2 x 2, but pattern 1 is 2 x 3 (every pattern needs a row as wide as the widest pattern's)"},
    {"!Name: A\nOOO\n...\n\n!Name: B\nO.\n.O\n\n!Name: C\nO..O\n....\n",
     "f.cells:2: pattern A is 2 x 3, but pattern C is 2 x 4 (every pattern needs a row as wide as the widest pattern's)"},
};

class RefusesBad : public testing::TestWithParam<Bad> {};

TEST_P(RefusesBad, InOneLine)
{
    std::string error;
    EXPECT_FALSE(ReadPatterns(GetParam().text, "f.cells", error));
    EXPECT_EQ(error, GetParam().message);
}
INSTANTIATE_TEST_SUITE_P(Cells, RefusesBad, testing::ValuesIn(kBad),
                         [](const auto& param) { return "case" + std::to_string(param.index); });

TEST(Cells, DrawsWithTheFilesCharacters)
{
    std::string error;
    const auto file = ReadPatterns("#-\n-#\n", "f", error);
    ASSERT_TRUE(file);
    // The file's own '#' and '-' come back, so the text read is the text drawn.
    EXPECT_EQ(DrawState(file->patterns[0], file->columns, file->on, file->off), "#-\n-#\n");
    // A 0 is drawn as off, just as -1 is.
    EXPECT_EQ(DrawState(State{1, 0, 0, 1}, 2, 'O', '.'), "O.\n.O\n");
}

}  // namespace

TEST(Cells, AFileOfMoreCellsThanAnyIsRefusedBeforeAPatternIsMade)
{
    // One line of 2^26 + 1 cells, and two patterns that only together pass 2^26.
    std::string error;
    EXPECT_FALSE(hopfield::ReadPatterns(std::string(hopfield::kMostCells + 1, 'O'), "long.cells", error));
    EXPECT_EQ(error, "long.cells: the file holds more than 67108864 cells");
    // Each half is 2^25 + 1 cells, within the limit alone; together they make 67108866, two over,
    // so the count must run across patterns.
    const std::string half(hopfield::kMostCells / 2 + 1, '.');
    EXPECT_FALSE(hopfield::ReadPatterns(half + "\n\n" + half + "\n", "two.cells", error));
    EXPECT_EQ(error, "two.cells: the file holds more than 67108864 cells");
}
