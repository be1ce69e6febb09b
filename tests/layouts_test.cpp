#include "textio/layouts.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "driver/setup.h"
#include "driver/table_line.h"
#include "reference/edit_walk.h"
#include "reference/memory_io.h"
#include "textio/streams.h"

namespace ref2zem {
namespace {

struct entry_id_case {
  const char* name;
  std::int32_t number;
  const char* expected;
};

void PrintTo(const entry_id_case& c, std::ostream* os) {
  *os << c.name << ": " << c.number;
}

class EntryId : public testing::TestWithParam<entry_id_case> {};

// Edited over the text of a previous id, which leaves none of its characters behind.
TEST_P(EntryId, IsSevenCharactersRightJustified) {
  for (const char* before : {"zzzzzzz", "*******", "      1", ""}) {
    fixed_text<7> entry_id(before);
    edit_entry_id(entry_id, GetParam().number);
    EXPECT_EQ(entry_id.view(), GetParam().expected) << "over '" << before << "'";
    EXPECT_EQ(entry_id.trimmed(), std::string_view(GetParam().expected))
        << "over '" << before << "'";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EntryId,
    testing::Values(entry_id_case{"One", 1, "      1"}, entry_id_case{"Twelve", 12, "     12"},
                    entry_id_case{"MinusTwelve", -12, "    -12"},
                    entry_id_case{"Zero", 0, "      0"},
                    entry_id_case{"SevenDigits", 9999999, "9999999"},
                    entry_id_case{"EightDigits", 10000000, "*******"},
                    entry_id_case{"NegativeSixDigits", -999999, "-999999"},
                    entry_id_case{"NegativeSevenDigits", -1000000, "*******"},
                    entry_id_case{"Lowest", std::numeric_limits<std::int32_t>::min(), "*******"}),
    [](const auto& info) { return std::string(info.param.name); });

// The table file after the lines are written.
class TableLine : public testing::Test {
 protected:
  TableLine() : s(io) { s.connect_stream(units::table, "table.txt"); }

  std::string table() {
    s.disconnect_stream(units::table);
    return io.files["/mem/table.txt"];
  }

  void write(std::int32_t number, std::array<float, 6> cell, float volume, int count,
             std::string_view descriptor, std::string_view formula, std::string_view title) {
    fixed_text<7> entry_id;
    edit_entry_id(entry_id, number);
    write_table_line(s, entry_id, cell, volume, count, descriptor, formula, title);
  }

  memory_io io;
  streams s;
};

TEST_F(TableLine, MatchesTheWorkedExample) {
  fixed_text<32> descriptor("abc");
  write(1, {10, 10, 20, 90, 90, 120}, 1732.0524f, 3, descriptor.trimmed(),
        "- C 6.00 H 12.00 O 6.00 -", "Test");
  const std::string expected =
      "\"      1\";\"0\";\"  10.0000\";\"  10.0000\";\"  20.0000\";\" 90.000\";\" 90.000\";"
      "\"120.000\";\"     1732.05\";\"  3 \";\"abc\";\"- C 6.00 H 12.00 O 6.00 -\";\"Test\"\r\n";
  EXPECT_EQ(expected.size(), 142u + 2u);
  EXPECT_EQ(table(), expected);
}

TEST_F(TableLine, EmptyFieldsAndErrorCodes) {
  // Empty descriptor and title, rejected formula (two blanks), code -3.
  write(-12, {1, 2, 3, 90, 90, 90}, 6, -3, "", "  ", "");
  write(10000000, {1, 2, 3, 90, 90, 90}, 6, 24, "d;\"q", "  ", "a \"b\";c");
  EXPECT_EQ(table(),
            "\"    -12\";\"0\";\"   1.0000\";\"   2.0000\";\"   3.0000\";\" 90.000\";\" 90.000\";"
            "\" 90.000\";\"        6.00\";\" -3 \";\"\";\"  \";\"\"\r\n"
            "\"*******\";\"0\";\"   1.0000\";\"   2.0000\";\"   3.0000\";\" 90.000\";\" 90.000\";"
            "\" 90.000\";\"        6.00\";\" 24 \";\"d;\"q\";\"  \";\"a \"b\";c\"\r\n");
}

TEST_F(TableLine, TooWideValuesBecomeAsterisksInTheirFieldOnly) {
  const float infinity = std::numeric_limits<float>::infinity();
  write(3, {10000, -1000, 9999.99f, 1000, -100, -99.999f}, 1e9f, 1, "x", "- H 1.00 -", "t");
  write(4, {9999.99994f, 1, 1, 999.9994f, 90, 90}, infinity, 1, "x", "- H 1.00 -", "t");
  EXPECT_EQ(table(),
            "\"      3\";\"0\";\"*********\";\"*********\";\"9999.9902\";\"*******\";\"*******\";"
            "\"-99.999\";\"************\";\"  1 \";\"x\";\"- H 1.00 -\";\"t\"\r\n"
            "\"      4\";\"0\";\"*********\";\"   1.0000\";\"   1.0000\";\"999.999\";\" 90.000\";"
            "\" 90.000\";\" Infinity   \";\"  1 \";\"x\";\"- H 1.00 -\";\"t\"\r\n");
}

TEST_F(TableLine, LongTitleIsOneLine) {
  std::string title(2000, 'T');
  title[0] = 'A';
  title[1999] = 'Z';
  const std::string formula = "- C 6.00 H 12.00 O 6.00 -";
  write(7, {1, 1, 1, 90, 90, 90}, 1, 3, "", formula, title);
  write(8, {1, 1, 1, 90, 90, 90}, 1, 3, "", formula, "short");
  const std::string out = table();
  const std::size_t first_end = out.find("\r\n");
  ASSERT_NE(first_end, std::string::npos);
  EXPECT_EQ(first_end, 110u + 0u + formula.size() + 2000u);
  EXPECT_EQ(out.substr(first_end - 2001, 2003), title + "\"\r\n");
  EXPECT_EQ(out.size() - first_end - 2, 110u + formula.size() + 5u + 2u);
}

TEST(Prompt, IsWrittenWithoutLineEnd) {
  memory_io io;
  io.terminal = true;
  streams s(io);
  write_prompt(s, " Name of the file: ");
  EXPECT_EQ(io.standard_output, " Name of the file: ");
  write_prompt(s, " Next: ");
  EXPECT_EQ(io.standard_output, " Name of the file:  Next: ");
}

TEST(ElementEcho, PairsShareTheSecondRecord) {
  memory_io io;
  io.terminal = true;
  streams s(io);
  std::vector<fixed_text<8>> symbols;
  std::vector<edit_value> values;
  std::string expected = " Chemical formula::\r\n";
  symbols.reserve(24);
  for (int n = 0; n < 24; ++n) {
    symbols.emplace_back(n % 2 == 0 ? "Ca" : "H");
    values.push_back(edit_value::text(symbols.back().view()));
    values.push_back(edit_value::real(n == 5 ? 1000.0f : static_cast<float>(n) + 0.5f));
    const std::string count =
        n == 5 ? "******" : (n + 0.5 < 10 ? "  " : " ") + std::to_string(n) + ".50";
    expected += (n % 2 == 0 ? "Ca " : "H  ") + count + (n < 23 ? " " : "");
  }
  expected += "\r\n";
  edited_write(s, units::console_output, layouts::element_echo, values);
  EXPECT_EQ(io.standard_output, expected);
  // n pairs make a record of 10n - 1 characters.
  for (std::size_t n : {1u, 2u, 23u}) {
    io.standard_output.clear();
    edited_write(s, units::console_output, layouts::element_echo, {values.data(), 2 * n});
    EXPECT_EQ(io.standard_output.size(), 21u + 10 * n - 1 + 2) << n;
  }
}

}  // namespace
}  // namespace ref2zem
