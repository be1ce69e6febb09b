// Writes a large reference file with a realistic mix of entries: optional blank lines,
// titles of 20 to 200 characters, formulas of 2 to 12 elements with groups and decimal
// counts, a few rejected formulas, and cells on one or two lines.
//
//   generate <entries> [seed] > file.ref
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct random_bits {
  std::uint64_t state;
  std::uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
};

const char* const symbols[] = {"C",  "H",  "O",  "N",  "S",  "P",  "Ca", "Fe", "Si", "Mg",
                               "Na", "Cl", "K",  "Al", "Cu", "B",  "Ba", "Zr", "Ti", "U",
                               "W",  "Y",  "Zn", "Mn", "Co", "Br", "Li", "Sr", "Ni", "Pb"};
const char* const words[] = {"sodium",  "potassium", "calcium",  "iron",      "copper",
                             "sulfate", "phosphate", "oxide",    "hydrate",   "complex",
                             "(II)",    "bis",       "chloride", "silicate",  "monoclinic",
                             "form",    "at",        "100 K",    "polymorph", "synthetic"};
const char* const descriptors[] = {"P 21/c            mP24", "P -1              aP12",
                                   "F m -3 m          cF8",  "P 63/m m c        hP4",
                                   "C 2/c             mC48", "P b c a           oP64",
                                   "R -3 c            hR10", "I 41/a m d        tI12"};

void append_count(std::string& out, random_bits& r) {
  switch (r.below(6)) {
    case 0:
      break;  // a count of 1, written as nothing
    case 1:
      out += std::to_string(r.below(9) + 1) + "." + std::to_string(r.below(10));
      break;
    default:
      out += std::to_string(r.below(24) + 1);
  }
}

void append_formula(std::string& out, random_bits& r) {
  const int roll = r.below(100);
  if (roll == 0) {
    out += "H2O";  // no blanks: the hint
    return;
  }
  if (roll == 1) {
    out += "NaCl";  // three letters in a row: rejected
    return;
  }
  const int elements = 2 + r.below(11);
  const int first = r.below(30);
  const int grouped = elements >= 4 && r.below(3) == 0 ? 2 : 0;
  for (int i = 0; i < elements; ++i) {
    if (i == elements - grouped) out += "(";
    out += symbols[(first + i * 7) % 30];
    append_count(out, r);
    if (i == elements - 1 && grouped) {
      out += ')';
      out += std::to_string(2 + r.below(5));
    }
    if (i + 1 < elements) out += ' ';
  }
}

void append_cell(std::string& out, random_bits& r) {
  char text[160];
  const double a = 3 + r.below(250000) / 10000.0, b = 3 + r.below(250000) / 10000.0,
               c = 3 + r.below(250000) / 10000.0;
  const int system = r.below(4);
  double alpha = 90, beta = 90, gamma = 90;
  if (system == 1) beta = 90 + r.below(30000) / 1000.0;
  if (system == 2) gamma = 120;
  if (system == 3) {
    alpha = 80 + r.below(20000) / 1000.0;
    beta = 80 + r.below(20000) / 1000.0;
    gamma = 80 + r.below(20000) / 1000.0;
  }
  const char* format =
      r.below(3) == 0 ? "%.4f %.4f %.4f\n%.3f %.3f %.3f\n" : "%.4f %.4f %.4f %.3f %.3f %.3f\n";
  std::snprintf(text, sizeof text, format, a, b, c, alpha, beta, gamma);
  out += text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: generate <entries> [seed]\n");
    return 2;
  }
  const long entries = std::atol(argv[1]);
  random_bits r{argc > 2 ? std::strtoull(argv[2], nullptr, 10) | 1 : 0x9E3779B97F4A7C15u};
  std::string out;
  out.reserve(1 << 20);
  for (long e = 0; e < entries; ++e) {
    if (r.below(4) == 0) out += '\n';
    const int title_length = 20 + r.below(181);
    std::string title;
    while (static_cast<int>(title.size()) < title_length) {
      title += words[r.below(20)];
      title += ' ';
    }
    title.resize(static_cast<std::size_t>(title_length));
    if (title.back() == ' ') title.back() = 'x';
    out += title;
    out += '\n';
    append_formula(out, r);
    out += '\n';
    append_cell(out, r);
    out += descriptors[r.below(8)];
    out += '\n';
    if (out.size() > (1 << 20) - 1024) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
