/*
 * Checks render_formula against literal expected text: the echo of symbols and counts sent to the
 * console and the log, and the squeezed text and element count it returns. The fixture builds a
 * stream layer over an in-memory io that also records each write, so tests can compare both the
 * final contents and the order of delivery. Parse results are built by hand, either from table
 * codes and counts or from a bare status. Reading the log disconnects it, so a test renders first
 * and reads the log last. The final test drives write_message directly, without the fixture.
 */
#include "formula/formula_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "doubles/memory_io.h"
#include "formula/element_table.h"
#include "reference/element_reference.h"
#include "reference/formula_reference.h"
#include "textio/streams.h"

namespace ref2zem {
namespace {

// Remembers every write, in order, with the descriptor it went to.
class recording_io : public memory_io {
 public:
  recording_io() { terminal = true; }  // console output arrives at once
  // Keeps a copy of the bytes before passing the call on, so standard_output and files still fill
  // as in the base class.
  long write(int fd, const char* data, std::size_t size) override {
    writes.emplace_back(fd, std::string(data, size));
    return memory_io::write(fd, data, size);
  }
  std::vector<std::pair<int, std::string>> writes;
};

// A parse result naming the elements by their table codes, in the order given.
formula_elements elements(std::initializer_list<std::pair<std::string_view, float>> list) {
  formula_elements f;
  for (auto [code, count] : list) {
    // size() has to follow status here: index and count go into the same slot, and the increment
    // comes last to move on to the next one.
    f.indices[f.size()] = reference::find_element(code);
    f.counts[f.size()] = count;
    ++f.status;
  }
  return f;
}

formula_elements status_only(int status) {
  formula_elements f;
  f.status = status;
  return f;
}

// io is declared before s because s is constructed from it. The log is connected in the
// constructor, so every test starts with both destinations open.
class RenderSqueezedText : public testing::Test {
 protected:
  RenderSqueezedText() : s(io) { s.connect_stream(units::error_log, "log"); }

  // The formula text at its length.
  std::string render(const formula_elements& formula) {
    const squeezed_formula text = render_formula(s, formula);
    element_count = text.element_count;
    return std::string(text.text());
  }

  // Finishes the log before reading its file. Nothing rendered afterwards would reach it, so call
  // this once, after the last render.
  std::string log() {
    s.disconnect_stream(units::error_log);
    return io.files["/mem/log"];
  }

