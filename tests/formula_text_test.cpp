#include "formula/formula_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "textio/memory_io.h"
#include "textio/streams.h"

namespace ref2zem {
namespace {

// Remembers every write, in order, with the descriptor it went to.
class recording_io : public memory_io {
 public:
  recording_io() { terminal = true; }  // console output arrives at once
  long write(int fd, const char* data, std::size_t size) override {
    writes.emplace_back(fd, std::string(data, size));
    return memory_io::write(fd, data, size);
  }
  std::vector<std::pair<int, std::string>> writes;
};

struct parsed {
  std::vector<fixed_text<8>> symbols;
  std::vector<float> counts;
};

parsed elements(std::initializer_list<std::pair<const char*, float>> list) {
  parsed p;
  for (auto [symbol, count] : list) {
    p.symbols.emplace_back(symbol);
    p.counts.push_back(count);
  }
  return p;
}

class RenderFormula : public testing::Test {
 protected:
  RenderFormula() : s(io) {
    s.connect_stream(units::error_log, "log");
    formula_text.assign("left over from the last entry");
  }

  // Renders, then squeezes; returns the squeezed text at its length.
  std::string render(int& status, const parsed& p) {
    render_formula(s, status, p.symbols, p.counts, formula_text);
    rendered = std::string(formula_text.view());
    const int length = squeeze_blanks(formula_text);
    return std::string(formula_text.view().substr(0, static_cast<std::size_t>(length)));
  }

  std::string log() {
    s.disconnect_stream(units::error_log);
    return io.files["/mem/log"];
  }

