// The element echo and the formula text as the hot loop renders them, against the walk of
// their layouts by edited_write and the squeeze as stated position by position.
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


}  // namespace
}  // namespace ref2zem
