// The fast paths of the hot loop against the general code they stand in for: flat_write,
// edit_fixed and edit_integer against edited_write, render_formula against the echo and
// formula-text layouts walked by edited_write, squeeze_blanks against the rule position by
// position, the plain-number conversion against the C library, the quick scan of cell lists
// against the general walk, and the volume's shortcuts against the step-by-step computation.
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
#include "cell_reads.h"
#include "formula/formula_text.h"
#include "textio/flat_edit.h"
#include "textio/free_form.h"
#include "textio/layouts.h"
#include "textio/memory_io.h"
#include "textio/streams.h"

namespace ref2zem {
namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();
using six = std::array<float, 6>;

// What edited_write delivers to console output for one write, CR LF included.
std::string walked(edit_list list, std::span<const edit_value> values) {
  memory_io io;
  io.terminal = true;
  streams s(io);
  edited_write(s, units::console_output, list, values);
  return io.standard_output;
}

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

// Reals that exercise a fixed field: any bit pattern, values the field can show, exact
// halves at its decimals, and values next to its asterisk and zero thresholds.
class real_source {
 public:
  explicit real_source(unsigned seed) : random_(seed) {}

  float next(int w, int d) {
    switch (random_() % 6) {
      case 0:
        return std::bit_cast<float>(static_cast<std::uint32_t>(random_()));
      case 1: {
        const double top = std::pow(10.0, std::max(0, w - d - 1));
        return static_cast<float>(std::uniform_real_distribution<double>(-top / 10, top)(random_));
      }
      case 2: {
        const double step = std::ldexp(1.0, -(d + 1));
        const auto j = static_cast<long>(random_() % 200000) * 2 + 1;
        return static_cast<float>((random_() % 2 ? j : -j) * step);
      }
      case 3: {
        const double half_unit = 0.5 * std::pow(10.0, -d);
        const double thresholds[] = {std::pow(10.0, w - d - 1) - half_unit,
                                     -(std::pow(10.0, w - d - 2) - half_unit),
                                     std::pow(10.0, w - d) - half_unit, half_unit, -half_unit};
        float v = static_cast<float>(thresholds[random_() % 5]);
        for (int k = static_cast<int>(random_() % 64); k > 0; --k)
          v = std::nextafter(v, random_() % 2 ? infinity : -infinity);
        return v;
      }
      case 4:
        return std::ldexp(1.0f + static_cast<float>(random_() % 8388608) / 8388608.0f,
                          static_cast<int>(random_() % 189) - 149) *
               (random_() % 2 ? 1.0f : -1.0f);
      default: {
        // Values as the reference files hold them: a few decimals.
        const double v = static_cast<double>(random_() % 4000000) / 10000.0;
        return static_cast<float>(random_() % 8 ? v : -v);
      }
    }
  }

