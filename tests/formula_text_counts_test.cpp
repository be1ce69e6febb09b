// The counts of the one-pass rendering (render_formula) at the edges of its
// table-driven way: exact halves, the carries that add an integer digit, the largest count
// it edits and the first it leaves to the field editor, signs, counts with more than two
// decimals, and symbols of one and two letters. Each case states the pair and the squeezed
// pair it must give, and the neighbouring floats are checked against the reference's
// rendering then squeezing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "doubles/memory_io.h"
#include "formula/element_table.h"
#include "formula/formula_text.h"
#include "reference/element_reference.h"
#include "reference/formula_reference.h"
#include "textio/streams.h"

namespace ref2zem {
namespace {

struct rendered_entry {
  std::string console;
  std::string log;
  std::string text;
  int status = 0;
  bool operator==(const rendered_entry&) const = default;
};

// One entry through a fresh stream layer, either by the one-pass rendering or by the
// reference's rendering then squeezing. indices are table indices, as the parser gives them.
rendered_entry render_entry(bool one_pass, const std::vector<int>& indices,
                            const std::vector<float>& counts) {
  memory_io io;
  io.terminal = true;
  streams s(io);
  s.connect_stream(units::error_log, "log");
  rendered_entry r;
  if (one_pass) {
    formula_elements formula;
    formula.status = static_cast<int>(indices.size());
    std::copy(indices.begin(), indices.end(), formula.indices.begin());
    std::copy(counts.begin(), counts.end(), formula.counts.begin());
    const squeezed_formula text = render_formula(s, formula);
    r.status = text.element_count;
    r.text = std::string(text.text());
  } else {
    std::vector<reference::symbol_text> symbols;
    for (int index : indices)
      symbols.push_back(reference::display_symbol(index));
    r.status = static_cast<int>(indices.size());
    fixed_text<255> text("left over from the last entry");
    reference::render_formula(s, r.status, symbols, counts, text);
    const int length = reference::squeeze_blanks(text);
    r.text = std::string(text.view().substr(0, static_cast<std::size_t>(length)));
  }
  s.disconnect_stream(units::error_log);
  r.console = io.standard_output;
  r.log = io.files["/mem/log"];
  return r;
}

struct count_case {
  const char* name;
  const char* code;  // the element's table code
  float count;
  const char* pair;      // the pair in the echo line, without its closing blank
  const char* squeezed;  // the squeezed formula text
  friend void PrintTo(const count_case& c, std::ostream* os) { *os << c.code << ' ' << c.count; }
};

class OnePassCounts : public testing::TestWithParam<count_case> {};

TEST_P(OnePassCounts, EditsThePairAndItsSqueezedForm) {
  const count_case& c = GetParam();
  // The case between two ordinary pairs, so that the blanks on both sides count.
  const std::vector<int> symbols = {reference::find_element("O "), reference::find_element(c.code),
                                    reference::find_element("CA")};
  const std::vector<float> counts = {8.0f, c.count, 3.0f};
  const rendered_entry r = render_entry(true, symbols, counts);
  const std::string echo =
      std::string(" Chemical formula::\r\nO    8.00 ") + c.pair + " Ca   3.00\r\n";
  EXPECT_EQ(r.console, echo);
  EXPECT_EQ(r.log, echo);
  const std::string squeezed = std::string("- O 8.00 ") + c.squeezed + " Ca 3.00 -";
  EXPECT_EQ(r.text, squeezed);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r, render_entry(false, symbols, counts));

