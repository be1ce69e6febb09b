// The whole conversion in process: a generated file checked line by line against values
// the test computes itself, and the read failures that must not pass for a normal end.
#include "driver/conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "doubles/memory_io.h"
#include "test_support.h"

namespace ref2zem {
namespace {

int run_conversion(io_system& io) {
  return run_with(io, [](streams& s) { run(s); });
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at) + "<no line end>");
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The textbook volume of the cell, in long double and with the exact pi/180, from the
// values as the file holds them. The table's volume is computed in single and double
// precision steps (checked bit for bit on literal cells elsewhere), so it agrees with this
// to within its rounding to two decimals and a few single-precision units.
long double textbook_volume(double a, double b, double c, double alpha, double beta, double gamma) {
  const long double radian = 3.14159265358979323846264338327950288L / 180;
  const long double ca = std::cos(alpha * radian), cb = std::cos(beta * radian),
                    cg = std::cos(gamma * radian);
  return a * b * c * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
}

// The fields of a table line: the texts between its quotes.
std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t at = 1;
  for (;;) {
    const std::size_t end = line.find("\";\"", at);
    if (end == std::string::npos) {
      fields.push_back(line.substr(at, line.size() - 1 - at));
      return fields;
    }
    fields.push_back(line.substr(at, end - at));
    at = end + 3;
  }
}

std::string fixed(float value, int width, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%*.*f", width, decimals, static_cast<double>(value));
  return text;
}

const std::vector<std::string> symbols = {"C",  "H",  "O",  "N", "S",  "P",  "Ca", "Fe", "Si",
                                          "Mg", "Na", "Cl", "K", "Al", "Cu", "B",  "Ba", "Zr",
                                          "Ti", "U",  "W",  "Y", "Yb", "Zn", "Mn", "Co", "Br"};

int order_key(const std::string& symbol) {
  static const std::vector<std::string> priority = {"C", "H", "O", "N", "S", "P"};
  const auto at = std::find(priority.begin(), priority.end(), symbol);
  if (at != priority.end()) return static_cast<int>(at - priority.begin()) - 100;
  std::string upper = symbol;
  for (char& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper.size() == 1) upper += ' ';
  return (upper[0] << 8) | upper[1];
}