 private:
  std::mt19937 random_;
};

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

// Texts of every length up to past the record buffer's first size, with blanks and quotes.
std::string random_text(std::mt19937& random, std::size_t longest) {
  static constexpr char alphabet[] = "ab \";xyz0-.";
  std::string text(random() % (longest + 1), ' ');
  for (char& c : text)
    c = alphabet[random() % (sizeof alphabet - 1)];
  return text;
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

// The element echo and the formula text as the general walk writes them from the layouts.
struct walked_rendering {
  std::string console;
  std::string log;
  std::string formula_text;
};

walked_rendering walk_rendering(std::span<const fixed_text<8>> symbols,
                                std::span<const float> counts, int status) {
  walked_rendering r;
  if (status <= 0) {
    r.formula_text.assign(255, ' ');
    return r;
  }
  const std::size_t n = static_cast<std::size_t>(std::min(status, max_rendered_elements));
  std::vector<edit_value> values = {edit_value::text("- ")};
  for (std::size_t i = 0; i < n; ++i) {
    values.push_back(edit_value::text(symbols[i].view()));
    values.push_back(edit_value::real(counts[i]));
  }
  values.push_back(edit_value::text(" -"));
  const std::span<const edit_value> pairs(values.data() + 1, 2 * n);
  r.console = walked(layouts::element_echo, pairs);
  r.log = r.console;
  fixed_text<255> text;
  edited_write(text.span(), layouts::formula_text, values);
  r.formula_text = std::string(text.view());
  return r;
}

// Thirty random symbol fields and counts, as a parse result of any status may hold them.
template <class Random, class Reals>
void random_lists(Random& random, Reals& reals, std::vector<fixed_text<8>>& symbols,
                  std::vector<float>& counts) {
  symbols.assign(30, fixed_text<8>());
  counts.assign(30, 0.0f);
  for (std::size_t i = 0; i < 30; ++i) {
    symbols[i].assign(random_text(random, 8));
    counts[i] = reals.next(6, 2);
  }
}

TEST(RenderFormulaFastPath, AgreesWithTheWalkOfTheLayouts) {
  std::mt19937 random(17u);
  real_source reals(18u);
  for (int k = 0; k < 5000; ++k) {
    std::vector<fixed_text<8>> symbols;
    std::vector<float> counts;
    random_lists(random, reals, symbols, counts);
    int status = static_cast<int>(random() % 32);
    const walked_rendering expected = walk_rendering(symbols, counts, status);

    memory_io io;
    io.terminal = true;
    streams s(io);
    s.connect_stream(units::error_log, "log");
    fixed_text<255> formula_text("left over");
    render_formula(s, status, symbols, counts, formula_text);
    s.disconnect_stream(units::error_log);
    ASSERT_EQ(io.standard_output, expected.console) << k;
    ASSERT_EQ(io.files["/mem/log"], expected.log) << k;
    ASSERT_EQ(formula_text.view(), expected.formula_text) << k;
  }
}

// The one-pass rendering and squeeze against render_formula then squeeze_blanks: the same
// echo, status, text and length, including the hint lines and blank texts.
TEST(RenderSqueezedFormulaFastPath, AgreesWithRenderingThenSqueezing) {
  std::mt19937 random(23u);
  real_source reals(24u);
  for (int k = 0; k < 5000; ++k) {
    std::vector<fixed_text<8>> symbols;
    std::vector<float> counts;
    random_lists(random, reals, symbols, counts);
    const int status = static_cast<int>(random() % 40) - 8;

    auto run = [&](bool fused, int& result_status, fixed_text<255>& text) {
      memory_io io;
      io.terminal = true;
      streams s(io);
      s.connect_stream(units::error_log, "log");
      result_status = status;
      int length;
      if (fused) {
        length = render_squeezed_formula(s, result_status, symbols, counts, text);
      } else {
        render_formula(s, result_status, symbols, counts, text);
        length = squeeze_blanks(text);
      }
      s.disconnect_stream(units::error_log);
      return std::tuple(io.standard_output, io.standard_error, io.files["/mem/log"], length);
    };
    int expected_status = 0;
    int fused_status = 0;
    fixed_text<255> expected_text("left over");
    fixed_text<255> fused_text("left over");
    const auto expected = run(false, expected_status, expected_text);
    const auto fused = run(true, fused_status, fused_text);
    ASSERT_EQ(fused, expected) << k;
    ASSERT_EQ(fused_status, expected_status) << k;
    ASSERT_EQ(fused_text.view(), expected_text.view()) << k;
  }
}

// The same with buffered output: many entries through one stream layer, so that the echo's
// paired records join the pending output and meet the block's flushes.
TEST(RenderSqueezedFormulaFastPath, BufferedEchoAgreesWithRenderingThenSqueezing) {
  std::mt19937 random(25u);
  real_source reals(26u);
  std::vector<std::vector<fixed_text<8>>> symbol_lists(3000);
  std::vector<std::vector<float>> count_lists(3000);
  std::vector<int> statuses(3000);
  for (std::size_t k = 0; k < statuses.size(); ++k) {
    random_lists(random, reals, symbol_lists[k], count_lists[k]);
    statuses[k] = static_cast<int>(random() % 40) - 8;
  }
  auto run = [&](bool fused) {
    memory_io io;
    std::vector<std::tuple<int, int, std::string>> results;
    try {
      streams s(io, 1 << 16);  // small blocks: the echo meets many flushes
      s.connect_stream(units::error_log, "log");
      fixed_text<255> text("left over");
      for (std::size_t k = 0; k < statuses.size(); ++k) {
        int status = statuses[k];
        int length;
        if (fused) {
          length = render_squeezed_formula(s, status, symbol_lists[k], count_lists[k], text);
        } else {
          render_formula(s, status, symbol_lists[k], count_lists[k], text);
          length = squeeze_blanks(text);
        }
        results.emplace_back(status, length, std::string(text.view()));
      }
      s.stop_run();
    } catch (const run_ended& end) {
      EXPECT_EQ(end.status, 0);
    }
    return std::tuple(io.standard_output, io.files["/mem/log"], results);
  };
  const auto expected = run(false);
  const auto fused = run(true);
  ASSERT_EQ(std::get<0>(fused), std::get<0>(expected));
  ASSERT_EQ(std::get<1>(fused), std::get<1>(expected));
  ASSERT_EQ(std::get<2>(fused), std::get<2>(expected));
}

// The squeeze as stated position by position, 1-based, on the whole 255 characters.
std::pair<std::string, int> reference_squeeze(const std::string& text) {
  int length = 255;
  while (length > 0 && text[static_cast<std::size_t>(length - 1)] == ' ')
    --length;
  auto at = [&](int position) {
    return position >= 1 ? text[static_cast<std::size_t>(position - 1)] : ' ';
  };
  std::string work(255, ' ');
  int w = 0;
  for (int i = 1; i <= length - 2; ++i)
    if (at(i) != ' ' || at(i + 1) != ' ') work[static_cast<std::size_t>(w++)] = at(i);
  work[static_cast<std::size_t>(w)] = at(length - 1);
  work[static_cast<std::size_t>(w + 1)] = at(length);
  return {work, w + 2};
}

TEST(SqueezeBlanksFastPath, AgreesWithTheRulePositionByPosition) {
  std::mt19937 random(19u);
  for (int k = 0; k < 50000; ++k) {
    std::string text(255, ' ');
    const std::size_t length = k < 300 ? static_cast<std::size_t>(k % 256) : random() % 256;
    for (std::size_t i = 0; i < length; ++i)
      text[i] = random() % 3 == 0 ? 'x' : ' ';
    fixed_text<255> formula_text;
    if (k % 2) {
      formula_text.assign(text);
    } else {
      std::copy(text.begin(), text.end(), formula_text.data());  // no bound kept
    }
    const auto [expected, expected_length] = reference_squeeze(text);
    ASSERT_EQ(squeeze_blanks(formula_text), expected_length) << text;
    ASSERT_EQ(formula_text.view(), expected) << text;
  }
}

// Plain numbers and numbers with an 'e' exponent, against the C library's correctly
// rounded conversion to double, then rounded to single.
TEST(ConvertNumberFastPath, AgreesWithTheCLibrary) {
  std::mt19937 random(23u);
  for (int k = 0; k < 400000; ++k) {
    std::string token;
    if (random() % 3 == 0) token += random() % 2 ? '-' : '+';
    const std::size_t integer_digits = random() % (k % 7 == 0 ? 25 : 8);
    const std::size_t fraction_digits = random() % (k % 5 == 0 ? 30 : 8);
    for (std::size_t i = 0; i < integer_digits; ++i)
      token += static_cast<char>('0' + random() % 10);
    if (fraction_digits > 0 || random() % 2) token += '.';
    for (std::size_t i = 0; i < fraction_digits; ++i)
      token += static_cast<char>('0' + random() % 10);
    if (integer_digits + fraction_digits == 0) continue;
    if (k % 4 == 0) token += "e" + std::to_string(static_cast<int>(random() % 90) - 45);
    const double reference = std::strtod(token.c_str(), nullptr);
    const number_result r = convert_number(token);
    if (std::fabs(reference) > 3.4028234663852886e38) {
      ASSERT_EQ(r.status, number_status::conversion_error) << token;
      continue;
    }
    ASSERT_EQ(r.status, number_status::ok) << token;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(r.value),
              std::bit_cast<std::uint32_t>(static_cast<float>(reference)))
        << token;
  }
}

// Lines of six number tokens in every form, between every kind of separator: each item
// gets what convert_number gives its token, and the first token it rejects ends the run
// with that failure.
TEST(ReadCellValuesFastPath, TakesEachNumberAsConvertNumberDoes) {
  std::mt19937 random(29u);
  auto digits = [&](std::size_t n) {
    std::string d;
    for (std::size_t i = 0; i < n; ++i)
      d += static_cast<char>('0' + random() % 10);
    return d;
  };
  const char* const separators[] = {" ", "\t", ",", " , ", "\n", "  \n\n ", ",\n"};
  for (int k = 0; k < 20000; ++k) {
    std::string input;
    std::vector<std::string> tokens;
    for (int t = 0; t < 6; ++t) {
      std::string token;
      if (random() % 4 == 0) token += "+-"[random() % 2];
      token += digits(random() % (random() % 10 == 0 ? 24 : 4));
      if (random() % 2) token += '.' + digits(random() % (random() % 10 == 0 ? 26 : 5));
      switch (random() % 12) {
        case 0:
          token += "eEdDqQ"[random() % 6] + digits(random() % 3);
          break;
        case 1:
          token += "+-"[random() % 2] + digits(random() % 3);
          break;
        case 2:
          token += "O.+-"[random() % 4] + digits(random() % 2);  // faults of every kind
          break;
        default:
          break;
      }
      if (token.empty()) token = "0";
      tokens.push_back(token);
      input += token;
      input += t == 5 ? (random() % 2 ? "\n" : " junk\n") : separators[random() % 7];
    }
    input += "next\n";

    six expected = {0, 0, 0, 0, 0, 0};
    int expected_status = 0;
    for (std::size_t t = 0; t < 6 && expected_status == 0; ++t) {
      const number_result r = convert_number(tokens[t]);
      if (r.status == number_status::syntax_error) expected_status = messages::syntax_error;
      if (r.status == number_status::conversion_error) expected_status = messages::conversion_error;
      if (r.status == number_status::ok) expected[t] = r.value;
    }

    memory_io io;
    io.files["/mem/ref"] = input;
    six values = {0, 0, 0, 0, 0, 0};
    int status = 0;
    std::string next;
    try {
      streams s(io);
      s.connect_stream(units::reference, "ref");
      read_cell_values(s, units::reference, values);
      next = std::string(s.read_record(units::reference));
    } catch (const run_ended& end) {
      status = end.status;
    }
    ASSERT_EQ(status, expected_status) << input;
    for (std::size_t t = 0; t < 6; ++t)
      ASSERT_EQ(std::bit_cast<std::uint32_t>(values[t]), std::bit_cast<std::uint32_t>(expected[t]))
          << input;
    if (status == 0) {
      ASSERT_EQ(next, "next") << input;
    }
  }
}

}  // namespace
}  // namespace ref2zem

