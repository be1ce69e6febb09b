// Feeds up to 80 bytes as a formula line to parse_formula and checks what it hands back:
// the status range and the element list's order; that the reference's in-place parse gives
// the same result and leaves the line left-justified and compacted; and that a second
// reading of that line, or of the line in upper case, gives the same result again. Each
// input is checked as it is and with its bytes mapped onto the notation's characters.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "formula/element_table.h"
#include "formula/formula_parser.h"
#include "reference/element_reference.h"
#include "reference/formula_reference.h"

namespace {

using namespace ref2zem;

void check(bool condition) {
  if (!condition) std::abort();
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Priority elements rank 0..5, the others after them by table index.
int rank(int index) {
  for (std::size_t i = 0; i < priority_elements.size(); ++i)
    if (priority_elements[i] == index) return static_cast<int>(i);
  return 6 + index;
}

void check_compacted(const fixed_text<80>& line, std::string_view input) {
  const std::string_view text = line.view();
  check(text[0] != blank || line.is_blank());
  bool tail = false;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == blank && text[i + 1] == blank) tail = true;
    if (tail) check(text[i + 1] == blank);
    if (text[i] == blank) check(!reference::is_digit_or_point(text[i + 1]));
  }
  // Only blanks are dropped, and every other character keeps its place in the sequence.
  std::size_t j = 0;
  for (char c : input) {
    if (c == blank) continue;
    while (j < text.size() && text[j] == blank)
      ++j;
    check(j < text.size() && text[j] == c);
    ++j;
  }
  while (j < text.size())
    check(text[j++] == blank);
}

void check_elements(const formula_elements& f) {
  check(f.status >= -6 && f.status <= max_formula_elements);
  int previous_rank = -1;
  for (std::size_t i = 0; i < f.size(); ++i) {
    check(f.indices[i] >= 1 && f.indices[i] <= element_count);
    check(rank(f.indices[i]) > previous_rank);
    previous_rank = rank(f.indices[i]);
  }
}

bool same_result(const formula_elements& a, const formula_elements& b) {
  if (a.status != b.status) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a.indices[i] != b.indices[i]) return false;
    if (std::memcmp(&a.counts[i], &b.counts[i], sizeof(float)) != 0) return false;
  }
  return true;
}

void check_line(std::string_view input) {
  const fixed_text<80> line(input);
  const formula_elements first = parse_formula(line);
  check_elements(first);

  fixed_text<80> compacted(input);
  const reference::symbol_text untouched("~~~~~~~~");
  std::array<reference::symbol_text, max_formula_elements> symbols;
  symbols.fill(untouched);
  std::array<float, max_formula_elements> counts;
  counts.fill(-1.0f);
  int status = 99;
  reference::parse_formula_in_place(compacted, symbols, counts, status);
  check_compacted(compacted, input);
  check(status == first.status);
  for (std::size_t i = 0; i < max_formula_elements; ++i) {
    if (i < first.size()) {
      check(symbols[i] == reference::display_symbol(first.indices[i]));
      check(std::memcmp(&counts[i], &first.counts[i], sizeof(float)) == 0);
    } else {
      check(symbols[i] == untouched);
    }
  }

  check(same_result(first, parse_formula(compacted)));

  fixed_text<80> upper_case(input);
  for (std::size_t i = 0; i < upper_case.capacity; ++i)
    upper_case[i] = upper(upper_case[i]);
  check(same_result(first, parse_formula(upper_case)));
}

// Each byte as a character of the notation, so that most inputs are near formulas: symbols,
// counts with and without points, groups and blanks, and now and then a stray character.
constexpr char notation[] = "CHOcaFeZrlUK0123456789.....((((())))))         #";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t n = size < 80 ? size : 80;
  check_line({reinterpret_cast<const char*>(data), n});
  char near_formula[80];
  for (std::size_t i = 0; i < n; ++i)
    near_formula[i] = notation[data[i] % (sizeof notation - 1)];
  check_line({near_formula, n});
  return 0;
}