TEST(Conversion, AThousandGeneratedEntriesMatchAnIndependentComputation) {
  std::mt19937 random(20261222);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  memory_io io;
  io.standard_input = "entries\n1\n";
  std::string file;
  std::vector<std::string> expected_lines;
  std::vector<long double> expected_volumes;
  for (int entry = 1; entry <= 1000; ++entry) {
    if (pick(0, 3) == 0) file += "\n";
    const std::string title =
        "Generated entry " + std::to_string(entry) + std::string(pick(0, 50), 'x');
    // A formula of a few plain fields and one group with a multiplier.
    std::vector<std::string> chosen = symbols;
    std::shuffle(chosen.begin(), chosen.end(), random);
    chosen.resize(static_cast<std::size_t>(pick(2, 8)));
    std::map<std::string, long> totals;
    std::string formula;
    const std::size_t grouped = static_cast<std::size_t>(pick(0, 2));
    for (std::size_t i = grouped; i < chosen.size(); ++i) {
      const int count = pick(1, 40);
      totals[chosen[i]] += count;
      formula += chosen[i] + (count == 1 && pick(0, 1) ? "" : std::to_string(count)) + " ";
    }
    if (grouped > 0) {
      const int multiplier = pick(2, 6);
      formula += "(";
      for (std::size_t i = 0; i < grouped; ++i) {
        const int count = pick(1, 9);
        totals[chosen[i]] += static_cast<long>(count) * multiplier;
        formula += chosen[i] + std::to_string(count) + (i + 1 < grouped ? " " : "");
      }
      formula += ")" + std::to_string(multiplier);
    }
    char cell_text[128];
    const double a = pick(20000, 300000) / 10000.0, b = pick(20000, 300000) / 10000.0,
                 c = pick(20000, 300000) / 10000.0;
    const double alpha = pick(0, 1) ? 90.0 : pick(80000, 100000) / 1000.0;
    const double beta = pick(0, 1) ? 90.0 : pick(80000, 100000) / 1000.0;
    const double gamma = pick(0, 2) ? 90.0 : pick(80000, 100000) / 1000.0;
    std::snprintf(
        cell_text, sizeof cell_text,
        pick(0, 1) ? "%.4f %.4f %.4f %.3f %.3f %.3f\n" : "%.4f,%.4f,%.4f\n%.3f %.3f %.3f\n", a, b,
        c, alpha, beta, gamma);
    const std::string descriptor = "desc " + std::to_string(entry);
    file += title + "\n" + formula + "\n" + cell_text + descriptor + "\n";

    const float p[6] = {static_cast<float>(a),    static_cast<float>(b),
                        static_cast<float>(c),    static_cast<float>(alpha),
                        static_cast<float>(beta), static_cast<float>(gamma)};
    std::vector<std::pair<std::string, long>> order(totals.begin(), totals.end());
    std::sort(order.begin(), order.end(),
              [](const auto& x, const auto& y) { return order_key(x.first) < order_key(y.first); });
    std::string formula_text = "-";
    for (const auto& [symbol, total] : order) {
      char pair[32];
      std::snprintf(pair, sizeof pair, " %s %.2f", symbol.c_str(), static_cast<double>(total));
      formula_text += pair;
    }
    formula_text += " -";
    char id[16];
    std::snprintf(id, sizeof id, "%7d", entry);
    char count[8];
    std::snprintf(count, sizeof count, " %2d ", static_cast<int>(order.size()));
    std::string line = std::string("\"") + id + "\";\"0\"";
    for (int k = 0; k < 3; ++k)
      line += ";\"" + fixed(p[k], 9, 4) + "\"";
    for (int k = 3; k < 6; ++k)
      line += ";\"" + fixed(p[k], 7, 3) + "\"";
    expected_volumes.push_back(textbook_volume(a, b, c, alpha, beta, gamma));
    line += std::string(";\"(volume)\";\"") + count + "\";\"" + descriptor + "\";\"" +
            formula_text + "\";\"" + title + "\"";
    expected_lines.push_back(line);
  }
  io.files["/mem/entries.ref"] = file;
  ASSERT_EQ(run_conversion(io), 0) << io.standard_error;
  const auto lines = lines_of(io.files["/mem/entries.txt"]);
  ASSERT_EQ(lines.size(), expected_lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string> fields = fields_of(lines[i]);
    ASSERT_EQ(fields.size(), 13u) << lines[i];
    // The volume field: 12 characters, two decimals, near the textbook volume.
    const std::string volume = fields[8];
    ASSERT_EQ(volume.size(), 12u) << lines[i];
    ASSERT_EQ(volume[volume.size() - 3], '.') << lines[i];
    const long double shown = std::strtold(volume.c_str(), nullptr);
    const long double wanted = expected_volumes[i];
    EXPECT_LE(std::fabs(shown - wanted), 0.006L + 1e-5L * wanted)
        << "entry " << i + 1 << ": " << volume << " against " << static_cast<double>(wanted);
    fields[8] = "(volume)";
    std::string rebuilt = "\"" + fields[0];
    for (std::size_t k = 1; k < fields.size(); ++k)
      rebuilt += "\";\"" + fields[k];
    ASSERT_EQ(rebuilt + "\"", expected_lines[i]) << "entry " << i + 1;
  }
  EXPECT_EQ(io.standard_error, "");
}

// What the table line carries of the title and the descriptor: the title's first 2000
// characters and the descriptor's first 32, each without its trailing blanks (only blanks:
// a tab stays), a blank line before the title skipped, and "unknown" for a blank title.
struct text_case {
  const char* name;
  std::string title_lines;  // the lines before the formula, each with its line feed
  std::string descriptor;   // the descriptor line, without its line feed
  std::string title;        // as the table line shows them
  std::string shown_descriptor;
};

std::ostream& operator<<(std::ostream& out, const text_case& c) {
  return out << c.name;
}

class TitleAndDescriptor : public testing::TestWithParam<text_case> {};