  recording_io io;
  streams s;
  fixed_text<255> formula_text;
  std::string rendered;
};

TEST_F(RenderFormula, CalciumPhosphate) {
  int status = 3;
  EXPECT_EQ(render(status, elements({{"O", 8}, {"P", 2}, {"Ca", 3}})), "- O 8.00 P 2.00 Ca 3.00 -");
  EXPECT_EQ(status, 3);
  EXPECT_EQ(rendered, "- O    8.00 P    2.00 Ca   3.00  -" + std::string(255 - 34, ' '));
  const std::string echo = " Chemical formula::\r\nO    8.00 P    2.00 Ca   3.00\r\n";
  EXPECT_EQ(io.standard_output, echo);
  EXPECT_EQ(log(), echo);
}

struct formula_case {
  const char* name;
  parsed input;
  const char* echo_pairs;
  const char* squeezed;
};

class RenderFormulaCases : public RenderFormula,
                           public testing::WithParamInterface<formula_case> {};

TEST_P(RenderFormulaCases, EchoesAndRenders) {
  const formula_case& c = GetParam();
  int status = static_cast<int>(c.input.symbols.size());
  EXPECT_EQ(render(status, c.input), c.squeezed);
  const std::string echo = std::string(" Chemical formula::\r\n") + c.echo_pairs + "\r\n";
  EXPECT_EQ(io.standard_output, echo);
  EXPECT_EQ(log(), echo);
}

const float infinity = std::numeric_limits<float>::infinity();
const float not_a_number = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderFormulaCases,
    testing::Values(
        formula_case{"Glucose", elements({{"C", 6}, {"H", 12}, {"O", 6}}),
                     "C    6.00 H   12.00 O    6.00", "- C 6.00 H 12.00 O 6.00 -"},
        formula_case{"Water", elements({{"H", 2}, {"O", 1}}), "H    2.00 O    1.00",
                     "- H 2.00 O 1.00 -"},
        formula_case{"Olivine", elements({{"O", 4}, {"Fe", 1.5f}, {"Mg", 0.5f}, {"Si", 1}}),
                     "O    4.00 Fe   1.50 Mg   0.50 Si   1.00",
                     "- O 4.00 Fe 1.50 Mg 0.50 Si 1.00 -"},
        formula_case{"CountTooWide", elements({{"C", 1000}, {"H", 4}}), "C  ****** H    4.00",
                     "- C ****** H 4.00 -"},
        formula_case{"LongSymbolFieldCut", elements({{"Uuq     ", 1}}), "Uu   1.00", "- Uu 1.00 -"},
        formula_case{"InfiniteAndNaNCounts", elements({{"C", infinity}, {"H", not_a_number}}),
                     "C   Infin H   NaN  ", "- C Infin H NaN -"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderFormula, CapsAtTwentyFourElements) {
  for (int total : {24, 30}) {
    parsed p;
    std::string pairs;
    std::string squeezed = "- ";
    for (int k = 0; k < total; ++k) {
      const std::string symbol = {static_cast<char>('A' + k), 'x'};
      p.symbols.emplace_back(symbol);
      p.counts.push_back(static_cast<float>(k + 1));
      if (k >= 24) continue;
      const std::string count = std::to_string(k + 1) + ".00";
      pairs += symbol + std::string(7 - count.size(), ' ') + count + (k < 23 ? " " : "");
      squeezed += symbol + " " + count + " ";
    }
    squeezed += "-";
    io.standard_output.clear();
    int status = total;
    EXPECT_EQ(render(status, p), squeezed);
    EXPECT_EQ(status, 24);
    EXPECT_EQ(trimmed_length(rendered), 244);
    EXPECT_EQ(rendered.substr(236, 8), "24.00  -");  // the last pair, its blank, " -"
    EXPECT_EQ(io.standard_output, " Chemical formula::\r\n" + pairs + "\r\n");
  }
}

TEST_F(RenderFormula, StatusBeyondTheListsRendersOnlyWhatTheyHold) {
  const parsed p = elements({{"H", 2}, {"O", 1}});
  int status = 5;
  EXPECT_EQ(render(status, p), "- H 2.00 O 1.00 -");
  EXPECT_EQ(status, 5);
}

TEST_F(RenderFormula, HintForUnseparatedFieldsGoesToBothStreamsLineByLine) {
  int status = -1;
  EXPECT_EQ(render(status, {}), "  ");
  EXPECT_EQ(status, -1);
  EXPECT_EQ(rendered, std::string(255, ' '));
  const std::string hint =
      " \r\n"
      " :: Blanks must separate element fields,\r\n"
      " :: no blanks between element and index, eg P (C H3)3\r\n";
  EXPECT_EQ(io.standard_output, hint);
  EXPECT_EQ(log(), hint);
  // Stream 6 first, then the log: the log's first record is delivered at once, so the
  // writes show the order up to it.
  ASSERT_GE(io.writes.size(), 3u);
  EXPECT_EQ(io.writes[0], std::make_pair(1, std::string(" \r\n")));
  EXPECT_NE(io.writes[1].first, 1);
  EXPECT_EQ(io.writes[1].second, " \r\n");
  EXPECT_EQ(io.writes[2], std::make_pair(1, std::string(" :: Blanks must separate element "
                                                        "fields,\r\n")));
}

TEST_F(RenderFormula, EchoGoesToTheConsoleBeforeTheLog) {
  int status = 1;
  render(status, elements({{"H", 2}}));
  ASSERT_GE(io.writes.size(), 3u);
  EXPECT_EQ(io.writes[0], std::make_pair(1, std::string(" Chemical formula::\r\n")));
  EXPECT_EQ(io.writes[1], std::make_pair(1, std::string("H    2.00\r\n")));
  EXPECT_NE(io.writes[2].first, 1);
  EXPECT_EQ(io.writes[2].second, " Chemical formula::\r\n");
}

TEST_F(RenderFormula, OtherCodesWriteNothing) {
  for (int code : {0, -2, -3, -4, -5, -6}) {
    formula_text.assign("old text");
    int status = code;
    EXPECT_EQ(render(status, elements({{"Na", 1}})), "  ") << code;
    EXPECT_EQ(status, code);
    EXPECT_EQ(rendered, std::string(255, ' '));
  }
  EXPECT_EQ(io.standard_output, "");
  EXPECT_EQ(log(), "");
}

struct squeeze_case {
  const char* name;
  const char* text;
  const char* squeezed;
};

class SqueezeBlanks : public testing::TestWithParam<squeeze_case> {};

TEST_P(SqueezeBlanks, ShrinksEveryRunToOneBlank) {
  fixed_text<255> text(GetParam().text);
  const int length = squeeze_blanks(text);
  const std::string squeezed = GetParam().squeezed;
  EXPECT_EQ(length, static_cast<int>(squeezed.size()));
  EXPECT_EQ(text.view(), squeezed + std::string(255 - squeezed.size(), ' '));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SqueezeBlanks,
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

TEST(SqueezeBlanks, FullTextStaysInBounds) {
  std::string full(255, 'x');
  for (std::size_t k = 1; k < 253; k += 3)
    full[k] = full[k + 1] = ' ';
  fixed_text<255> text(full);
  const int length = squeeze_blanks(text);
  std::string expected;
  for (std::size_t k = 0; k < 253; ++k)
    if (full[k] != ' ' || full[k + 1] != ' ') expected += full[k];
  expected += full.substr(253);
  EXPECT_EQ(length, static_cast<int>(expected.size()));
  EXPECT_EQ(text.view().substr(0, expected.size()), expected);
}

TEST(WriteMessage, GoesToStreamSixThenTheLog) {
  memory_io io;
  streams s(io);
  io.environment["DUXA6"] = "six";
  s.connect_stream(units::error_log, "log");
  write_message(s, "first");
  write_message(s, std::string(300, 'm'));
  s.disconnect_stream(units::error_log);
  s.disconnect_stream(units::diagnostics);
  const std::string expected = "first\r\n" + std::string(300, 'm') + "\r\n";
  EXPECT_EQ(io.files["/mem/six"], expected);
  EXPECT_EQ(io.files["/mem/log"], expected);
  EXPECT_EQ(io.standard_output, "");
}

}  // namespace
}  // namespace ref2zem