namespace ref2zem {
namespace {

// Cell lists as the files hold them (plain numbers, one blank apart, over one or two lines)
// and, mixed in, every other item and separator of the free form, so that the quick scan
// both takes lists whole and hands over to the general walk at every kind of position.
class cell_list_source {
 public:
  explicit cell_list_source(unsigned seed) : random_(seed) {}

  std::string next() {
    const bool plain_only = random_() % 3 == 0;
    std::string list;
    const int items = 1 + static_cast<int>(random_() % (random_() % 8 == 0 ? 9 : 6));
    const int line_break = static_cast<int>(random_() % 7);
    if (random_() % 16 == 0) list += random_() % 2 ? "\n" : "  ";
    for (int i = 0; i < items; ++i) {
      list += plain_only || random_() % 4 != 0 ? plain_number() : other_item();
      if (i + 1 < items) {
        list += i + 1 == line_break ? "\n" : plain_only || random_() % 4 != 0 ? " " : separator();
      }
    }
    switch (random_() % 8) {
      case 0:
        break;  // the file ends right after the list
      case 1:
        list += "\n";
        break;
      case 2:
        list += " " + plain_number() + " junk\nnext\n";
        break;
      default:
        list += "\nnext\n";
        break;
    }
    return list;
  }

 private:
  std::string digits(std::size_t n) {
    std::string d;
    for (std::size_t i = 0; i < n; ++i)
      d += static_cast<char>('0' + random_() % 10);
    return d;
  }