TEST_P(TitleAndDescriptor, AreCutAndTrimmedInTheTableLine) {
  const text_case& c = GetParam();
  // Every read size: the title stays whole while the reads after it move the bytes read.
  for (const std::size_t read_size : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 16}) {
    memory_io io;
    io.standard_input = "entries\n1\n";
    // A first entry, so that the texts of the entry under test replace longer ones.
    io.files["/mem/entries.ref"] = std::string(2500, 'F') + "\nC\n1 1 1 90 90 90\n" +
                                   std::string(40, 'G') + "\n" + c.title_lines +
                                   "C\n1 1 1 90 90 90\n" + c.descriptor + "\n";
    io.max_read = read_size;
    ASSERT_EQ(run_conversion(io), 0) << io.standard_error;
    const auto lines = lines_of(io.files["/mem/entries.txt"]);
    ASSERT_EQ(lines.size(), 2u);
    const std::vector<std::string> fields = fields_of(lines[1]);
    ASSERT_EQ(fields.size(), 13u) << lines[1];
    EXPECT_EQ(fields[12], c.title) << "read size " << read_size;
    EXPECT_EQ(fields[10], c.shown_descriptor) << "read size " << read_size;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TitleAndDescriptor,
    testing::Values(
        text_case{"TrailingBlanksDropped", "Quartz   \n", "P 1   ", "Quartz", "P 1"},
        text_case{"InnerAndLeadingBlanksKept", "  a  b  \n", "  x  y ", "  a  b", "  x  y"},
        text_case{"TabIsNotFill", "Tab\t\n", "d\t", "Tab\t", "d\t"},
        text_case{"TitleCutAt2000ThenTrimmed", std::string(1998, 'T') + "  X\n", "d",
                  std::string(1998, 'T'), "d"},
        text_case{"TitleOf2000Kept", std::string(2000, 'T') + "\n", "d", std::string(2000, 'T'),
                  "d"},
        text_case{"DescriptorCutAt32ThenTrimmed", "t\n", std::string(30, 'd') + "  tail", "t",
                  std::string(30, 'd')},
        text_case{"DescriptorLongerThan32", "t\n", std::string(40, 'e'), "t", std::string(32, 'e')},
        text_case{"DescriptorBlank", "t\n", "    ", "t", ""},
        text_case{"DescriptorEmpty", "t\n", "", "t", ""},
        text_case{"BlankLineBeforeTheTitle", "\nAfter\n", "d", "After", "d"},
        text_case{"BlanksOnlyLineBeforeTheTitle", "   \nAfter\n", "d", "After", "d"},
        text_case{"BlankTitleAfterABlankLine", "\n   \n", "d", "unknown", "d"}),
    [](const auto& info) { return std::string(info.param.name); });

// The title is written as read even when the lines after it, in its entry, are longer than
// the bytes one read brings and than the buffer that holds them (which then grows), with
// reads smaller and larger than that buffer.
TEST(Conversion, TitlesComeWholeWhenLongLinesFollowThem) {
  const std::string long_title(3000, 'T');
  const std::string long_descriptor(140000, 'e');
  for (const std::size_t read_size :
       {std::size_t{4096}, std::size_t{1} << 16, std::size_t{1} << 20}) {
    memory_io io;
    io.standard_input = "entries\n1\n";
    io.files["/mem/entries.ref"] =
        "First title\nC\n1 1 1" + std::string(70000, ' ') + " 90 90 90\nd1\n" +   // cells
        "\n" + long_title + "  \nO\n1 1 1 90 90 90\n" + long_descriptor + "\n" +  // descriptor
        "Third\n" + std::string(90000, 'H') + "\n1,1,1,\n90,\n90 90\nd3\n";       // formula line
    io.max_read = read_size;
    ASSERT_EQ(run_conversion(io), 0) << io.standard_error;
    const auto lines = lines_of(io.files["/mem/entries.txt"]);
    ASSERT_EQ(lines.size(), 3u) << "read size " << read_size;
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"First title", "d1"},
        {long_title.substr(0, 2000), long_descriptor.substr(0, 32)},
        {"Third", "d3"}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::vector<std::string> fields = fields_of(lines[i]);
      ASSERT_EQ(fields.size(), 13u) << lines[i];
      EXPECT_EQ(fields[12], expected[i].first) << "entry " << i + 1 << ", read size " << read_size;
      EXPECT_EQ(fields[10], expected[i].second) << "entry " << i + 1 << ", read size " << read_size;
    }
  }
}

TEST(Conversion, AReadErrorAtATitleIsReport39NotANormalEnd) {
  memory_io mem;
  mem.standard_input = "entries\n1\n";
  mem.files["/mem/entries.ref"] = "One\nC H4\n1 1 1 90 90 90\nd\n";
  faulty_io io(mem);
  // Read 1 takes the replies, read 2 the whole file; read 3 looks for the next title.
  io.fail(faulty_io::operation::read, 3, EIO);
  EXPECT_EQ(run_conversion(io), 39);
  EXPECT_EQ(test_support::report_head(mem.standard_error),
            "pelvan: Input/output error\r\n"
            "pelvan: severe (39): error during read, unit 25, file /mem/entries.ref\r\n");
  EXPECT_EQ(lines_of(mem.files["/mem/entries.txt"]).size(), 1u);
}

TEST(Conversion, TheEndOfTheFileAtATitleIsANormalEnd) {
  memory_io io;
  io.standard_input = "t\n1\n";
  io.files["/mem/t.ref"] = "One\nC H4\n1 1 1 90 90 90\nd\n\n";
  EXPECT_EQ(run_conversion(io), 0);
  EXPECT_EQ(io.standard_error, "");
  EXPECT_EQ(io.open_descriptors(), 0u);
}

}  // namespace
}  // namespace ref2zem
