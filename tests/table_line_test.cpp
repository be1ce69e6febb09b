// The entry id and the table line of the entry loop, and the compile-time writer they are
// built by, against the field-by-field reference and the walk of their layouts.
#include "driver/table_line.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "cross_checks.h"
#include "doubles/memory_io.h"
#include "reference/edit_reference.h"
#include "reference/flat_values.h"
#include "textio/layouts.h"
#include "textio/streams.h"

namespace ref2zem {
namespace {

using namespace cross_checks;
using six = std::array<float, 6>;

// One row of the parameterized entry id test: the number to edit and the exact seven characters it
// must give.
struct entry_id_case {
  // Becomes the last part of the test's name, so GoogleTest needs it unique in the list and made
  // of letters, digits or underscores.
  const char* name;
  std::int32_t number;
  const char* expected;
};

// GoogleTest finds this by argument-dependent lookup and prints it for a failing case; without it
// the struct would show as raw bytes.
void PrintTo(const entry_id_case& c, std::ostream* os) {
  *os << c.name << ": " << c.number;
}

class EntryId : public testing::TestWithParam<entry_id_case> {};

// Edited over the text of a previous id, which leaves none of its characters behind.
TEST_P(EntryId, IsSevenCharactersRightJustified) {
  // The starting texts are a full field, a previous overflow, a previous short number and an empty
  // one, so a leftover character would show whichever kind of id came before.
  for (const char* before : {"zzzzzzz", "*******", "      1", ""}) {
    fixed_text<7> entry_id(before);
    edit_entry_id(entry_id, GetParam().number);
    EXPECT_EQ(entry_id.view(), GetParam().expected) << "over '" << before << "'";
    // Trimming must return the same seven characters: the blanks of a right-justified number stand
    // in front, and trimmed() has to leave those alone.
    EXPECT_EQ(entry_id.trimmed(), std::string_view(GetParam().expected))
        << "over '" << before << "'";
  }
}

// The cases sit on both sides of the width limit. The sign takes a place, so 9999999 and -999999
// just fill seven characters, while 10000000 and -1000000 need eight and turn into asterisks. The
// lowest value is there because its magnitude has no positive std::int32_t counterpart.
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

  // Disconnects first, because written lines may still be pending in the stream. Call it once,
  // after the last write of the test. A file that was never made reads as an empty string, since
  // operator[] inserts one, so the comparison fails instead of the lookup.
  std::string table() {
    s.disconnect_stream(units::table);
    return io.files["/mem/table.txt"];
  }

  // Takes the plain number and edits it into the id first, so these tests cover both steps in the
  // order a line needs them.
  void write(std::int32_t number, std::array<float, 6> cell, float volume, int count,
             std::string_view descriptor, std::string_view formula, std::string_view title) {
    fixed_text<7> entry_id;
    edit_entry_id(entry_id, number);
    write_table_line(s, entry_id, cell, volume, count, descriptor, formula, title);
  }