  // 1 to 12 digits with and without a point, the point anywhere.
  std::string plain_number() {
    const std::size_t n = 1 + random_() % (random_() % 4 == 0 ? 12 : 7);
    std::string d = digits(n);
    if (random_() % 5 != 0) d.insert(random_() % (n + 1), 1, '.');
    return d;
  }

  std::string other_item() {
    switch (random_() % 14) {
      case 0:
        return "+-"[random_() % 2] + plain_number();
      case 1:
        return plain_number() + "eEdDqQ+-"[random_() % 8] + digits(random_() % 3);
      case 2:
        return std::to_string(random_() % 4) + "*" + (random_() % 2 ? plain_number() : "");
      case 3:
        return random_() % 2 ? "T" : ".f";
      case 4:
        return "'x'";
      case 5:
        return "(" + plain_number() + "," + plain_number() + ")";
      case 6:
        return ".";
      case 7:
        return "/";
      case 8:
        return plain_number() + "/";
      case 9:
        return plain_number() + ",";
      case 10: {  // a character no item may hold, inside or right after a number
        const char odd[] = {'\0', '\x80', '\xff', 'O', '*', ')', '\f', '\x1e', ':'};
        std::string d = plain_number();
        d.insert(random_() % (d.size() + 1), 1, odd[random_() % sizeof odd]);
        return d;
      }
      case 11:
        return plain_number() + "1E39";
      case 12:
        return ",";
      default:
        return digits(8 + random_() % 12);
    }
  }