  // The floats around the case's count, rendered the general way.
  std::vector<float> around = counts;
  for (float direction :
       {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
    around[1] = c.count;
    for (int k = 0; k < 40; ++k) {
      around[1] = std::nextafter(around[1], direction);
      ASSERT_EQ(render_entry(true, symbols, around), render_entry(false, symbols, around))
          << around[1];
    }
  }
}

const float infinity = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Edges, OnePassCounts,
    testing::Values(
        count_case{"Zero", "C ", 0.0f, "C    0.00", "C 0.00"},
        count_case{"NegativeZeroShowsNoSign", "C ", -0.0f, "C    0.00", "C 0.00"},
        count_case{"NegativeRoundingToZeroShowsNoSign", "C ", -0.004f, "C    0.00", "C 0.00"},
        count_case{"NegativeHalfHundredthBelowIsZero", "C ", -0.005f, "C    0.00", "C 0.00"},
        count_case{"NegativeShowsItsSign", "C ", -0.006f, "C   -0.01", "C -0.01"},
        count_case{"NegativeWhole", "H ", -12.0f, "H  -12.00", "H -12.00"},
        count_case{"HalfGoesToEvenDown", "N ", 0.125f, "N    0.12", "N 0.12"},
        count_case{"HalfGoesToEvenUp", "N ", 0.375f, "N    0.38", "N 0.38"},
        count_case{"HalfAtTwoIntegerDigits", "N ", 10.625f, "N   10.62", "N 10.62"},
        count_case{"HalfAtThreeIntegerDigits", "N ", 998.875f, "N  998.88", "N 998.88"},
        count_case{"MoreDecimalsRoundDown", "P ", 3.14159f, "P    3.14", "P 3.14"},
        count_case{"MoreDecimalsRoundUp", "P ", 2.71828f, "P    2.72", "P 2.72"},
        count_case{"CarryToTwoDigits", "S ", 9.996f, "S   10.00", "S 10.00"},
        count_case{"BelowTheCarryToTwoDigits", "S ", 9.994f, "S    9.99", "S 9.99"},
        count_case{"CarryToThreeDigits", "S ", 99.996f, "S  100.00", "S 100.00"},
        count_case{"WholeBelowTen", "FE", 7.0f, "Fe   7.00", "Fe 7.00"},
        count_case{"WholeBelowAHundred", "FE", 17.0f, "Fe  17.00", "Fe 17.00"},
        count_case{"WholeBelowAThousand", "FE", 999.0f, "Fe 999.00", "Fe 999.00"},
        // The float nearest 999.995 lies below it.
        count_case{"LargestEdited", "K ", 999.995f, "K  999.99", "K 999.99"},
        count_case{"JustAboveTheLastEdited", "K ", 999.99506f, "K  ******", "K ******"},
        count_case{"AThousandIsTooWide", "K ", 1000.0f, "K  ******", "K ******"},
        count_case{"LargeIsTooWide", "K ", 123456.0f, "K  ******", "K ******"},
        count_case{"SmallestSubnormal", "U ", std::numeric_limits<float>::denorm_min(), "U    0.00",
                   "U 0.00"},
        count_case{"Infinity", "U ", infinity, "U   Infin", "U Infin"},
        count_case{"SymbolOfTwoLetters", "CU", 5.0f, "Cu   5.00", "Cu 5.00"},
        count_case{"NotANumber", "CU", std::numeric_limits<float>::quiet_NaN(), "Cu  NaN  ",
                   "Cu NaN"},
        count_case{"NegativeWidest", "B ", -99.99f, "B  -99.99", "B -99.99"},
        count_case{"NegativeTooWide", "B ", -100.0f, "B  ******", "B ******"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every hundredth from 0 to 999.99 and the floats beside each, 24 to an entry, rendered in
// one pass and the general way: the whole range of the table-driven way, every carry and
// every lead of blanks.
TEST(OnePassCounts, EveryHundredthAgreesWithTheGeneralWay) {
  const char* const codes[] = {"C ", "H ", "CA", "U ", "XE", "N "};
  std::vector<int> symbols;
  for (std::size_t i = 0; i < 24; ++i)
    symbols.push_back(reference::find_element(codes[i % std::size(codes)]));
  std::vector<float> counts;
  auto check = [&] {
    ASSERT_EQ(render_entry(true, symbols, counts), render_entry(false, symbols, counts))
        << counts.front() << " to " << counts.back();
    counts.clear();
  };
  for (int q = 0; q < 100001; ++q) {
    const float count = static_cast<float>(q) / 100.0f;
    counts.push_back(count);
    counts.push_back(std::nextafter(count, infinity));
    counts.push_back(std::nextafter(count, -infinity));
    // Halfway to the next hundredth, where the float allows it.
    counts.push_back((static_cast<float>(q) + 0.5f) / 100.0f);
    if (counts.size() == symbols.size()) check();
  }
  if (!counts.empty()) {
    symbols.resize(counts.size());
    check();
  }
}

}  // namespace
}  // namespace ref2zem
