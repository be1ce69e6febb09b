// The references the tests check the program against, checked themselves: the general walk
// of an edit_list (fields, groups, record breaks, no_advance, text records) against the
// examples of the field rules and against the field-by-field reference, and the element
// and text lookups the tests build their cases with.
#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "cross_checks.h"
#include "doubles/memory_io.h"
#include "driver/table_line.h"
#include "listed_elements.h"
#include "reference/edit_reference.h"
#include "reference/edit_walk.h"
#include "reference/element_reference.h"
#include "reference/formula_reference.h"
#include "reference/text_reference.h"
#include "textio/fixed_text.h"
#include "textio/streams.h"

namespace ref2zem {
namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float not_a_number = std::numeric_limits<float>::quiet_NaN();

// Everything one edited_write delivers to console output (a terminal, so nothing waits).
std::string written(edit_list list, std::span<const edit_value> values) {
  // The returned string is copied while the streams object still exists, so output it passed on
  // only when destroyed would be missing from the result.
  memory_io io;
  io.terminal = true;
  streams s(io);
  edited_write(s, units::console_output, list, values);
  return io.standard_output;
}

// The array behind a braced list lives until the calling expression ends, long enough for the span
// made over it here.
std::string written(edit_list list, std::initializer_list<edit_value> values) {
  return written(list, std::span<const edit_value>(values.begin(), values.size()));
}

// ---------------------------------------------------------------------------------------
// Rendering of single fields.

struct field_case {
  // The name becomes part of the test's name, so it holds letters and digits only and must be
  // unique within its table. The expected text is the bare field, without CR LF, and its length
  // also sets the size of the text record in the test.
  const char* name;
  edit_item item;
  edit_value value;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and prints a failing case with it instead of
// a dump of the object's bytes.
void PrintTo(const field_case& c, std::ostream* os) {
  *os << c.name << ": '" << c.expected << "'";
}

class FieldRendering : public testing::TestWithParam<field_case> {};

// Runs one field through both targets of the walk. The stream form must end its record with CR LF,
// while the text form must fill exactly the expected characters and add nothing.
TEST_P(FieldRendering, RendersExactly) {
  const field_case& c = GetParam();
  const edit_item list[] = {c.item};
  const edit_value values[] = {c.value};
  EXPECT_EQ(written(list, values), c.expected + "\r\n");
  // The same characters into a text_record of the field's width.
  std::string text(c.expected.size(), 'z');
  edited_write(text, list, values);
  EXPECT_EQ(text, c.expected);
}

// Shorthands that keep a table row short. Inside a loop that declares its own i this function is
// hidden, so edit_value::integer has to be written out there.
edit_value i(std::int32_t v) {
  return edit_value::integer(v);
}
edit_value r(float v) {
  return edit_value::real(v);
}
// The value holds only a view, so the characters passed in must outlive the write. String literals
// do; a std::string has to be a named variable.
edit_value t(std::string_view v) {
  return edit_value::text(v);
}

// The cases sit on both sides of each width limit, and the sign takes a position: in width 7,
// 9999999 and -999999 just fit, while 10000000 and -1000000 turn into asterisks. The lowest 32-bit
// integer needs 11 characters, and its magnitude does not fit in an int32_t, so an editor cannot
// simply negate it.
const field_case integer_cases[] = {
    {"W7Twelve", integer_field(7), i(12), "     12"},
    {"W7MinusFive", integer_field(7), i(-5), "     -5"},
    {"W7Zero", integer_field(7), i(0), "      0"},
    {"W7SevenDigits", integer_field(7), i(9999999), "9999999"},
    {"W7EightDigits", integer_field(7), i(10000000), "*******"},
    {"W7NegativeSixDigits", integer_field(7), i(-999999), "-999999"},
    {"W7NegativeSevenDigits", integer_field(7), i(-1000000), "*******"},
    {"W7Lowest", integer_field(7), i(std::numeric_limits<std::int32_t>::min()), "*******"},
    {"W11Lowest", integer_field(11), i(std::numeric_limits<std::int32_t>::min()), "-2147483648"},
    {"W2Three", integer_field(2), i(3), " 3"},
    {"W2MinusFour", integer_field(2), i(-4), "-4"},
    {"W2TwentyFour", integer_field(2), i(24), "24"},
    {"W2MinusTwelve", integer_field(2), i(-12), "**"},
    {"W2Hundred", integer_field(2), i(100), "**"},
    {"W1Zero", integer_field(1), i(0), "0"},
    {"W1Ten", integer_field(1), i(10), "*"},
    {"W1MinusOne", integer_field(1), i(-1), "*"},
};
INSTANTIATE_TEST_SUITE_P(Integer, FieldRendering, testing::ValuesIn(integer_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Rounding works on the stored binary value. 0.125 is an exact half and goes to the even digit,
// 0.12, while 2.675f is stored just below the half and gives 2.67. The width is judged after
// rounding: 999.996f becomes 1000.00, seven characters, and overflows width 6. The 0 before the
// point is the one character that may go: -0.5 in width 4 is "-.50", but in width 3 even that is
// too long. Infinities and NaN start after one blank and are cut at the width, as in " Infin".
const field_case fixed_cases[] = {
    // Width 6, 2 decimals: the element counts.
    {"F62Six", fixed_field(6, 2), r(6), "  6.00"},
    {"F62Half", fixed_field(6, 2), r(0.5f), "  0.50"},
    {"F62TwelveQuarter", fixed_field(6, 2), r(12.25f), " 12.25"},
    {"F62HundredHalf", fixed_field(6, 2), r(100.5f), "100.50"},
    {"F62MinusOneHalf", fixed_field(6, 2), r(-1.5f), " -1.50"},
    {"F62MinusNinetyNine", fixed_field(6, 2), r(-99.99f), "-99.99"},
    {"F62NegativeRoundsToZero", fixed_field(6, 2), r(-0.001f), "  0.00"},
    {"F62NegativeTinyRoundsToZero", fixed_field(6, 2), r(-0.004f), "  0.00"},
    {"F62NegativeZero", fixed_field(6, 2), r(-0.0f), "  0.00"},
    {"F62SmallestSubnormal", fixed_field(6, 2), r(-std::numeric_limits<float>::denorm_min()),
     "  0.00"},
    {"F62TooLarge", fixed_field(6, 2), r(1234.5f), "******"},
    {"F62MinusHundred", fixed_field(6, 2), r(-100), "******"},
    {"F62CarriesPastWidth", fixed_field(6, 2), r(999.996f), "******"},
    {"F62Thousand", fixed_field(6, 2), r(1000), "******"},
    {"F62RoundToEvenDown", fixed_field(6, 2), r(0.125f), "  0.12"},
    {"F62RoundToEvenUp", fixed_field(6, 2), r(0.375f), "  0.38"},
    {"F62RoundToEven625", fixed_field(6, 2), r(0.625f), "  0.62"},
    {"F62RoundToEven875", fixed_field(6, 2), r(0.875f), "  0.88"},
    {"F62NegativeTie", fixed_field(6, 2), r(-0.125f), " -0.12"},
    {"F62StoredBelowHalf", fixed_field(6, 2), r(2.675f), "  2.67"},
    {"F62Carrying", fixed_field(6, 2), r(9.999f), " 10.00"},
    {"F62Infinity", fixed_field(6, 2), r(infinity), " Infin"},
    {"F62MinusInfinity", fixed_field(6, 2), r(-infinity), " -Infi"},
    {"F62NaN", fixed_field(6, 2), r(not_a_number), " NaN  "},
    {"F62NegativeNaN", fixed_field(6, 2), r(-not_a_number), " NaN  "},
    // Width 9, 4 decimals: the cell lengths.
    {"F94TenHalf", fixed_field(9, 4), r(10.5f), "  10.5000"},
    {"F94StoredAboveTie", fixed_field(9, 4), r(5.43125f), "   5.4313"},
    {"F94ExactTie", fixed_field(9, 4), r(1.03125f), "   1.0312"},
    {"F94Ten", fixed_field(9, 4), r(10), "  10.0000"},
    {"F94LargestFour", fixed_field(9, 4), r(9999.999f), "9999.9990"},
    {"F94RoundsToTenThousand", fixed_field(9, 4), r(9999.9999f), "*********"},
    {"F94NegativeLargest", fixed_field(9, 4), r(-999.9999f), "-999.9999"},
    {"F94MinusThousand", fixed_field(9, 4), r(-1000), "*********"},
    // Width 7, 3 decimals: the angles.
    {"F73Ninety", fixed_field(7, 3), r(90), " 90.000"},
    {"F73HundredTwenty", fixed_field(7, 3), r(120), "120.000"},
    {"F73TieDown", fixed_field(7, 3), r(90.0625f), " 90.062"},
    {"F73TieUp", fixed_field(7, 3), r(90.1875f), " 90.188"},
    {"F73Thousand", fixed_field(7, 3), r(1000), "*******"},
    {"F73RoundsToThousand", fixed_field(7, 3), r(999.9995f), "*******"},
    {"F73MinusHundred", fixed_field(7, 3), r(-100), "*******"},
    {"F73NegativeLargest", fixed_field(7, 3), r(-99.9995f), "-99.999"},
    // Width 12, 2 decimals: the volume.
    {"F122Volume", fixed_field(12, 2), r(1732.0524f), "     1732.05"},
    {"F122Billion", fixed_field(12, 2), r(1e9f), "************"},
    {"F122BelowBillion", fixed_field(12, 2), r(999999936.0f), "999999936.00"},
    {"F122NegativeHundredMillion", fixed_field(12, 2), r(-1e8f), "************"},
    {"F122NegativeLargest", fixed_field(12, 2), r(-9999999.0f), " -9999999.00"},
    {"F122Infinity", fixed_field(12, 2), r(infinity), " Infinity   "},
    {"F122MinusInfinity", fixed_field(12, 2), r(-infinity), " -Infinity  "},
    {"F122NaN", fixed_field(12, 2), r(not_a_number), " NaN        "},
    // The optional 0 before the point, only where the width allows it.
    {"F42Half", fixed_field(4, 2), r(0.5f), "0.50"},
    {"F42MinusHalf", fixed_field(4, 2), r(-0.5f), "-.50"},
    {"F42NegativeRoundsToZero", fixed_field(4, 2), r(-0.004f), "0.00"},
    {"F42NineNinetyNine", fixed_field(4, 2), r(9.99f), "9.99"},
    {"F42MinusNineNinetyNine", fixed_field(4, 2), r(-9.99f), "****"},
    {"F42MinusRoundsToOne", fixed_field(4, 2), r(-0.999f), "****"},
    {"F42Ten", fixed_field(4, 2), r(10), "****"},
    {"F32Half", fixed_field(3, 2), r(0.5f), ".50"},
    {"F32MinusHalf", fixed_field(3, 2), r(-0.5f), "***"},
    {"F22Half", fixed_field(2, 2), r(0.5f), "**"},
    // No decimals: the point still ends the number.
    {"F50TieToEven", fixed_field(5, 0), r(12.5f), "  12."},
    {"F50TieUp", fixed_field(5, 0), r(13.5f), "  14."},
    {"F50HalfToZero", fixed_field(5, 0), r(0.5f), "   0."},
    {"F10Zero", fixed_field(1, 0), r(0.25f), "."},
    // Beyond the integer rounding: many decimals, large magnitudes.
    {"F1612Tenth", fixed_field(16, 12), r(0.1f), "  0.100000001490"},
    {"F202PowerOfTwo", fixed_field(20, 2), r(1099511627776.0f), "    1099511627776.00"},
    {"F452Largest", fixed_field(45, 2), r(std::numeric_limits<float>::max()),
     "   340282346638528859811704183484516925440.00"},
};
INSTANTIATE_TEST_SUITE_P(Fixed, FieldRendering, testing::ValuesIn(fixed_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A text field with a width keeps the first characters of a long text and right-justifies a short
// one; a plain one takes the width of its value. A value of the wrong kind fills the declared
// width with asterisks and does not stop the walk.
const field_case text_cases[] = {
    {"SymbolCut", text_field(2), t("Ca      "), "Ca"},
    {"ShortRightJustified", text_field(5), t("ab"), "   ab"},
    {"ExactWidth", text_field(3), t("abc"), "abc"},
    {"EmptyInWidth", text_field(3), t(""), "   "},
    {"Plain", text_field(), t("a \"b;\" c"), "a \"b;\" c"},
    {"PlainKeepsBlanks", text_field(), t("  x  "), "  x  "},
    {"WrongKindInText", text_field(3), i(1), "***"},
    {"WrongKindInInteger", integer_field(3), t("1"), "***"},
    {"WrongKindInFixed", fixed_field(4, 1), i(1), "****"},
};
INSTANTIATE_TEST_SUITE_P(Text, FieldRendering, testing::ValuesIn(text_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Cross-check of fixed_field against the C library's exact conversion, with the sign, zero
// and width rules applied on top.

struct width_decimals {
  // The total width, with the sign and the point counted in.
  int w;
  // The digits after the point, which are written even when they are zeros.
  int d;
};

void PrintTo(const width_decimals& f, std::ostream* os) {
  *os << "fixed_field(" << f.w << ", " << f.d << ")";
}

// Compares one value at a time between the walk and the C library's conversion. The counter is
// kept per test, as GoogleTest builds a new fixture object for each one.
class FixedCrossCheck : public testing::TestWithParam<width_decimals> {
 protected:
  void check(float v) {
    const auto [w, d] = GetParam();
    const edit_item list[] = {fixed_field(w, d)};
    const edit_value values[] = {edit_value::real(v)};
    std::string text(static_cast<std::size_t>(w), 'z');
    edited_write(text, list, values);
    const std::string expected = reference::fixed_field_text(v, w, d);
    // The counter moves only on a mismatch. Messages stop after 20, which is enough to fail the
    // test without flooding the log; the hexadecimal form identifies the float exactly.
    if (text != expected && ++failures_ <= 20)
      ADD_FAILURE() << "value " << std::hexfloat << v << std::defaultfloat << " (" << v
                    << "): got '" << text << "', expected '" << expected << "'";
  }
  int failures_ = 0;
};

TEST_P(FixedCrossCheck, AgreesWithExactConversion) {
  const auto [w, d] = GetParam();
  // The seed depends on the field, with 6 * 100 + 2 = 602 added for width 6 and 2 decimals, so
  // each field gets a sequence of its own that repeats from run to run.
  std::mt19937 random(20240611u + static_cast<unsigned>(w * 100 + d));

  // Random bit patterns over the whole exponent range, infinities and NaNs included.
  for (int k = 0; k < 60000; ++k)
    check(std::bit_cast<float>(static_cast<std::uint32_t>(random())));

  // Values the field can show, spread over its range.
  const double top = std::pow(10.0, w - d - 1);
  // For width 6 and 2 decimals top is 10^3, so the values run from -100 to 1000. The negative side
  // is ten times shorter because the sign takes one of the digit positions.
  std::uniform_real_distribution<double> shown(-top / 10, top);
  for (int k = 0; k < 60000; ++k)
    check(static_cast<float>(shown(random)));

  // Small magnitudes: every binary exponent from the smallest up to the field's range.
  for (int e = -149; e < 40; ++e)
    for (int k = 0; k < 100; ++k) {
      // The remainder divided by 8388608, which is 2^23, is a fraction in [0, 1) in steps a float
      // holds exactly. The first argument thus lies in [1, 2), and e alone chooses the binary
      // exponent; at the lowest exponents the result is subnormal.
      const float m = std::ldexp(1.0f + static_cast<float>(random() % 8388608) / 8388608.0f, e);
      check(m);
      check(-m);
    }

  // Exact halves at d decimals are the odd multiples of 2^-(d+1).
  const double step = std::ldexp(1.0, -(d + 1));
  // With 2 decimals the step is 0.125, giving 0.125, 0.375, 0.625 and so on. The multipliers stay
  // far below 2^24, so the conversion to float is exact and each value remains a true half. Large
  // ones overflow the narrow fields, where asterisks are the expected text.
  for (long j = 1; j < 40000; j += 2) {
    check(static_cast<float>(j * step));
    check(static_cast<float>(-j * step));
  }

  // Next to the asterisk thresholds and to the rounding to zero, a few hundred steps each.
  const double half_unit = 0.5 * std::pow(10.0, -d);
  // For width 6 and 2 decimals the first two are 999.995 and -99.995, where rounding adds the
  // digit that no longer fits. The next two lie one decimal place higher, and the last three
  // surround the change to a zero result, at 0.005, -0.005 and 0.
  const double thresholds[] = {std::pow(10.0, w - d - 1) - half_unit,
                               -(std::pow(10.0, w - d - 2) - half_unit),
                               std::pow(10.0, w - d) - half_unit,
                               -(std::pow(10.0, w - d - 1) - half_unit),
                               half_unit,
                               -half_unit,
                               0.0};
  for (double threshold : thresholds) {
    // Both walks start on the float nearest to the threshold and move one representable value per
    // step, so no float within 300 steps is skipped. From 0 they run into the subnormals of both
    // signs.
    float up = static_cast<float>(threshold);
    float down = up;
    for (int k = 0; k < 300; ++k) {
      check(up);
      check(down);
      up = std::nextafter(up, infinity);
      down = std::nextafter(down, -infinity);
    }
  }

  // Negatives that round to zero.
  std::uniform_real_distribution<double> below_zero(-half_unit, 0.0);
  // With 2 decimals these lie between -0.005 and 0, where the sign must vanish together with the
  // digits.
  for (int k = 0; k < 20000; ++k)
    check(static_cast<float>(below_zero(random)));
}

// Gives names such as W6D2, since a test name may not hold the parentheses or the comma that
// PrintTo writes. Two ints of at most 11 characters each, the two letters and the terminator fit
// in the buffer.
std::string width_name(const testing::TestParamInfo<width_decimals>& info) {
  char name[32];
  std::snprintf(name, sizeof name, "W%dD%d", info.param.w, info.param.d);
  return name;
}

// Every field of the layouts, and the narrow fields where the optional 0 matters.
INSTANTIATE_TEST_SUITE_P(Layouts, FixedCrossCheck,
                         testing::Values(width_decimals{6, 2}, width_decimals{9, 4},
                                         width_decimals{7, 3}, width_decimals{12, 2},
                                         width_decimals{4, 2}, width_decimals{3, 2}),
                         width_name);

// ---------------------------------------------------------------------------------------
// The walk of an edit_list.

constexpr edit_item numbers_between_literals[] = {
    literal_text("a"), integer_field(2), literal_text("b"), integer_field(2), literal_text("c")};

// Literals are written until a field asks for a value that is not there. With one value the "b"
// still appears because it stands before the second field, but the "c" after that field does not;
// with no values only the "a" is left.
TEST(EditedWrite, StopsAtTheFirstFieldWithoutAValue) {
  EXPECT_EQ(written(numbers_between_literals, {i(1)}), "a 1b\r\n");
  EXPECT_EQ(written(numbers_between_literals, {i(1), i(2)}), "a 1b 2c\r\n");
  EXPECT_EQ(written(numbers_between_literals, {}), "a\r\n");
}

// A skip only moves the position. The record grows when a later field is placed, so a skip with
// nothing behind it leaves the length at 2, and a list of nothing but a skip still delivers one
// empty record.
TEST(EditedWrite, TrailingBlankSkipAddsNothing) {
  constexpr edit_item list[] = {integer_field(2), blank_skip(3)};
  EXPECT_EQ(written(list, {i(5)}), " 5\r\n");
  constexpr edit_item skip_only[] = {blank_skip(4)};
  EXPECT_EQ(written(skip_only, {}), "\r\n");
}

// Here a field follows the skip, so the three positions passed over become part of the record and
// must be filled with blanks: 2 + 3 + 2 = 7 characters.
TEST(EditedWrite, OvertakenBlankSkipHoldsBlanks) {
  constexpr edit_item list[] = {integer_field(2), blank_skip(3), integer_field(2)};
  EXPECT_EQ(written(list, {i(1), i(2)}), " 1    2\r\n");
  // Into a text whose characters were not blank before the write.
  std::string text(9, 'z');
  const edit_value values[] = {i(1), i(2)};
  // The text is two characters longer than the record. Blanks in place of the z's at its end show
  // that the whole text is cleared, not just the positions the fields cover.
  edited_write(text, list, values);
  EXPECT_EQ(text, " 1    2  ");
}

// An empty text has width 0 and places nothing, yet its value counts as taken. The walk therefore
// goes on to the closing literal and does not start the list again.
TEST(EditedWrite, EmptyPlainTextKeepsItsNeighboursTogether) {
  constexpr edit_item list[] = {literal_text("\";\""), text_field(), literal_text("\";\"")};
  EXPECT_EQ(written(list, {t("")}), "\";\"\";\"\r\n");
}

// Without a group the restart goes back to the first item, so both literals return in each record.
// The third value is used up exactly at the end of the list, and no empty fourth record follows.
TEST(EditedWrite, RevertsToTheStartWithoutAGroup) {
  constexpr edit_item list[] = {literal_text("<"), integer_field(2), literal_text(">")};
  EXPECT_EQ(written(list, {i(1), i(2), i(3)}), "< 1>\r\n< 2>\r\n< 3>\r\n");
}

// The restart goes to the group and not to the list's start, so "H" and its record break appear
// once. Each pass then repeats the group twice: five values give 1 2, 3 4 and 5. The last pass
// ends at the missing sixth value, before the "|".
TEST(EditedWrite, RevertsToTheGroupWithItsFullCount) {
  static constexpr edit_item pair[] = {integer_field(2)};
  constexpr edit_item list[] = {literal_text("H"), record_break(), repeat_group(2, pair),
                                literal_text("|")};
  EXPECT_EQ(written(list, {i(1), i(2), i(3), i(4), i(5)}), "H\r\n 1 2|\r\n 3 4|\r\n 5\r\n");
  // Both values are used up when the group ends, but the literal behind it is still written
  // because the walk stops only at a field that needs a value.
  EXPECT_EQ(written(list, {i(1), i(2)}), "H\r\n 1 2|\r\n");
}

// A whole pass that takes no value must end the walk. Restarting while values remain would
// otherwise never finish here, as nothing in the list can take them.
TEST(EditedWrite, ListWithoutFieldsIgnoresExtraValues) {
  constexpr edit_item list[] = {literal_text("x")};
  EXPECT_EQ(written(list, {i(1), i(2)}), "x\r\n");
}

TEST(EditedWrite, NoAdvanceMarksOneRecordOnly) {
  // The mark is given up when its record is delivered: "p" goes out without CR LF at the break,
  // and "q" follows it on the same line with a normal ending.
  constexpr edit_item broken[] = {literal_text("p"), no_advance(), record_break(),
                                  literal_text("q")};
  EXPECT_EQ(written(broken, {}), "pq\r\n");
  // The mark before the group is not walked again when the list reverts to the group.
  static constexpr edit_item number[] = {integer_field(2)};
  constexpr edit_item reverting[] = {no_advance(), repeat_group(1, number)};
  // The first record, " 1", carries the mark and has no ending, so " 2" lands directly behind it.
  // Both later records begin at the group and end normally.
  EXPECT_EQ(written(reverting, {i(1), i(2), i(3)}), " 1 2\r\n 3\r\n");
}

// The pending mark belongs to one walk, and each edited_write makes a new one. The second "next"
// checks that the line after the prompt was ended properly.
TEST(EditedWrite, NoAdvanceDoesNotCarryToTheNextWrite) {
  memory_io io;
  io.terminal = true;
  streams s(io);
  constexpr edit_item prompt[] = {literal_text(" Name? "), no_advance()};
  constexpr edit_item line[] = {literal_text("next")};
  edited_write(s, units::console_output, prompt, {});
  EXPECT_EQ(io.standard_output, " Name? ");  // delivered at once, without CR LF
  edited_write(s, units::console_output, line, {});
  edited_write(s, units::console_output, line, {});
  EXPECT_EQ(io.standard_output, " Name? next\r\nnext\r\n");
}

// The record has 1 + 5000 + 1 + 300 + 1 = 5303 characters, and the buffer has to grow while
// earlier fields are already in it. A different letter at every seventh position makes lost or
// shifted text visible, which a plain run of x's would hide.
TEST(EditedWrite, LongRecordsAreWrittenWhole) {
  std::string long_text(5000, 'x');
  for (std::size_t k = 0; k < long_text.size(); k += 7)
    long_text[k] = static_cast<char>('a' + k % 26);
  constexpr edit_item list[] = {literal_text("["), text_field(), literal_text("]"), text_field(300),
                                integer_field(1)};
  const std::string out = written(list, {t(long_text), t("end"), i(7)});
  EXPECT_EQ(out, "[" + long_text + "]" + std::string(297, ' ') + "end7\r\n");
}

// One record buffer serves both units, and a short record follows one of 3000 characters. Only the
// record's own length may be delivered; leftovers of the long text would show up behind the "s".
TEST(EditedWrite, BufferIsReusedAcrossWritesAndUnits) {
  memory_io io;
  io.terminal = true;
  streams s(io);
  s.connect_stream(units::table, "table");
  constexpr edit_item list[] = {text_field()};
  const std::string long_text(3000, 'L');
  const edit_value longer[] = {t(long_text)};
  const edit_value shorter[] = {t("s")};
  edited_write(s, units::table, list, longer);
  edited_write(s, units::console_output, list, shorter);
  edited_write(s, units::table, list, shorter);
  // Disconnecting before the file is compared keeps the check independent of when output to the
  // table is passed on.
  s.disconnect_stream(units::table);
  EXPECT_EQ(io.files["/mem/table"], std::string(3000, 'L') + "\r\ns\r\n");
  EXPECT_EQ(io.standard_output, "s\r\n");
}

// The skip leaves two blanks in front, and the four characters behind "ab" are blanks too, where a
// stream would have received CR LF.
TEST(EditedWrite, TextRecordIsBlankedAndNeverTerminated) {
  constexpr edit_item list[] = {blank_skip(2), literal_text("ab")};
  std::string text(8, 'z');
  edited_write(text, list, {});
  EXPECT_EQ(text, "  ab    ");
}

// The integer field would cover positions 3 to 6 of a text that ends at 4. It is edited whole in
// scratch space and its first two characters are copied, so the result is "12" and not asterisks.
TEST(EditedWrite, TextRecordDropsWhatDoesNotFit) {
  constexpr edit_item list[] = {literal_text("abc"), integer_field(4)};
  std::string text(5, 'z');
  const edit_value values[] = {i(1234)};
  edited_write(text, list, values);
  EXPECT_EQ(text, "abc12");
  // A second record has no place in a text_record.
  constexpr edit_item two[] = {literal_text("one"), record_break(), literal_text("two")};
  std::string one(5, 'z');
  // The record break closes the text, and whatever the walk places afterwards is discarded.
  // Without that, "two" would overwrite "one", because the position starts from 0 again.
  edited_write(one, two, {});
  EXPECT_EQ(one, "one  ");
}

// ---------------------------------------------------------------------------------------
// The walk of random flat lists against the field-by-field reference.

// Random flat lists through the walk: literals (empty ones too), fields of every kind given
// values of the right or the wrong kind, and blank skips anywhere, a trailing one included.
TEST(FlatWrite, RandomListsWalkAsTheReferenceWrites) {
  // Fixed seeds make a failing list come back in every run, under the number the assertion prints.
  std::mt19937 random(13u);
  cross_checks::real_source reals(14u);
  for (int k = 0; k < 20000; ++k) {
    std::vector<std::string> texts;
    // Items and values hold views into these strings, so the vector must not reallocate while a
    // list is being built. A list has at most 11 items and each adds at most one text, well within
    // 64.
    texts.reserve(64);
    std::vector<edit_item> items;
    std::vector<edit_value> values;
    // From 0 to 11 items, so the empty list is among the cases.
    const int length = static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i) {
      const int width = 1 + static_cast<int>(random() % 14);
      switch (random() % 6) {
        // Literals and skips take no value; their continue goes to the next item, past the choice
        // of a value below.
        case 0:
          texts.push_back(cross_checks::random_text(random, 5));
          items.push_back(literal_text(texts.back()));
          continue;
        case 1:
          items.push_back(blank_skip(static_cast<int>(random() % 4)));
          continue;
        case 2:
          items.push_back(random() % 2 ? text_field() : text_field(width));
          break;
        case 3:
          items.push_back(integer_field(width));
          break;
        default:
          // The decimals stay below the width, leaving a position for the point: width 1 allows 0
          // only, width 14 allows 0 to 9.
          items.push_back(fixed_field(width, static_cast<int>(random() % std::min(width, 10))));
          break;
      }
      const edit_item& field = items.back();
      // One field in four gets a kind picked blindly from three, which may still be the right one.
      // About one field in six therefore ends up with a value of the wrong kind.
      switch (random() % 4 == 0 ? random() % 3 : 3) {
        case 0:
          texts.push_back(cross_checks::random_text(random, 20));
          values.push_back(edit_value::text(texts.back()));
          break;
        case 1:
          // The shift by 0 to 30 bits spreads the magnitudes from one digit to ten, so narrow
          // fields see both numbers that fit and numbers that do not. It keeps the sign.
          values.push_back(
              edit_value::integer(static_cast<std::int32_t>(random()) >> (random() % 31)));
          break;
        case 2:
          values.push_back(edit_value::real(reals.next(width, 2)));
          break;
        default:  // the right kind
          if (field.kind == edit_kind::text_field) {
            texts.push_back(cross_checks::random_text(random, 20));
            values.push_back(edit_value::text(texts.back()));
          } else if (field.kind == edit_kind::integer_field) {
            values.push_back(
                edit_value::integer(static_cast<std::int32_t>(random()) >> (random() % 31)));
          } else {
            values.push_back(edit_value::real(reals.next(field.width, field.decimals)));
          }
      }
    }
    // These two conditions are what make the comparison valid. The reference describes exactly one
    // record, and with one value for each field the walk neither stops early nor starts the list
    // again.
    ASSERT_TRUE(is_flat(items));
    ASSERT_EQ(value_field_count(items), values.size());
    // The reference returns its record without a terminator, so CR LF is added before the
    // comparison.
    ASSERT_EQ(cross_checks::walked(items, values), reference::flat_record(items, values) + "\r\n")
        << "list " << k;
  }
}

// ---------------------------------------------------------------------------------------
// Element lookups.

TEST(FindElement, FindsEveryListedCodeAtItsIndex) {
  // The table counts from 1, leaving 0 free to mean "not found", so entry i of the list must be
  // found at i + 1.
  for (std::size_t i = 0; i < std::size(listed::listed_elements); ++i)
    EXPECT_EQ(reference::find_element(listed::listed_elements[i].code), static_cast<int>(i) + 1)
        << listed::listed_elements[i].code;
}

// Literal indices tie the numbering down independently of the listed elements, so an entry added
// to or lost from both the list and the table would still be noticed. One-letter codes carry their
// padding blank.
TEST(FindElement, KnownPositions) {
  struct position {
    std::string_view code;
    int index;
  };
  for (const auto& p :
       {position{"AC", 1}, position{"B ", 9}, position{"BA", 10}, position{"C ", 15},
        position{"CA", 16}, position{"D ", 26}, position{"H ", 38}, position{"KU", 48},
        position{"LW", 52}, position{"N ", 57}, position{"O ", 65}, position{"P ", 67},
        position{"S ", 82}, position{"T ", 90}, position{"ZR", 106}})
    EXPECT_EQ(reference::find_element(p.code), p.index) << p.code;
}

// Each code breaks one rule or is simply absent: lower case in either place, a blank or a digit
// where a letter belongs, well-formed pairs that name no element, and the characters just before
// and after the letter ranges, '@', '[', '`' and '{'.
TEST(FindElement, MissesCodesOutsideTheTable) {
  for (std::string_view code :
       {"A ", "J ", "Q ", "XX",       "ZZ",    "ca", "Ca", "cA", "c ", "C1", "  ", " C",
        "(C", "AA", "ZS", "\xff\xff", "C\xe1", "@ ", "[ ", "C@", "C[", "`A", "{ "})
    EXPECT_EQ(reference::find_element(code), 0) << code;
  // The length is given explicitly because a view made from the literal alone would end at the
  // zero byte and be rejected for its size instead of its second character.
  EXPECT_EQ(reference::find_element(std::string_view("C\0", 2)), 0);
  EXPECT_EQ(reference::find_element("C"), 0);  // codes are two characters
  EXPECT_EQ(reference::find_element("CAX"), 0);
  EXPECT_EQ(reference::find_element(""), 0);
}

// Every byte pair against a scan of the listed codes: the lookup's range checks on both
// characters are what keep bytes next to the letters (and above 127) out.
TEST(FindElement, AgreesWithTheListOverAllBytePairs) {
  // The loops count in int, as a char could not reach 256 to end them. ASSERT stops at the first
  // wrong pair instead of reporting up to 65536 of them.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const char code[2] = {static_cast<char>(a), static_cast<char>(b)};
      const std::string_view view(code, 2);
      ASSERT_EQ(reference::find_element(view), listed::listed_index(view)) << a << ' ' << b;
    }
  }
}

// The listed form is padded to the 8 characters of the field before the comparison, so the blanks
// are checked as well.
TEST(DisplaySymbol, EveryIndexShowsItsListedForm) {
  for (std::size_t i = 0; i < std::size(listed::listed_elements); ++i) {
    std::string expected(listed::listed_elements[i].display);
    expected.resize(8, ' ');
    EXPECT_EQ(reference::display_symbol(static_cast<int>(i) + 1).view(), expected) << i + 1;
  }
  // Fixed examples beside the loop, with one-letter and two-letter symbols, that do not depend on
  // the listed elements.
  EXPECT_EQ(reference::display_symbol(16).view(), "Ca      ");
  EXPECT_EQ(reference::display_symbol(15).view(), "C       ");
  EXPECT_EQ(reference::display_symbol(20).view(), "Cl      ");
  EXPECT_EQ(reference::display_symbol(101).view(), "W       ");
}

// ---------------------------------------------------------------------------------------
// Plain text assignment.

TEST(AssignText, CutsOrPads) {
  fixed_text<4> four("abcdefg");
  EXPECT_EQ(four.view(), "abcd");
  fixed_text<10> ten("abcdefg");
  EXPECT_EQ(ten.view(), "abcdefg   ");
  ten.assign("");
  EXPECT_EQ(ten.view(), std::string(10, ' '));
}

// In the first case the source lies to the right of the target. In the second the target starts
// two characters into its own source, where a simple forward copy would read what it had just
// written and give "abababab".
TEST(AssignText, OverlappingSourceActsAsCopiedFirst) {
  fixed_text<8> t("abcdefgh");
  reference::assign_text(t.span(), t.view().substr(2, 4));
  EXPECT_EQ(t.view(), "cdef    ");
  fixed_text<8> u("abcdefgh");
  reference::assign_text(std::span<char>(u.data() + 2, 6), u.view().substr(0, 6));
  EXPECT_EQ(u.view(), "ababcdef");
}

// ---------------------------------------------------------------------------------------
// The formula stage as stated step by step.

TEST(LeftJustify, MovesOverLeadingBlanks) {
  // Only the blank counts as leading space, so a tab stops the move and is carried along like any
  // other character. An empty text and one of blanks alone come back unchanged.
  struct justify_case {
    std::string text, expected;
  };
  for (const auto& c :
       {justify_case{"  ab c", "ab c  "}, justify_case{"abc", "abc"}, justify_case{"   ", "   "},
        justify_case{"", ""}, justify_case{" \tx", "\tx "}, justify_case{"     z", "z     "}}) {
    std::string text = c.text;
    reference::left_justify(text);
    EXPECT_EQ(text, c.expected) << '"' << c.text << '"';
  }
}

// The C library's classification of every byte.
TEST(IsDigitOrPoint, AcceptsDigitsAndPointOnly) {
  // std::isdigit is defined only for unsigned char values and EOF, so the loop runs over the int
  // values 0 to 255 and converts to char for the reference alone.
  for (int c = 0; c < 256; ++c) {
    const bool expected = std::isdigit(c) != 0 || c == '.';
    EXPECT_EQ(reference::is_digit_or_point(static_cast<char>(c)), expected) << c;
  }
}

// The reference the one-pass rendering is checked against: its blank-padded text.
TEST(ReferenceRenderFormula, PadsTheTextAndCapsTheStatus) {
  // The error log is connected first because the echo goes to it as well as to the console. The
  // text starts with old content that must be gone afterwards.
  memory_io io;
  streams s(io);
  s.connect_stream(units::error_log, "log");
  fixed_text<255> text("left over from the last entry");
  const std::vector<reference::symbol_text> symbols = {
      reference::symbol_text("O"), reference::symbol_text("P"), reference::symbol_text("Ca")};
  const std::vector<float> counts = {8, 2, 3};
  int status = 3;
  reference::render_formula(s, status, symbols, counts, text);
  EXPECT_EQ(status, 3);
  // Each pair takes 10 characters, so three pairs with the opening "- " and the closing " -" make
  // 2 + 30 + 2 = 34, and blanks fill the rest of the 255.
  EXPECT_EQ(text.view(), "- O    8.00 P    2.00 Ca   3.00  -" + std::string(255 - 34, ' '));

  std::vector<reference::symbol_text> many(30, reference::symbol_text("Zr"));
  std::vector<float> ones(30, 1.0f);
  // Thirty elements are offered and 24 are rendered: 2 + 24 * 10 + 2 = 244 characters. The last
  // eight show that the closing " -" directly follows the final pair.
  status = 30;
  reference::render_formula(s, status, many, ones, text);
  EXPECT_EQ(status, 24);
  EXPECT_EQ(trimmed_length(text.view()), 244);
  EXPECT_EQ(text.view().substr(236, 8), " 1.00  -");

  // None of these statuses renders pairs, so the status must come back unchanged and the long text
  // of the previous call must be blanked.
  for (int code : {0, -1, -3}) {
    status = code;
    reference::render_formula(s, status, symbols, counts, text);
    EXPECT_EQ(status, code);
    EXPECT_EQ(text.view(), std::string(255, ' '));
  }
}

// The squeezed text serves twice: its length is the expected return value, and padded with blanks
// to 255 it is the expected content.
struct squeeze_case {
  const char* name;
  const char* text;
  const char* squeezed;
  friend void PrintTo(const squeeze_case& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class ReferenceSqueezeBlanks : public testing::TestWithParam<squeeze_case> {};

// The returned length covers the final two characters that squeeze_blanks copies as they are, so
// it can be longer than the visible content.
TEST_P(ReferenceSqueezeBlanks, ShrinksEveryRunToOneBlank) {
  fixed_text<255> text(GetParam().text);
  const int length = reference::squeeze_blanks(text);
  const std::string squeezed = GetParam().squeezed;
  EXPECT_EQ(length, static_cast<int>(squeezed.size()));
  EXPECT_EQ(text.view(), squeezed + std::string(255 - squeezed.size(), ' '));
}

// The short texts show the fixed tail of two characters: an empty text gives two blanks and "x"
// gains a blank in front. In "ab    c  " the trailing blanks are outside the content, whose last
// two characters, a blank and the "c", are kept, giving "ab c".
INSTANTIATE_TEST_SUITE_P(
    Cases, ReferenceSqueezeBlanks,
    testing::Values(squeeze_case{"Rendered", "- O    8.00 P    2.00 Ca   3.00  -",
                                 "- O 8.00 P 2.00 Ca 3.00 -"},
                    squeeze_case{"Asterisks", "- C  ****** H    4.00  -", "- C ****** H 4.00 -"},
                    squeeze_case{"Blank", "", "  "},
                    squeeze_case{"AlreadySqueezed", "- H 1.00 -", "- H 1.00 -"},
                    squeeze_case{"LeadingRun", "   a  b", " a b"},
                    squeeze_case{"ClosingKeptAsIs", "ab    c  ", "ab c"},
                    squeeze_case{"TwoCharacters", "xy", "xy"},
                    squeeze_case{"OneCharacter", "x", " x"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ref2zem