  std::string separator() {
    const char* const separators[] = {"  ", "\t", ",", " , ", "\n", "\n\n", " \n ", "\r\n", ",\n"};
    return separators[random_() % 9];
  }

  std::mt19937 random_;
};

// The quick scan of the common line shape gives every item the same bits, ends the run with
// the same report, and leaves the file at the same record as the general walk.
TEST(ReadCellValuesFastPath, AgreesWithTheGeneralWalk) {
  cell_list_source lists(31u);
  int taken_whole = 0;
  for (int k = 0; k < 12000; ++k) {
    const std::string input = lists.next();
    const int status = testing_cells::expect_same_cell_read(input);
    if (::testing::Test::HasFailure()) return;
    if (status == 0) ++taken_whole;
  }
  // The lists must exercise the successful reads, not only the failures.
  EXPECT_GT(taken_whole, 2000);
}

}  // namespace
}  // namespace ref2zem

namespace ref2zem {
namespace {

// Cells of every kind, the right-angled, hexagonal and monoclinic ones that take the
// shortcuts most of all, with edges and angles that break them: the same volume bits and the
// same fault as the step-by-step computation.
TEST(CellVolumeFastPath, AgreesWithTheStepByStepComputation) {
  std::mt19937 random(37u);
  const float special_angles[] = {90.0f,
                                  120.0f,
                                  60.0f,
                                  0.0f,
                                  180.0f,
                                  -90.0f,
                                  270.0f,
                                  std::nextafter(90.0f, 0.0f),
                                  std::nextafter(90.0f, 180.0f),
                                  std::nextafter(120.0f, 0.0f),
                                  std::numeric_limits<float>::quiet_NaN(),
                                  infinity,
                                  -infinity};
  auto any_float = [&] { return std::bit_cast<float>(static_cast<std::uint32_t>(random())); };
  auto angle = [&] {
    switch (random() % 4) {
      case 0:
      case 1:
        return special_angles[random() % std::size(special_angles)];
      case 2:
        return std::uniform_real_distribution<float>(0.0f, 180.0f)(random);
      default:
        return random() % 8 == 0 ? any_float()
                                 : static_cast<float>(random() % 180000) / 1000.0f;  // 3 decimals
    }
  };
  auto length = [&] {
    switch (random() % 6) {
      case 0:
        return any_float();
      case 1:
        return special_angles[random() % std::size(special_angles)];  // zero, NaN, infinities
      default:
        return std::uniform_real_distribution<float>(0.5f, 60.0f)(random);
    }
  };
  int faults = 0;
  for (int k = 0; k < 300000; ++k) {
    cell_parameters cell = {length(), length(), length(), angle(), angle(), angle()};
    switch (k % 5) {  // the shapes with a shortcut, and one angle away from each
      case 0:
        cell[3] = cell[4] = 90.0f;
        if (random() % 2) cell[5] = random() % 2 ? 90.0f : 120.0f;
        break;
      case 1:
        cell[3] = cell[5] = 90.0f;
        break;
      case 2:
        cell[random() % 2 ? 3 : 5] = 90.0f;
        break;
      default:
        break;
    }
    const volume_result quick = compute_cell_volume(cell);
    const volume_result general = compute_cell_volume_general(cell);
    ASSERT_EQ(quick.fault, general.fault) << cell[0] << " " << cell[1] << " " << cell[2] << " "
                                          << cell[3] << " " << cell[4] << " " << cell[5];
    if (general.fault != cell_fault::none) ++faults;
    if (general.fault == cell_fault::sqrt_domain) continue;  // no volume to compare
    // Which NaN a product of two NaNs gives depends on the operand order the compiler picks;
    // the table shows every NaN alike.
    if (std::isnan(general.volume)) {
      ASSERT_TRUE(std::isnan(quick.volume));
      continue;
    }
    ASSERT_EQ(std::bit_cast<std::uint32_t>(quick.volume),
              std::bit_cast<std::uint32_t>(general.volume))
        << cell[0] << " " << cell[1] << " " << cell[2] << " " << cell[3] << " " << cell[4] << " "
        << cell[5];
  }
  EXPECT_GT(faults, 1000);
  EXPECT_LT(faults, 250000);
}

}  // namespace
}  // namespace ref2zem
