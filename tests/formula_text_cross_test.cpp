// The element echo and the formula text as the entry loop renders them in one pass, against
// the reference: the walk of their layouts by edited_write, then the squeeze position by
// position.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "cross_checks.h"
#include "doubles/memory_io.h"
#include "formula/element_table.h"
#include "formula/formula_text.h"
#include "reference/element_reference.h"
#include "reference/formula_reference.h"
#include "textio/streams.h"

namespace ref2zem {
namespace {

using namespace cross_checks;

// A parse result of any status the parser gives: distinct random elements in random order
// and counts that exercise the 6.2 field, the slots beyond the status set too.
template <class Random>
formula_elements random_result(Random& random, real_source& reals) {
  formula_elements f;
  std::vector<int> all(element_count);
  for (int i = 0; i < element_count; ++i)
    all[static_cast<std::size_t>(i)] = i + 1;
  std::shuffle(all.begin(), all.end(), random);
  for (std::size_t i = 0; i < f.indices.size(); ++i) {
    f.indices[i] = all[i];
    f.counts[i] = reals.next(6, 2);
  }
  f.status = static_cast<int>(random() % 37) - 6;  // -6 to 30
  return f;
}

// What the reference renders for a parse result: echo, log, element count and text.
struct rendering {
  std::string console;
  std::string log;
  int element_count = 0;
  std::string text;
  bool operator==(const rendering&) const = default;
};

void render_reference(streams& s, const formula_elements& f, rendering& r) {
  std::vector<reference::symbol_text> symbols;
  for (int index : f.indices)
    symbols.push_back(reference::display_symbol(index));
  fixed_text<255> text("left over");
  r.element_count = f.status;
  reference::render_formula(s, r.element_count, symbols, f.counts, text);
  const int length = reference::squeeze_blanks(text);
  r.text = std::string(text.view().substr(0, static_cast<std::size_t>(length)));
}

void render_one_pass(streams& s, const formula_elements& f, rendering& r) {
  const squeezed_formula text = render_formula(s, f);
  r.element_count = text.element_count;
  r.text = std::string(text.text());
}

template <class Render>
rendering rendered(const formula_elements& f, Render render) {
  memory_io io;
  io.terminal = true;
  streams s(io);
  s.connect_stream(units::error_log, "log");
  rendering r;
  render(s, f, r);
  s.disconnect_stream(units::error_log);
  r.console = io.standard_output;
  r.log = io.files["/mem/log"];
  return r;
}

// The same echo, element count and text, the hint lines and blank texts included.
TEST(RenderSqueezedTextCross, AgreesWithRenderingThenSqueezing) {
  std::mt19937 random(23u);
  real_source reals(24u);
  for (int k = 0; k < 5000; ++k) {
    const formula_elements f = random_result(random, reals);
    ASSERT_EQ(rendered(f, render_one_pass), rendered(f, render_reference)) << k;
  }
}

// The same with buffered output: many entries through one stream layer, so that the echo's
// joined records join the pending output and meet the block's flushes.
TEST(RenderSqueezedTextCross, BufferedEchoAgreesWithRenderingThenSqueezing) {
  std::mt19937 random(25u);
  real_source reals(26u);
  std::vector<formula_elements> results;
  for (int k = 0; k < 3000; ++k)
    results.push_back(random_result(random, reals));
  auto run = [&](auto render) {
    memory_io io;
    std::vector<std::tuple<int, std::string>> texts;
    try {
      streams s(io, 1 << 16);  // small blocks: the echo meets many flushes
      s.connect_stream(units::error_log, "log");
      for (const formula_elements& f : results) {
        rendering r;
        render(s, f, r);
        texts.emplace_back(r.element_count, r.text);
      }
      s.stop_run();
    } catch (const run_ended& end) {
      EXPECT_EQ(end.status, 0);
    }
    return std::tuple(io.standard_output, io.files["/mem/log"], texts);
  };
  const auto expected = run(render_reference);
  const auto one_pass = run(render_one_pass);
  ASSERT_EQ(std::get<0>(one_pass), std::get<0>(expected));
  ASSERT_EQ(std::get<1>(one_pass), std::get<1>(expected));
  ASSERT_EQ(std::get<2>(one_pass), std::get<2>(expected));
}

}  // namespace
}  // namespace ref2zem