  // Declared before the streams, which are built on it: members are constructed in this order and
  // destroyed in reverse, so the streams never outlive the files they write to.
  memory_io io;
  streams s;
};

TEST_F(TableLine, MatchesTheWorkedExample) {
  // Wider than its text on purpose: the trimmed view is passed, so the quotes close right after
  // "abc" and not after 29 blanks.
  fixed_text<32> descriptor("abc");
  write(1, {10, 10, 20, 90, 90, 120}, 1732.0524f, 3, descriptor.trimmed(),
        "- C 6.00 H 12.00 O 6.00 -", "Test");
  const std::string expected =
      "\"      1\";\"0\";\"  10.0000\";\"  10.0000\";\"  20.0000\";\" 90.000\";\" 90.000\";"
      "\"120.000\";\"     1732.05\";\"  3 \";\"abc\";\"- C 6.00 H 12.00 O 6.00 -\";\"Test\"\r\n";
  // The fixed part is 110 characters: 72 in the ten numeric columns, 26 quotes and 12 semicolons.
  // The texts add 3, 25 and 4, which makes 142, and the line end adds 2.
  EXPECT_EQ(expected.size(), 142u + 2u);
  EXPECT_EQ(table(), expected);
}

TEST_F(TableLine, EmptyFieldsAndErrorCodes) {
  // Empty descriptor and title, rejected formula (two blanks), code -3.
  write(-12, {1, 2, 3, 90, 90, 90}, 6, -3, "", "  ", "");
  // An id that is too wide leaves the rest of the line intact, and quotes and semicolons inside
  // the texts are written as they are, neither doubled nor escaped.
  write(10000000, {1, 2, 3, 90, 90, 90}, 6, 24, "d;\"q", "  ", "a \"b\";c");
  EXPECT_EQ(table(),
            "\"    -12\";\"0\";\"   1.0000\";\"   2.0000\";\"   3.0000\";\" 90.000\";\" 90.000\";"
            "\" 90.000\";\"        6.00\";\" -3 \";\"\";\"  \";\"\"\r\n"
            "\"*******\";\"0\";\"   1.0000\";\"   2.0000\";\"   3.0000\";\" 90.000\";\" 90.000\";"
            "\" 90.000\";\"        6.00\";\" 24 \";\"d;\"q\";\"  \";\"a \"b\";c\"\r\n");
}

TEST_F(TableLine, TooWideValuesBecomeAsterisksInTheirFieldOnly) {
  const float infinity = std::numeric_limits<float>::infinity();
  // With four decimals 10000 and -1000 need ten characters in a field of nine; with three decimals
  // 1000 and -100 need eight in a field of seven, while -99.999 just fits. The volume 1e9 needs
  // thirteen in twelve.
  write(3, {10000, -1000, 9999.99f, 1000, -100, -99.999f}, 1e9f, 1, "x", "- H 1.00 -", "t");
  // The literal 9999.99994f is already 10000 as a float, as its neighbours there lie about 0.001
  // apart, so it overflows. 999.9994f rounds down to 999.999 and fits. Infinity is written as a
  // word with one blank before it and three after, not as asterisks.
  write(4, {9999.99994f, 1, 1, 999.9994f, 90, 90}, infinity, 1, "x", "- H 1.00 -", "t");
  EXPECT_EQ(table(),
            "\"      3\";\"0\";\"*********\";\"*********\";\"9999.9902\";\"*******\";\"*******\";"
            "\"-99.999\";\"************\";\"  1 \";\"x\";\"- H 1.00 -\";\"t\"\r\n"
            "\"      4\";\"0\";\"*********\";\"   1.0000\";\"   1.0000\";\"999.999\";\" 90.000\";"
            "\" 90.000\";\" Infinity   \";\"  1 \";\"x\";\"- H 1.00 -\";\"t\"\r\n");
}

TEST_F(TableLine, LongTitleIsOneLine) {
  std::string title(2000, 'T');
  // Distinct first and last characters make a title that is cut or shifted show up in the
  // comparison below.
  title[0] = 'A';
  title[1999] = 'Z';
  const std::string formula = "- C 6.00 H 12.00 O 6.00 -";
  write(7, {1, 1, 1, 90, 90, 90}, 1, 3, "", formula, title);
  write(8, {1, 1, 1, 90, 90, 90}, 1, 3, "", formula, "short");
  const std::string out = table();
  const std::size_t first_end = out.find("\r\n");
  // Stops here if there is no line end, because the positions below are computed from it.
  ASSERT_NE(first_end, std::string::npos);
  // The 0 stands for the empty descriptor: 110 + 0 + 25 + 2000 = 2135 characters before the line
  // end.
  EXPECT_EQ(first_end, 110u + 0u + formula.size() + 2000u);
  // Starts 2001 characters before the line end, which is the title and its closing quote, and
  // takes two more for the line end itself.
  EXPECT_EQ(out.substr(first_end - 2001, 2003), title + "\"\r\n");
  // What follows the first line must be exactly the second: 110 + 25 + 5 + 2 = 142 characters,
  // with no extra break inside the long title.
  EXPECT_EQ(out.size() - first_end - 2, 110u + formula.size() + 5u + 2u);
}

// The record of a compile-time list, with the terminator edited_write adds. A buffer one
// character short of the bound is refused untouched.
template <const auto& Items>
std::string unrolled(std::span<const edit_value, value_field_count(Items)> values) {
  // The span's extent is computed from the layout, so an array with the wrong number of values
  // does not compile.
  const std::size_t bound = flat_record_bound<Items>(values);
  EXPECT_EQ(bound, reference::flat_length_bound(Items, values));
  std::string buffer(bound, 'z');
  if (bound > 0) {
    // The guard above keeps bound - 1 from wrapping around to a huge size when the bound is zero.
    EXPECT_EQ(flat_write<Items>(buffer.data(), bound - 1, values), record_too_long);
    EXPECT_EQ(buffer, std::string(bound, 'z'));
  }
  // The length returned can be smaller than the bound, so only the first n characters are the
  // record; the rest is still filler.
  const std::size_t n = flat_write<Items>(buffer.data(), buffer.size(), values);
  // EXPECT and not ASSERT, because GoogleTest's fatal assertions work only in functions that
  // return void.
  EXPECT_NE(n, record_too_long);
  return buffer.substr(0, n) + "\r\n";
}

// Adds the same line end as unrolled(), so the results compare directly with each other and with
// file contents.
std::string referenced(edit_list list, std::span<const edit_value> values) {
  return reference::flat_record(list, values) + "\r\n";
}

TEST(EntryId, AgreesWithTheLibraryConversion) {
  std::mt19937 random(95u);
  // Both sides of the width limits and the ends of the range. The lowest value is spelled as a
  // subtraction because 2147483648 does not fit an int.
  std::vector<std::int32_t> numbers = {
      0,        1,  9,       10,       999999,     1000000,        9999999,
      10000000, -1, -999999, -1000000, 2147483647, -2147483647 - 1};
  for (int k = 0; k < 100000; ++k) {
    const auto bits = static_cast<std::int32_t>(random());
    // Without the shift only about 0.3 percent of the numbers would fit in seven characters.
    // Shifting right by 0 to 30 places keeps the sign and spreads the sizes.
    numbers.push_back(bits >> (random() % 31));  // all magnitudes
  }
  fixed_text<7> entry_id;  // each number edited over the one before it
  for (std::int32_t number : numbers) {
    edit_entry_id(entry_id, number);
    ASSERT_EQ(entry_id.view(), reference::integer_field_text(number, 7)) << number;
  }
}

// The program's flat layouts, unrolled, against the reference and against the walk.
TEST(FlatWrite, ProgramLayoutsAgreeWithTheReference) {
  std::mt19937 random(11u);
  real_source reals(12u);
  for (int k = 0; k < 20000; ++k) {
    const std::string entry_id = random_text(random, 9);
    const std::string descriptor = random_text(random, 40);
    const std::string formula = random_text(random, 250);
    const std::string title = random_text(random, k % 100 == 0 ? 3000 : 200);
    // Ranges from -8 to 31, so negative, one-digit and two-digit counts all occur.
    const auto count = static_cast<std::int32_t>(random() % 40) - 8;
    // Braced initializers are evaluated from left to right, so the random reals are drawn in field
    // order and a failure repeats from the same seeds.
    const edit_value table_values[] = {edit_value::text(entry_id),
                                       edit_value::integer(0),
                                       edit_value::real(reals.next(9, 4)),
                                       edit_value::real(reals.next(9, 4)),
                                       edit_value::real(reals.next(9, 4)),
                                       edit_value::real(reals.next(7, 3)),
                                       edit_value::real(reals.next(7, 3)),
                                       edit_value::real(reals.next(7, 3)),
                                       edit_value::real(reals.next(12, 2)),
                                       edit_value::integer(count),
                                       edit_value::text(descriptor),
                                       edit_value::text(formula),
                                       edit_value::text(title)};
    const std::string table_line = referenced(layouts::table_line, table_values);
    // The layout goes in as a template argument here and as a run-time list in the walk below;
    // both must give the one reference string.
    ASSERT_EQ(unrolled<layouts::table_line_items>(table_values), table_line);
    ASSERT_EQ(walked(layouts::table_line, table_values), table_line);

    const std::string symbol = random_text(random, 9);
    const edit_value pair_values[] = {edit_value::text(symbol), edit_value::real(reals.next(6, 2))};
    const std::string pair = referenced(layouts::element_pair, pair_values);
    ASSERT_EQ(unrolled<layouts::element_pair>(pair_values), pair);
    ASSERT_EQ(walked(layouts::element_pair, pair_values), pair);

    const edit_value number[] = {edit_value::integer(static_cast<std::int32_t>(random()))};
    ASSERT_EQ(unrolled<layouts::entry_number_items>(number),
              referenced(layouts::entry_number, number));

    const edit_value hint[] = {edit_value::text(descriptor)};
    ASSERT_EQ(unrolled<layouts::hint_line_items>(hint), referenced(layouts::hint_line, hint));
  }
}

// Blank skips before fields that write nothing: the skipped positions belong to the record
// only once something is written after them.
constexpr edit_item skip_then_plain[] = {literal_text("a"), blank_skip(3), text_field()};
// These arrays are at namespace scope because unrolled() takes them by reference as template
// arguments, which needs static storage. The empty literal at the end checks that writing nothing
// does not bring out the skip before it.
constexpr edit_item skip_between_plains[] = {text_field(), blank_skip(2), text_field(),
                                             blank_skip(1), literal_text("")};
// The leading skip must show, as a number always follows it; the trailing one must vanish.
constexpr edit_item skips_around_number[] = {blank_skip(2), integer_field(3), blank_skip(4)};

TEST(FlatWrite, SkipsBecomeBlanksOnlyBeforeWrittenCharacters) {
  const edit_value empty[] = {edit_value::text("")};
  const edit_value shown[] = {edit_value::text("xy")};
  // The three skipped positions are dropped because the empty text writes nothing after them.
  EXPECT_EQ(unrolled<skip_then_plain>(empty), "a\r\n");
  EXPECT_EQ(unrolled<skip_then_plain>(shown), "a   xy\r\n");
  const edit_value first_only[] = {edit_value::text("p"), edit_value::text("")};
  const edit_value second_only[] = {edit_value::text(""), edit_value::text("q")};
  // An integer handed to a text field writes nothing, so the skip before it is dropped too and the
  // record is just "p".
  const edit_value wrong_kind[] = {edit_value::text("p"), edit_value::integer(5)};
  EXPECT_EQ(unrolled<skip_between_plains>(first_only), "p\r\n");
  EXPECT_EQ(unrolled<skip_between_plains>(second_only), "  q\r\n");
  EXPECT_EQ(unrolled<skip_between_plains>(wrong_kind), "p\r\n");
  const edit_value number[] = {edit_value::integer(-7)};
  // Two skipped blanks, then -7 right-justified in three places, make three blanks in front; the
  // last four positions do not appear.
  EXPECT_EQ(unrolled<skips_around_number>(number), "   -7\r\n");
  for (const auto& values :
       {std::span<const edit_value>(first_only), std::span<const edit_value>(second_only),
        std::span<const edit_value>(wrong_kind)})
    EXPECT_EQ(walked(skip_between_plains, values), referenced(skip_between_plains, values));
}

// Table lines built in the table's pending output against the reference, many lines to one
// file so that the block fills and flushes between and around them. The texts come as the
// entry loop hands them over: exact views of buffers that hold other characters after them.
TEST(TableLines, AgreeWithTheReferenceAcrossBlocks) {
  std::mt19937 random(96u);
  real_source reals(97u);
  memory_io io;
  std::string expected;
  {
    streams s(io, 1 << 16);  // small blocks: many flushes between and around the lines
    s.connect_stream(units::table, "table");
    for (int k = 0; k < 20000; ++k) {
      const fixed_text<7> entry_id(random_text(random, 9));
      const std::string descriptor = random_text(random, 40);
      const std::string formula = random_text(random, 255);
      const std::string title = random_text(random, k % 100 == 0 ? 3000 : 200);
      const auto count = static_cast<std::int32_t>(random() % 40) - 8 +
                         (k % 50 == 0 ? static_cast<std::int32_t>(random()) : 0);
      const six cell = {reals.next(9, 4), reals.next(9, 4), reals.next(9, 4),
                        reals.next(7, 3), reals.next(7, 3), reals.next(7, 3)};
      const float volume = reals.next(12, 2);
      // The # after each text is a sentinel: a writer that read past the end of its view would
      // copy it into the line, and the reference would not have it.
      const std::string texts = descriptor + "#" + formula + "#" + title + "#";
      const std::string_view all(texts);
      const std::string_view descriptor_view = all.substr(0, descriptor.size());
      // The offsets step over the sentinels. With a descriptor of 3 and a formula of 25
      // characters, the formula starts at 4 and the title at 30.
      const std::string_view formula_view = all.substr(descriptor.size() + 1, formula.size());
      const std::string_view title_view =
          all.substr(descriptor.size() + formula.size() + 2, title.size());
      // The reference gets the id as the seven-character text holds it, not the random string it
      // was made from, so both sides start from the same characters.
      const edit_value values[] = {edit_value::text(entry_id.view()),
                                   edit_value::integer(0),
                                   edit_value::real(cell[0]),
                                   edit_value::real(cell[1]),
                                   edit_value::real(cell[2]),
                                   edit_value::real(cell[3]),
                                   edit_value::real(cell[4]),
                                   edit_value::real(cell[5]),
                                   edit_value::real(volume),
                                   edit_value::integer(count),
                                   edit_value::text(descriptor),
                                   edit_value::text(formula),
                                   edit_value::text(title)};
      expected += referenced(layouts::table_line, values);
      write_table_line(s, entry_id, cell, volume, count, descriptor_view, formula_view, title_view);
    }
    s.disconnect_stream(units::table);
  }
  const std::string& got = io.files["/mem/table"];
  // Fatal, since the loop below cuts both strings at the same positions and substr throws when it
  // starts past the end.
  ASSERT_EQ(got.size(), expected.size());
  // Compared in pieces because the file runs to megabytes: a mismatch then prints one piece and
  // its position instead of the whole text.
  for (std::size_t at = 0; at < got.size(); at += 4096)
    ASSERT_EQ(got.substr(at, 4096), expected.substr(at, 4096)) << "at " << at;
}

}  // namespace
}  // namespace ref2zem