  recording_io io;
  streams s;
  // Starts at a value no test expects, so a count that was never assigned cannot pass.
  int element_count = 99;
};

// Each echo pair is a two-character symbol, a blank and a count six wide, with one blank between
// pairs; squeezing reduces every run of blanks to one.
TEST_F(RenderSqueezedText, CalciumPhosphate) {
  EXPECT_EQ(render(elements({{"O ", 8}, {"P ", 2}, {"CA", 3}})), "- O 8.00 P 2.00 Ca 3.00 -");
  EXPECT_EQ(element_count, 3);
  const std::string echo = " Chemical formula::\r\nO    8.00 P    2.00 Ca   3.00\r\n";
  EXPECT_EQ(io.standard_output, echo);
  EXPECT_EQ(log(), echo);
}

struct formula_case {
  const char* name;
  formula_elements input;
  const char* echo_pairs;
  const char* squeezed;
  friend void PrintTo(const formula_case& c, std::ostream* os) { *os << c.squeezed; }
};

class RenderSqueezedTextCases : public RenderSqueezedText,
                                public testing::WithParamInterface<formula_case> {};

// The returned count equals the input status because every case stays below the cap of 24
// elements.
TEST_P(RenderSqueezedTextCases, EchoesAndRenders) {
  const formula_case& c = GetParam();
  EXPECT_EQ(render(c.input), c.squeezed);
  EXPECT_EQ(element_count, c.input.status);
  const std::string echo = std::string(" Chemical formula::\r\n") + c.echo_pairs + "\r\n";
  EXPECT_EQ(io.standard_output, echo);
  EXPECT_EQ(log(), echo);
}

const float infinity = std::numeric_limits<float>::infinity();
const float not_a_number = std::numeric_limits<float>::quiet_NaN();

// 123.25 exactly fills the six-character field, while 1000.00 needs seven and becomes six
// asterisks. NaN leaves two blanks after it, which the echo keeps even at the end of the line and
// the squeezed text reduces to one.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderSqueezedTextCases,
    testing::Values(
        formula_case{"Glucose", elements({{"C ", 6}, {"H ", 12}, {"O ", 6}}),
                     "C    6.00 H   12.00 O    6.00", "- C 6.00 H 12.00 O 6.00 -"},
        formula_case{"Water", elements({{"H ", 2}, {"O ", 1}}), "H    2.00 O    1.00",
                     "- H 2.00 O 1.00 -"},
        formula_case{"Olivine", elements({{"O ", 4}, {"FE", 1.5f}, {"MG", 0.5f}, {"SI", 1}}),
                     "O    4.00 Fe   1.50 Mg   0.50 Si   1.00",
                     "- O 4.00 Fe 1.50 Mg 0.50 Si 1.00 -"},
        formula_case{"CountTooWide", elements({{"C ", 1000}, {"H ", 4}}), "C  ****** H    4.00",
                     "- C ****** H 4.00 -"},
        formula_case{"WideCountAfterTwoLetters", elements({{"CL", 123.25f}}), "Cl 123.25",
                     "- Cl 123.25 -"},
        formula_case{"NegativeCount", elements({{"N ", -2.5f}}), "N   -2.50", "- N -2.50 -"},
        formula_case{"InfiniteAndNaNCounts", elements({{"C ", infinity}, {"H ", not_a_number}}),
                     "C   Infin H   NaN  ", "- C Infin H NaN -"},
        formula_case{"NaNLast", elements({{"H ", not_a_number}}), "H   NaN  ", "- H NaN -"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderSqueezedText, CapsAtTwentyFourElements) {
  for (int total : {24, 25, 30}) {
    formula_elements f;
    f.status = total;
    std::string pairs;
    std::string squeezed = "- ";
    for (int k = 0; k < total; ++k) {
      const int index = 30 + k;  // EU, F, FE, ...
      f.indices[static_cast<std::size_t>(k)] = index;
      f.counts[static_cast<std::size_t>(k)] = static_cast<float>(k + 1);
      // Slots past the 24th are still filled in the input but add nothing to the expected text, so
      // a rendering that ran past the cap would differ.
      if (k >= 24) continue;
      const std::string symbol(reference::display_symbol(index).view().substr(0, 2));
      const std::string count = std::to_string(k + 1) + ".00";
      // Pads the count to seven characters, the separating blank included: 1.00 gets three blanks
      // and 10.00 gets two. The 24th pair has no blank after it.
      pairs += symbol + std::string(7 - count.size(), ' ') + count + (k < 23 ? " " : "");
      squeezed += std::string(reference::display_symbol(index).trimmed()) + " " + count + " ";
    }
    squeezed += "-";
    // The three totals share one io, so the echo of the previous total has to be dropped.
    io.standard_output.clear();
    EXPECT_EQ(render(f), squeezed);
    EXPECT_EQ(element_count, 24);
    EXPECT_EQ(io.standard_output, " Chemical formula::\r\n" + pairs + "\r\n");
  }
}

TEST_F(RenderSqueezedText, HintForUnseparatedFieldsGoesToBothStreamsLineByLine) {
  EXPECT_EQ(render(status_only(-1)), "  ");
  EXPECT_EQ(element_count, -1);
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
  // The log's descriptor number is not fixed by the test; it just must not be the console's.
  // Finding the log's write between two console writes shows that each hint line goes to both
  // streams before the next begins.
  EXPECT_NE(io.writes[1].first, 1);
  EXPECT_EQ(io.writes[1].second, " \r\n");
  EXPECT_EQ(io.writes[2], std::make_pair(1, std::string(" :: Blanks must separate element "
                                                        "fields,\r\n")));
}

// Unlike the hint, the echo delivers both of its records to the console before the log gets its
// first.
TEST_F(RenderSqueezedText, EchoGoesToTheConsoleBeforeTheLog) {
  render(elements({{"H ", 2}}));
  ASSERT_GE(io.writes.size(), 3u);
  EXPECT_EQ(io.writes[0], std::make_pair(1, std::string(" Chemical formula::\r\n")));
  EXPECT_EQ(io.writes[1], std::make_pair(1, std::string("H    2.00\r\n")));
  EXPECT_NE(io.writes[2].first, 1);
  EXPECT_EQ(io.writes[2].second, " Chemical formula::\r\n");
}

TEST_F(RenderSqueezedText, OtherCodesWriteNothing) {
  for (int code : {0, -2, -3, -4, -5, -6}) {
    EXPECT_EQ(render(status_only(code)), "  ") << code;
    EXPECT_EQ(element_count, code);
  }
  // Output accumulates over the loop, so one check at the end covers all six codes.
  EXPECT_EQ(io.standard_output, "");
  EXPECT_EQ(log(), "");
}

TEST(WriteMessage, GoesToStreamSixThenTheLog) {
  memory_io io;
  streams s(io);
  // Sends stream 6 to the file six instead of the console, which is why standard_output stays
  // empty below.
  io.environment["DUXA6"] = "six";
  s.connect_stream(units::error_log, "log");
  write_message(s, "first");
  // A long message must arrive as one record, neither cut nor split.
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
