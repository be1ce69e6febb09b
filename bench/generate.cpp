// Writes large reference files for the benchmark, in one of two kinds.
//
//   generate <entries> [seed] > file.ref
//     Synthetic entries with a realistic mix: optional blank lines, titles of 20 to 200
//     characters, formulas of 2 to 12 elements with groups and decimal counts, a few
//     rejected formulas, and cells on one or two lines.
//
//   generate --from <file.ref> <entries> [seed] > file.ref
//     Real-shaped entries: the entries of the given file (runs of non-blank lines between
//     blank lines), written byte for byte in rounds, each round all of them in a fresh
//     shuffled order, the last round cut short; one blank line after every entry.
//
// The same arguments always give the same bytes.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// Writes out and empties it when it holds more than a block's worth; false on a write error.
bool drain(std::string& out, bool force) {
  if (!force && out.size() < (1 << 20) - 1024) return true;
  const bool written = std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
  out.clear();
  return written;
}

int write_synthetic(long entries, random_bits r) {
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
    if (!drain(out, false)) return 1;
  }
  return drain(out, true) && std::fflush(stdout) == 0 ? 0 : 1;
}

// A line that holds nothing but blanks (and a CR before its LF) separates entries.
bool is_blank(std::string_view line) {
  for (const char c : line)
    if (c != ' ' && c != '\r' && c != '\n') return false;
  return true;
}

// The entries of a reference file: each run of non-blank lines, with its line ends.
// False, after a message, when the file cannot be read.
bool read_entries(const char* path, std::vector<std::string>& entries) {
  std::FILE* in = std::fopen(path, "rb");
  if (in == nullptr) {
    std::fprintf(stderr, "generate: cannot open %s: %s\n", path, std::strerror(errno));
    return false;
  }
  std::string text;
  char block[1 << 16];
  std::size_t n;
  while ((n = std::fread(block, 1, sizeof block, in)) > 0)
    text.append(block, n);
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) {
    std::fprintf(stderr, "generate: cannot read %s\n", path);
    return false;
  }
  std::string entry;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string_view line(text.data() + start, end - start);
    if (is_blank(line)) {
      if (!entry.empty()) entries.push_back(std::move(entry));
      entry.clear();
    } else {
      entry += line;
      if (line.back() != '\n') entry += '\n';  // a last line without its LF
    }
    start = end;
  }
  if (!entry.empty()) entries.push_back(std::move(entry));
  return true;
}

int write_reshuffled(const char* path, long entries, random_bits r) {
  std::vector<std::string> source;
  if (!read_entries(path, source)) return 2;
  if (source.empty()) {
    std::fprintf(stderr, "generate: no entries in %s\n", path);
    return 2;
  }
  std::vector<std::size_t> order(source.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::string out;
  out.reserve(1 << 20);
  for (long e = 0; e < entries; ++e) {
    const std::size_t place = static_cast<std::size_t>(e) % order.size();
    if (place == 0) {
      // A new round: the previous order shuffled (Fisher-Yates).
      for (std::size_t i = order.size() - 1; i > 0; --i)
        std::swap(order[i], order[static_cast<std::size_t>(r.below(static_cast<int>(i) + 1))]);
    }
    out += source[order[place]];
    out += '\n';
    if (!drain(out, false)) return 1;
  }
  return drain(out, true) && std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool from = argc > 1 && std::string_view(argv[1]) == "--from";
  const int first = from ? 3 : 1;  // the place of <entries>
  if (argc < first + 1 || argc > first + 2) {
    std::fprintf(stderr,
                 "usage: generate <entries> [seed]\n"
                 "       generate --from <file.ref> <entries> [seed]\n");
    return 2;
  }
  const long entries = std::atol(argv[first]);
  const random_bits r{argc > first + 1 ? std::strtoull(argv[first + 1], nullptr, 10) | 1
                                       : 0x9E3779B97F4A7C15u};
  return from ? write_reshuffled(argv[2], entries, r) : write_synthetic(entries, r);
}
