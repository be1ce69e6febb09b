// The fast edits of the hot loop against edited_write, the walk of the edit lists they stand
// in for: flat_write, edit_fixed, edit_integer, the entry id and the table line.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "cell/cell_volume.h"
#include "formula/formula_text.h"
#include "cross_checks.h"
#include "textio/flat_edit.h"
#include "textio/free_form.h"
#include "textio/layouts.h"
#include "textio/memory_io.h"
#include "textio/streams.h"

namespace ref2zem {
namespace {

using namespace cross_checks;
using six = std::array<float, 6>;

// flat_write's record, with the terminator edited_write adds.
std::string flat(edit_list list, std::span<const edit_value> values) {
  std::string buffer(flat_length_bound(list, values), 'z');
  const std::size_t n = flat_write(buffer.data(), buffer.size(), list, values);
  EXPECT_NE(n, record_too_long);
  return buffer.substr(0, n) + "\r\n";
}

// The same record from the list known at compile time.
template <const auto& Items>
std::string unrolled(std::span<const edit_value, value_field_count(Items)> values) {
  const std::size_t bound = flat_length_bound(Items, values);
  std::string buffer(bound, 'z');
  if (bound > 0) {
    EXPECT_EQ(flat_write<Items>(buffer.data(), bound - 1, values), record_too_long);
  }
  const std::size_t n = flat_write<Items>(buffer.data(), buffer.size(), values);
  EXPECT_NE(n, record_too_long);
  return buffer.substr(0, n) + "\r\n";
}

struct width_decimals {
  int w;
  int d;
};

std::string width_name(const testing::TestParamInfo<width_decimals>& info) {
  return "W" + std::to_string(info.param.w) + "D" + std::to_string(info.param.d);
}

class EditFixed : public testing::TestWithParam<width_decimals> {
 protected:
  // Compares one value; reports the first few differences only.
  void check(float v) {
    const auto [w, d] = GetParam();
    const edit_item list[] = {fixed_field(w, d)};
    const edit_value value = edit_value::real(v);
    std::string expected(static_cast<std::size_t>(w), 'z');
    edited_write(expected, list, {&value, 1});
    std::string got(static_cast<std::size_t>(w), 'z');
    edit_fixed(got.data(), w, d, v);
    if (got != expected && ++failures_ <= 20)
      ADD_FAILURE() << std::hexfloat << v << std::defaultfloat << " (" << v << "): got '" << got
                    << "', the walk gives '" << expected << "'";
  }
  int failures_ = 0;
};

TEST_P(EditFixed, AgreesWithTheWalk) {
  const auto [w, d] = GetParam();
  real_source reals(77u + static_cast<unsigned>(w * 100 + d));
  for (int k = 0; k < 300000; ++k)
    check(reals.next(w, d));
  for (float v : {0.0f, -0.0f, infinity, -infinity, std::numeric_limits<float>::quiet_NaN(),
                  std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(),
                  8589934592.0f, 8589934591.0f, -8589934592.0f})
    check(v);
}

// The fields of the layouts, narrow fields where the optional 0 matters, no decimals, and
// decimals past the exact integer path.
INSTANTIATE_TEST_SUITE_P(Widths, EditFixed,
                         testing::Values(width_decimals{6, 2}, width_decimals{9, 4},
                                         width_decimals{7, 3}, width_decimals{12, 2},
                                         width_decimals{4, 2}, width_decimals{3, 2},
                                         width_decimals{2, 2}, width_decimals{1, 0},
                                         width_decimals{5, 0}, width_decimals{20, 9},
                                         width_decimals{40, 12}),
                         width_name);

// All 2^32 bit patterns for the layouts' fields; run with --gtest_also_run_disabled_tests.
class EditFixedExhaustive : public EditFixed {};

TEST_P(EditFixedExhaustive, AllBitPatterns) {
  std::uint32_t bits = 0;
  do {
    check(std::bit_cast<float>(bits));
  } while (++bits != 0);
}

INSTANTIATE_TEST_SUITE_P(DISABLED_Layouts, EditFixedExhaustive,
                         testing::Values(width_decimals{6, 2}, width_decimals{9, 4},
                                         width_decimals{7, 3}, width_decimals{12, 2}),
                         width_name);

TEST(EditInteger, AgreesWithTheWalk) {
  std::mt19937 random(5u);
  std::vector<std::int32_t> values = {
      0, 1, -1, 9, 10, -9, -10, 9999999, 10000000, -999999, -1000000, 2147483647, -2147483647 - 1};
  for (int k = 0; k < 20000; ++k) {
    const auto bits = static_cast<std::int32_t>(random());
    values.push_back(bits);
    values.push_back(bits >> (random() % 31));  // all magnitudes
  }
  for (int w = 1; w <= 12; ++w)
    for (std::int32_t v : values) {
      const edit_item list[] = {integer_field(w)};
      const edit_value value = edit_value::integer(v);
      std::string expected(static_cast<std::size_t>(w), 'z');
      edited_write(expected, list, {&value, 1});
      std::string got(static_cast<std::size_t>(w), 'z');
      edit_integer(got.data(), w, v);
      ASSERT_EQ(got, expected) << v << " in " << w;
    }
}

// The fields edited straight-line (put_fixed_fast, by digit triples for the table line's
// shapes, and by digit pairs) against edit_fixed, for the shapes the program uses: the
// field, its lead blanks when the pair path takes the value, and nothing written far past
// the field.
template <int W, int D, int K>
void check_fixed_by_pairs(unsigned seed) {
  real_source reals(seed);
  std::vector<float> values = {0.0f,
                               -0.0f,
                               infinity,
                               -infinity,
                               std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::denorm_min(),
                               0.005f,
                               0.015f,
                               0.125f,
                               0.375f,
                               999.995f,
                               99999.995f,
                               9999.99995f};
  for (int k = 0; k < 300000; ++k)
    values.push_back(reals.next(W, D));
  int failures = 0;
  for (float v : values) {
    std::string expected(W, 'z');
    edit_fixed(expected.data(), W, D, v);
    std::string got(W + 16 + 8, 'z');
    flat_detail::put_fixed_fast<W, D, K>(got.data(), v);
    std::string by_pairs(W + 16 + 8, 'z');
    int lead = -1;
    const bool taken = flat_detail::put_fixed_by_pairs<W, D, K>(by_pairs.data(), v, lead);
    const bool agrees = got.substr(0, W) == expected && got.substr(W + 16) == "zzzzzzzz" &&
                        (!taken || (by_pairs.substr(0, W) == expected &&
                                    lead == static_cast<int>(expected.find_first_not_of(' ')) &&
                                    by_pairs.substr(W + 16) == "zzzzzzzz"));
    if (!agrees && ++failures <= 20)
      ADD_FAILURE() << W << "." << D << ": " << std::hexfloat << v << std::defaultfloat << " (" << v
                    << "): got '" << got.substr(0, W) << "', edit_fixed gives '" << expected << "'"
                    << (taken ? ", lead " + std::to_string(lead) : "");
  }
}

TEST(FixedFieldByPairs, AgreesWithEditFixed) {
  check_fixed_by_pairs<6, 2, 3>(91u);
  check_fixed_by_pairs<9, 4, 4>(92u);
  check_fixed_by_pairs<7, 3, 3>(93u);
  check_fixed_by_pairs<12, 2, 6>(94u);
}

// All 2^32 bit patterns through the straight-line fields of the table line and the counts
// against edit_fixed; run with --gtest_also_run_disabled_tests (minutes per field).
template <int W, int D, int K>
void check_fixed_fast_exhaustively() {
  int failures = 0;
  std::uint32_t bits = 0;
  do {
    const float v = std::bit_cast<float>(bits);
    char expected[W];
    edit_fixed(expected, W, D, v);
    char got[W + 16];
    flat_detail::put_fixed_fast<W, D, K>(got, v);
    if (std::memcmp(got, expected, W) != 0 && ++failures <= 20)
      ADD_FAILURE() << W << "." << D << ": " << std::hexfloat << v << std::defaultfloat;
  } while (++bits != 0);
}

TEST(FixedFieldFastPath, DISABLED_AllBitPatterns) {
  check_fixed_fast_exhaustively<9, 4, 4>();
  check_fixed_fast_exhaustively<7, 3, 3>();
  check_fixed_fast_exhaustively<12, 2, 6>();
  check_fixed_fast_exhaustively<6, 2, 3>();
}

TEST(EntryIdFastPath, AgreesWithTheWalk) {
  std::mt19937 random(95u);
  std::vector<std::int32_t> numbers = {
      0,        1,  9,       10,       999999,     1000000,        9999999,
      10000000, -1, -999999, -1000000, 2147483647, -2147483647 - 1};
  for (int k = 0; k < 100000; ++k) {
    const auto bits = static_cast<std::int32_t>(random());
    numbers.push_back(bits >> (random() % 31));  // all magnitudes
  }
  for (std::int32_t number : numbers) {
    const edit_value value = edit_value::integer(number);
    std::string expected = walked(layouts::entry_number, {&value, 1});
    expected.resize(expected.size() - 2);
    fixed_text<7> entry_id("zzzzzzz");
    edit_entry_id(entry_id, number);
    ASSERT_EQ(entry_id.view(), expected) << number;
  }
}


TEST(FlatWrite, ProgramLayoutsAgreeWithTheWalk) {
  std::mt19937 random(11u);
  real_source reals(12u);
  for (int k = 0; k < 20000; ++k) {
    const std::string entry_id = random_text(random, 9);
    const std::string descriptor = random_text(random, 40);
    const std::string formula = random_text(random, 250);
    const std::string title = random_text(random, k % 100 == 0 ? 3000 : 200);
    const auto count = static_cast<std::int32_t>(random() % 40) - 8;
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
    const std::string table_line = walked(layouts::table_line, table_values);
    ASSERT_EQ(flat(layouts::table_line, table_values), table_line);
    ASSERT_EQ(unrolled<layouts::table_line_items>(table_values), table_line);

    const std::string symbol = random_text(random, 9);
    const edit_value pair_values[] = {edit_value::text(symbol), edit_value::real(reals.next(6, 2))};
    const std::string pair = walked(layouts::element_pair, pair_values);
    ASSERT_EQ(flat(layouts::element_pair, pair_values), pair);
    ASSERT_EQ(unrolled<layouts::element_pair>(pair_values), pair);

    const edit_value number = edit_value::integer(static_cast<std::int32_t>(random()));
    ASSERT_EQ(flat(layouts::entry_number, {&number, 1}),
              walked(layouts::entry_number, {&number, 1}));

    const edit_value hint[] = {edit_value::text(descriptor)};
    const std::string hint_line = walked(layouts::hint_line, hint);
    ASSERT_EQ(flat(layouts::hint_line, hint), hint_line);
    ASSERT_EQ(unrolled<layouts::hint_line_items>(hint), hint_line);
  }
}

// Counting the entry id up in its text against editing each number, over runs that cross
// every carry, the seven-digit limit, zero from below and the wrap of the counter.
TEST(EntryIdFastPath, CountingUpAgreesWithEditing) {
  const std::int32_t starts[] = {-20,     -1,      0,        1,          5,
                                 95,      995,     9995,     99995,      999995,
                                 9999980, 1234567, 19999990, 2147483600, -2147483647 - 1};
  for (std::int32_t start : starts) {
    fixed_text<7> counted;
    edit_entry_id(counted, start);
    std::int32_t number = start;
    for (int k = 0; k < 200; ++k) {
      number = static_cast<std::int32_t>(static_cast<std::uint32_t>(number) + 1u);
      next_entry_id(counted, number);
      fixed_text<7> edited;
      edit_entry_id(edited, number);
      ASSERT_EQ(counted.view(), edited.view()) << number;
    }
  }
}

// Table lines built in place in the table's pending output against the walk of the layout,
// many lines to one file so that the block fills and flushes between and around them. With
// entry_loop_texts the texts come as the entry loop keeps them (fixed texts, the formula text
// in room read past its end) through the overload that reads them in whole moves.
void check_table_lines(bool entry_loop_texts) {
  std::mt19937 random(96u);
  real_source reals(97u);
  memory_io io;
  std::string expected;
  {
    streams s(io, 1 << 16);  // small blocks: many flushes between and around the lines
    s.connect_stream(units::table, "table");
    for (int k = 0; k < 20000; ++k) {
      fixed_text<7> entry_id(random_text(random, 9));
      const std::string descriptor = random_text(random, 40) + std::string(random() % 3, ' ');
      const std::string formula = random_text(random, 255);
      const std::string title =
          random_text(random, k % 100 == 0 ? 3000 : 200) + std::string(random() % 3, ' ');
      const auto count = static_cast<std::int32_t>(random() % 40) - 8 +
                         (k % 50 == 0 ? static_cast<std::int32_t>(random()) : 0);
      const six cell = {reals.next(9, 4), reals.next(9, 4), reals.next(9, 4),
                        reals.next(7, 3), reals.next(7, 3), reals.next(7, 3)};
      const float volume = reals.next(12, 2);
      auto trimmed = [](std::string_view t) {
        return t.substr(0, static_cast<std::size_t>(trimmed_length(t)));
      };
      const fixed_text<32> descriptor_text(descriptor);
      const record_text<2000> title_text(title);
      // The formula text's room holds other characters past it.
      std::string formula_room = formula;
      formula_room.resize(std::max(formula.size(), table_formula_readable), 'p');
      const std::string_view descriptor_shown =
          entry_loop_texts ? descriptor_text.trimmed() : trimmed(descriptor);
      const std::string_view title_shown = entry_loop_texts ? title_text.trimmed() : trimmed(title);
      const edit_value values[] = {edit_value::text(entry_id.view()),  edit_value::integer(0),
                                   edit_value::real(cell[0]),          edit_value::real(cell[1]),
                                   edit_value::real(cell[2]),          edit_value::real(cell[3]),
                                   edit_value::real(cell[4]),          edit_value::real(cell[5]),
                                   edit_value::real(volume),           edit_value::integer(count),
                                   edit_value::text(descriptor_shown), edit_value::text(formula),
                                   edit_value::text(title_shown)};
      expected += walked(layouts::table_line, values);
      if (entry_loop_texts)
        write_table_line(s, entry_id, cell, volume, count, descriptor_text, formula_room.data(),
                         formula.size(), title_text, title_text.trimmed().size());
      else
        write_table_line(s, entry_id, cell, volume, count, descriptor, formula, title);
    }
    s.disconnect_stream(units::table);
  }
  const std::string& got = io.files["/mem/table"];
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t at = 0; at < got.size(); at += 4096)
    ASSERT_EQ(got.substr(at, 4096), expected.substr(at, 4096)) << "at " << at;
}

TEST(TableLineFastPath, AgreesWithTheWalkOfTheLayout) {
  check_table_lines(false);
}

TEST(TableLineFastPath, EntryLoopTextsAgreeWithTheWalkOfTheLayout) {
  check_table_lines(true);
}

// Random flat lists: literals (empty ones too), fields of every kind given values of the
// right or the wrong kind, and blank skips anywhere, a trailing one included.
TEST(FlatWrite, RandomListsAgreeWithTheWalk) {
  std::mt19937 random(13u);
  real_source reals(14u);
  for (int k = 0; k < 20000; ++k) {
    std::vector<std::string> texts;
    texts.reserve(64);
    std::vector<edit_item> items;
    std::vector<edit_value> values;
    const int length = static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i) {
      const int width = 1 + static_cast<int>(random() % 14);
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
          items.push_back(fixed_field(width, static_cast<int>(random() % std::min(width, 10))));
          break;
      }
      const edit_item& field = items.back();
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
    ASSERT_EQ(flat(items, values), walked(items, values)) << "list " << k;
  }
}

TEST(FlatWrite, TooSmallABufferIsReportedNotOverrun) {
  const std::string title(300, 'T');
  const edit_value values[] = {
      edit_value::text("      1"), edit_value::integer(0),  edit_value::real(1),
      edit_value::real(2),         edit_value::real(3),     edit_value::real(90),
      edit_value::real(90),        edit_value::real(90),    edit_value::real(6),
      edit_value::integer(3),      edit_value::text("abc"), edit_value::text("  "),
      edit_value::text(title)};
  const std::size_t bound = flat_length_bound(layouts::table_line, values);
  EXPECT_EQ(bound, 110u + 3 + 2 + 300);
  std::string buffer(bound + 8, 'z');
  EXPECT_EQ(flat_write(buffer.data(), 200, layouts::table_line, values), record_too_long);
  EXPECT_EQ(buffer.substr(200), std::string(bound + 8 - 200, 'z'));
  EXPECT_EQ(flat_write(buffer.data(), bound, layouts::table_line, values), bound);
}

}  // namespace
}  // namespace ref2zem
