// The field editors, the flat writes of the layouts, the entry id and the table line against
// the field-by-field reference built on the C library's conversions.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "cross_checks.h"
#include "reference/edit_reference.h"
#include "reference/memory_io.h"
#include "textio/flat_edit.h"
#include "textio/layouts.h"
#include "textio/streams.h"

namespace ref2zem {
namespace {

using namespace cross_checks;
using six = std::array<float, 6>;

// The record of a compile-time list, with the terminator edited_write adds. A buffer one
// character short of the bound is refused untouched.
template <const auto& Items>
std::string unrolled(std::span<const edit_value, value_field_count(Items)> values) {
  // The bound is checked against the reference's own figure, so one that is too small or too
  // generous shows up even when the record itself comes out right.
  const std::size_t bound = flat_record_bound<Items>(values);
  EXPECT_EQ(bound, reference::flat_length_bound(Items, values));
  std::string buffer(bound, 'z');
  // With a bound of 0, bound - 1 would wrap to the largest std::size_t and claim room that does
  // not exist, so the short-buffer check is left out.
  if (bound > 0) {
    EXPECT_EQ(flat_write<Items>(buffer.data(), bound - 1, values), record_too_long);
    EXPECT_EQ(buffer, std::string(bound, 'z'));
  }
  // Cutting at n keeps the 'z' filling out of the result when the record ends before the bound, as
  // a trailing blank skip adds no characters to it.
  const std::size_t n = flat_write<Items>(buffer.data(), buffer.size(), values);
  EXPECT_NE(n, record_too_long);
  return buffer.substr(0, n) + "\r\n";
}

std::string referenced(edit_list list, std::span<const edit_value> values) {
  return reference::flat_record(list, values) + "\r\n";
}

struct width_decimals {
  int w;
  int d;
};

void PrintTo(const width_decimals& f, std::ostream* os) {
  *os << "fixed_field(" << f.w << ", " << f.d << ")";
}

// GoogleTest allows only letters, digits and underscores in a parameter's name and wants each name
// once in a suite, so 9.4 becomes W9D4. Two ints of at most 11 characters, two letters and the
// terminator take 25 of the 32 places.
std::string width_name(const testing::TestParamInfo<width_decimals>& info) {
  char name[32];
  std::snprintf(name, sizeof name, "W%dD%d", info.param.w, info.param.d);
  return name;
}

// The value is shown twice: %a gives the float exactly, and nine significant digits are enough to
// tell any two floats apart.
std::string describe(float v, int w, int d, const std::string& got, const std::string& expected) {
  char value[64];
  std::snprintf(value, sizeof value, "%a (%.9g)", static_cast<double>(v), static_cast<double>(v));
  return std::string(value) + " in " + std::to_string(w) + "." + std::to_string(d) + ": got '" +
         got + "', expected '" + expected + "'";
}

// edit_fixed, and put_fixed_field for the layouts' shapes (the digit tables for the table
// line's), against the reference: an empty string when they agree.
template <int W, int D>
std::string fixed_fault(float v) {
  // The run-time editor is compared first and a difference returns at once, so a message ending in
  // "as the layouts edit it" means that edit_fixed agreed with the reference and the compile-time
  // editor did not.
  const std::string expected = reference::fixed_field_text(v, W, D);
  char general[W];
  edit_fixed(general, W, D, v);
  if (std::memcmp(general, expected.data(), W) != 0)
    return describe(v, W, D, std::string(general, W), expected);
  char fast[W];
  flat_detail::put_fixed_field<W, D>(fast, v);
  if (std::memcmp(fast, expected.data(), W) != 0)
    return describe(v, W, D, std::string(fast, W), expected) + " (as the layouts edit it)";
  return {};
}

// Only edit_fixed is checked here, because put_fixed_field needs its shape as template arguments.
// The 'z' filling makes any position the editor leaves unwritten differ from the expected text.
std::string fixed_fault(float v, int w, int d) {
  const std::string expected = reference::fixed_field_text(v, w, d);
  std::string got(static_cast<std::size_t>(w), 'z');
  edit_fixed(got.data(), w, d, v);
  return got == expected ? std::string() : describe(v, w, d, got, expected);
}

// One shape of the layouts, by the compile-time editor.
std::string layout_fixed_fault(float v, int w, int d) {
  // Template arguments must be constants, so each shape is spelled out. A shape without a line
  // here is still tested, but through edit_fixed alone, so a new shape for the compile-time editor
  // has to be added here as well as to the parameter lists.
  if (w == 6 && d == 2) return fixed_fault<6, 2>(v);
  if (w == 9 && d == 4) return fixed_fault<9, 4>(v);
  if (w == 7 && d == 3) return fixed_fault<7, 3>(v);
  if (w == 12 && d == 2) return fixed_fault<12, 2>(v);
  return fixed_fault(v, w, d);
}

class EditFixed : public testing::TestWithParam<width_decimals> {};

TEST_P(EditFixed, AgreesWithTheLibraryConversion) {
  const auto [w, d] = GetParam();
  // The shape enters the seed, so different shapes get different seeds and a failing draw can be
  // repeated: 6.2 seeds with 77 + 602 = 679.
  real_source reals(77u + static_cast<unsigned>(w * 100 + d));
  // Signed zeros, infinities, NaN and the extremes go in by hand, so they are tested whatever the
  // random draws bring. denorm_min, about 1.4e-45, rounds to zero even at the 40 decimals of the
  // longest field.
  std::vector<float> values = {0.0f,
                               -0.0f,
                               infinity,
                               -infinity,
                               std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::denorm_min(),
                               8589934592.0f,
                               8589934591.0f,
                               -8589934592.0f};
  for (int k = 0; k < 200000; ++k)
    values.push_back(reals.next(w, d));
  // Every fault is counted but only the first 20 are reported, or an editor wrong for all 200010
  // values would print as many messages. ADD_FAILURE, unlike an ASSERT, lets the loop go on and
  // collect them.
  int failures = 0;
  for (float v : values) {
    const std::string fault = layout_fixed_fault(v, w, d);
    if (!fault.empty() && ++failures <= 20) ADD_FAILURE() << fault;
  }
}

// The fields of the layouts, narrow fields where the optional 0 matters, no decimals, and
// decimals past the exact integer rounding.
INSTANTIATE_TEST_SUITE_P(Widths, EditFixed,
                         testing::Values(width_decimals{6, 2}, width_decimals{9, 4},
                                         width_decimals{7, 3}, width_decimals{12, 2},
                                         width_decimals{4, 2}, width_decimals{3, 2},
                                         width_decimals{2, 2}, width_decimals{1, 0},
                                         width_decimals{5, 0}, width_decimals{20, 9},
                                         width_decimals{40, 12}, width_decimals{60, 40}),
                         width_name);

// Every bit pattern through the layouts' fixed fields; make exhaustive runs them.
class FixedFieldExhaustive : public testing::TestWithParam<width_decimals> {};

// The lambda holds its own copy of the shape and answers for one value at a time, an empty string
// meaning agreement. The instantiation below lists just the four shapes that layout_fixed_fault
// knows at compile time, so put_fixed_field is reached as well as edit_fixed.
TEST_P(FixedFieldExhaustive, AllBitPatterns) {
  const width_decimals field = GetParam();
  check_all_bit_patterns([field](float v) { return layout_fixed_fault(v, field.w, field.d); });
}

// GoogleTest passes over an instantiation whose name begins with DISABLED_ unless told to run
// disabled tests. Each shape here means 2^32, about 4.3 billion, values.
INSTANTIATE_TEST_SUITE_P(DISABLED_Layouts, FixedFieldExhaustive,
                         testing::Values(width_decimals{6, 2}, width_decimals{9, 4},
                                         width_decimals{7, 3}, width_decimals{12, 2}),
                         width_name);

// The values at the edges of the digit tables' range for the table line's fixed fields:
// the largest that the tables hold, the first past them (in digits or by rounding), and
// the signs. Literal expectations, so that a table guard moved by one value fails.
struct edge_case {
  const char* name;
  // EditsTheField picks the editor by w alone, so w and d must together be 9.4, 7.3 or 12.2. The
  // expected text must be exactly w characters long, blanks included.
  int w;
  int d;
  float value;
  const char* expected;
};

void PrintTo(const edge_case& c, std::ostream* os) {
  *os << c.name << ": " << c.value << " in " << c.w << "." << c.d;
}

class DigitTableEdge : public testing::TestWithParam<edge_case> {};

TEST_P(DigitTableEdge, EditsTheField) {
  const edge_case& c = GetParam();
  // The eight characters after the field must still be 'z' afterwards, so an editor that writes
  // past its width fails even when the field is right. For 9.4 the string has 17 characters.
  std::string got(static_cast<std::size_t>(c.w) + 8, 'z');
  if (c.w == 9)
    flat_detail::put_fixed_field<9, 4>(got.data(), c.value);
  else if (c.w == 7)
    flat_detail::put_fixed_field<7, 3>(got.data(), c.value);
  else
    flat_detail::put_fixed_field<12, 2>(got.data(), c.value);
  EXPECT_EQ(got, std::string(c.expected) + "zzzzzzzz");
  // Checks the literal in the row too. If only the first comparison fails, the editor is wrong; if
  // both fail, look at the row.
  EXPECT_EQ(std::string(c.expected), reference::fixed_field_text(c.value, c.w, c.d));
}

// How some rows come about: 9.99996 rounds to 10.0000 and gains a digit; 10000.0000 needs ten
// characters, so 9.4 shows nine asterisks; 999.9995f is stored slightly above that value and
// rounds to 1000.000, eight characters for a field of seven. A negative value that rounds to zero
// loses its sign, as -0.00004 does, while -0.0001 keeps it.
const edge_case digit_table_edges[] = {
    {"F94Zero", 9, 4, 0.0f, "   0.0000"},
    {"F94NegativeZero", 9, 4, -0.0f, "   0.0000"},
    {"F94NegativeRoundsToZero", 9, 4, -0.00004f, "   0.0000"},
    {"F94NegativeSmallest", 9, 4, -0.0001f, "  -0.0001"},
    {"F94SmallestShown", 9, 4, 0.0001f, "   0.0001"},
    {"F94TenExactly", 9, 4, 10.0f, "  10.0000"},
    {"F94HundredExactly", 9, 4, 100.0f, " 100.0000"},
    {"F94ThousandExactly", 9, 4, 1000.0f, "1000.0000"},
    {"F94Largest", 9, 4, 9999.999f, "9999.9990"},
    {"F94CarriesToTwoDigits", 9, 4, 9.99996f, "  10.0000"},
    {"F94TenThousand", 9, 4, 10000.0f, "*********"},
    {"F94Negative", 9, 4, -12.5f, " -12.5000"},
    {"F73Zero", 7, 3, 0.0f, "  0.000"},
    {"F73TenExactly", 7, 3, 10.0f, " 10.000"},
    {"F73HundredExactly", 7, 3, 100.0f, "100.000"},
    {"F73Largest", 7, 3, 999.999f, "999.999"},
    {"F73RoundsPastTheTables", 7, 3, 999.9995f, "*******"},
    {"F73Thousand", 7, 3, 1000.0f, "*******"},
    {"F73Negative", 7, 3, -90.0f, "-90.000"},
    {"F73NegativeRoundsToZero", 7, 3, -0.0004f, "  0.000"},
    {"F122Zero", 12, 2, 0.0f, "        0.00"},
    {"F122TenThousandExactly", 12, 2, 10000.0f, "    10000.00"},
    {"F122HundredThousandExactly", 12, 2, 100000.0f, "   100000.00"},
    {"F122LargestOfSixDigits", 12, 2, 999999.94f, "   999999.94"},
    {"F122Million", 12, 2, 1000000.0f, "  1000000.00"},
    {"F122SevenDigits", 12, 2, 1234567.0f, "  1234567.00"},
    {"F122Negative", 12, 2, -1.25f, "       -1.25"},
    {"F122Infinity", 12, 2, infinity, " Infinity   "},
    {"F122NaN", 12, 2, std::numeric_limits<float>::quiet_NaN(), " NaN        "},
};
INSTANTIATE_TEST_SUITE_P(TableLineFields, DigitTableEdge, testing::ValuesIn(digit_table_edges),
                         [](const auto& info) { return std::string(info.param.name); });

// One integer_field width, edited with the width as a run-time value (the walk's way) and
// as a compile-time one (the layouts' way).
struct integer_width {
  // Has to equal the template argument of flat in the same row, since both results are compared
  // with the one text made for w.
  int w;
  std::string (*flat)(std::int32_t);
};

void PrintTo(const integer_width& c, std::ostream* os) {
  *os << "integer_field(" << c.w << ")";
}

// flat_write takes its list as a reference template argument, which needs an object of static
// storage duration. The variable template provides one for each width.
template <int W>
constexpr edit_item integer_items[] = {integer_field(W)};

// Each width gives a function of the same signature, so the instantiations fit the pointer in
// integer_width. The count returned must be W for any number, even one too wide for the field.
template <int W>
std::string flat_integer(std::int32_t v) {
  const edit_value values[] = {edit_value::integer(v)};
  std::string got(W, 'z');
  EXPECT_EQ(flat_write<integer_items<W>>(got.data(), got.size(), values), std::size_t{W});
  return got;
}

class IntegerField : public testing::TestWithParam<integer_width> {};

TEST_P(IntegerField, AgreesWithTheLibraryConversion) {
  const int w = GetParam().w;
  std::mt19937 random(5u + static_cast<unsigned>(w));
  // Both sides of every digit count, of each four-digit group and of the widths.
  std::vector<std::int32_t> values = {0, 2147483647, -2147483647 - 1};
  // The powers are kept in 64 bits because 9 * p reaches 9000000000 and the last p *= 10 gives
  // 10000000000. The test against 2147483647 still lets 2 * p = 2000000000 through and keeps -v in
  // range too; the smallest int32 has no positive counterpart and is in the list by hand.
  for (std::int64_t p = 1; p <= 1000000000; p *= 10)
    for (std::int64_t v : {p - 1, p, p + 1, 2 * p, 9 * p})
      if (v <= 2147483647) {
        values.push_back(static_cast<std::int32_t>(v));
        values.push_back(static_cast<std::int32_t>(-v));
      }
  for (int k = 0; k < 20000; ++k) {
    const auto bits = static_cast<std::int32_t>(random());
    values.push_back(bits);
    // A shift of 0 to 30 places keeps the sign and shrinks the magnitude: 20 places leave -2048 to
    // 2047. Unshifted patterns have nine or ten digits more than nine times in ten.
    values.push_back(bits >> (random() % 31));  // all magnitudes
  }
  for (std::int32_t v : values) {
    const std::string expected = reference::integer_field_text(v, w);
    std::string got(static_cast<std::size_t>(w), 'z');
    flat_detail::put_integer(got.data(), got.size(), v);
    ASSERT_EQ(got, expected) << v << " in a run-time width";
    ASSERT_EQ(GetParam().flat(v), expected) << v << " in a compile-time width";
  }
}

// Narrower than one group, one group, the eight characters of two, past them, the twelve of
// three, and wider.
INSTANTIATE_TEST_SUITE_P(
    Widths, IntegerField,
    testing::Values(integer_width{1, flat_integer<1>}, integer_width{2, flat_integer<2>},
                    integer_width{3, flat_integer<3>}, integer_width{4, flat_integer<4>},
                    integer_width{5, flat_integer<5>}, integer_width{7, flat_integer<7>},
                    integer_width{8, flat_integer<8>}, integer_width{9, flat_integer<9>},
                    integer_width{10, flat_integer<10>}, integer_width{11, flat_integer<11>},
                    integer_width{12, flat_integer<12>}, integer_width{13, flat_integer<13>},
                    integer_width{16, flat_integer<16>}, integer_width{20, flat_integer<20>}),
    [](const auto& info) { return "W" + std::to_string(info.param.w); });

TEST(EntryId, AgreesWithTheLibraryConversion) {
  std::mt19937 random(95u);
  // Both limits of seven characters are here: 9999999 just fits and 10000000 does not, and as the
  // sign takes a place, -999999 just fits and -1000000 does not.
  std::vector<std::int32_t> numbers = {
      0,        1,  9,       10,       999999,     1000000,        9999999,
      10000000, -1, -999999, -1000000, 2147483647, -2147483647 - 1};
  for (int k = 0; k < 100000; ++k) {
    const auto bits = static_cast<std::int32_t>(random());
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
    // Gives -8 to 31, so counts of one and two digits and negative ones occur. The cast comes
    // before the subtraction because random() is unsigned and 3 - 8 would wrap.
    const auto count = static_cast<std::int32_t>(random() % 40) - 8;
    // Values meet the layout's fields by position, so this order must follow table_line. Braces
    // evaluate the draws from left to right, which keeps the sequence the same in each run.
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
    ASSERT_EQ(unrolled<layouts::table_line_items>(table_values), table_line);
    ASSERT_EQ(walked(layouts::table_line, table_values), table_line);

    const std::string symbol = random_text(random, 9);
    const edit_value pair_values[] = {edit_value::text(symbol), edit_value::real(reals.next(6, 2))};
    const std::string pair = referenced(layouts::element_pair, pair_values);
    ASSERT_EQ(unrolled<layouts::element_pair>(pair_values), pair);
    ASSERT_EQ(walked(layouts::element_pair, pair_values), pair);

    // The entry number and the hint line are compared through the compile-time writer only; the
    // table line and the element pair go through the walk as well.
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
constexpr edit_item skip_between_plains[] = {text_field(), blank_skip(2), text_field(),
                                             blank_skip(1), literal_text("")};
// The number always writes its three characters, so the first skip always shows and the last never
// does: -7 gives two blanks and " -7", five characters.
constexpr edit_item skips_around_number[] = {blank_skip(2), integer_field(3), blank_skip(4)};

TEST(FlatWrite, SkipsBecomeBlanksOnlyBeforeWrittenCharacters) {
  const edit_value empty[] = {edit_value::text("")};
  const edit_value shown[] = {edit_value::text("xy")};
  EXPECT_EQ(unrolled<skip_then_plain>(empty), "a\r\n");
  EXPECT_EQ(unrolled<skip_then_plain>(shown), "a   xy\r\n");
  const edit_value first_only[] = {edit_value::text("p"), edit_value::text("")};
  const edit_value second_only[] = {edit_value::text(""), edit_value::text("q")};
  // An integer given to a plain text field writes nothing, so the record ends after the p, as it
  // does with an empty text, and the skip between them vanishes too.
  const edit_value wrong_kind[] = {edit_value::text("p"), edit_value::integer(5)};
  EXPECT_EQ(unrolled<skip_between_plains>(first_only), "p\r\n");
  EXPECT_EQ(unrolled<skip_between_plains>(second_only), "  q\r\n");
  EXPECT_EQ(unrolled<skip_between_plains>(wrong_kind), "p\r\n");
  const edit_value number[] = {edit_value::integer(-7)};
  EXPECT_EQ(unrolled<skips_around_number>(number), "   -7\r\n");
  for (const auto& values :
       {std::span<const edit_value>(first_only), std::span<const edit_value>(second_only),
        std::span<const edit_value>(wrong_kind)})
    EXPECT_EQ(walked(skip_between_plains, values), referenced(skip_between_plains, values));
}

// Random flat lists through the walk: literals (empty ones too), fields of every kind given
// values of the right or the wrong kind, and blank skips anywhere, a trailing one included.
TEST(FlatWrite, RandomListsWalkAsTheReferenceWrites) {
  std::mt19937 random(13u);
  real_source reals(14u);
  for (int k = 0; k < 20000; ++k) {
    std::vector<std::string> texts;
    // A list has at most 11 items and each adds at most one text, so with room for 64 the vector
    // never reallocates. Growing it would move the strings and break any view of them held in
    // items or values.
    texts.reserve(64);
    std::vector<edit_item> items;
    std::vector<edit_value> values;
    const int length = static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i) {
      const int width = 1 + static_cast<int>(random() % 14);
      // Literals and skips take no value and use continue to go on to the next item; fields leave
      // the switch with break and get a value below. That keeps values in step with the fields, as
      // the value_field_count check after the loop requires.
      switch (random() % 6) {
        case 0:
          texts.push_back(random_text(random, 5));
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
          // The decimals stay below the width and below 10: a width of 3 allows 0 to 2, a width of
          // 14 allows 0 to 9.
          items.push_back(fixed_field(width, static_cast<int>(random() % std::min(width, 10))));
          break;
      }
      const edit_item& field = items.back();
      // Three times in four the value has the field's own kind. Otherwise one of the three kinds
      // is drawn, which may still be the right one, so about one value in six is of a wrong kind.
      switch (random() % 4 == 0 ? random() % 3 : 3) {
        case 0:
          texts.push_back(random_text(random, 20));
          values.push_back(edit_value::text(texts.back()));
          break;
        case 1:
          values.push_back(
              edit_value::integer(static_cast<std::int32_t>(random()) >> (random() % 31)));
          break;
        case 2:
          values.push_back(edit_value::real(reals.next(width, 2)));
          break;
        default:  // the right kind
          if (field.kind == edit_kind::text_field) {
            texts.push_back(random_text(random, 20));
            values.push_back(edit_value::text(texts.back()));
          } else if (field.kind == edit_kind::integer_field) {
            values.push_back(
                edit_value::integer(static_cast<std::int32_t>(random()) >> (random() % 31)));
          } else {
            values.push_back(edit_value::real(reals.next(field.width, field.decimals)));
          }
      }
    }
    ASSERT_TRUE(is_flat(items));
    ASSERT_EQ(value_field_count(items), values.size());
    ASSERT_EQ(walked(items, values), referenced(items, values)) << "list " << k;
  }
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
      // The draw may have nine characters and the id holds seven, so the expected line is built
      // from entry_id.view() and not from the drawn text.
      const fixed_text<7> entry_id(random_text(random, 9));
      const std::string descriptor = random_text(random, 40);
      const std::string formula = random_text(random, 255);
      const std::string title = random_text(random, k % 100 == 0 ? 3000 : 200);
      const auto count = static_cast<std::int32_t>(random() % 40) - 8 +
                         (k % 50 == 0 ? static_cast<std::int32_t>(random()) : 0);
      const six cell = {reals.next(9, 4), reals.next(9, 4), reals.next(9, 4),
                        reals.next(7, 3), reals.next(7, 3), reals.next(7, 3)};
      const float volume = reals.next(12, 2);
      // Each text is followed by '#' and not by a terminator, so a writer that runs past the end
      // of a view puts a wrong character in the line. With a descriptor of 3 and a formula of 5
      // characters, the formula starts at 4 and the title at 3 + 5 + 2 = 10.
      const std::string texts = descriptor + "#" + formula + "#" + title + "#";
      const std::string_view all(texts);
      const std::string_view descriptor_view = all.substr(0, descriptor.size());
      const std::string_view formula_view = all.substr(descriptor.size() + 1, formula.size());
      const std::string_view title_view =
          all.substr(descriptor.size() + formula.size() + 2, title.size());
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
  // Equal sizes are required first, so that the steps of 4096 cover both strings to the end.
  // Comparing in pieces keeps a failure message short and names the offset near the difference.
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t at = 0; at < got.size(); at += 4096)
    ASSERT_EQ(got.substr(at, 4096), expected.substr(at, 4096)) << "at " << at;
}

}  // namespace
}  // namespace ref2zem
