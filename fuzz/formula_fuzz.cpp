// Feeds up to 80 bytes as a formula line to parse_formula and checks what it hands back:
// the status range, the element list's order and symbols, the compacted line, and that a
// second reading of the returned line, or of the line in upper case, gives the same result.
// The entry loop's readers must agree with it: parse_formula_line on every line, and the
// field-at-a-time reader wherever it takes the line, leaving every output alone otherwise.
// Each input is checked as it is and with its bytes mapped onto the notation's characters.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "formula/element_table.h"
#include "formula/formula_parser.h"

namespace {

using namespace ref2zem;

struct reading {
  fixed_text<80> line;
  std::array<symbol_text, max_formula_elements> symbols;
  std::array<float, max_formula_elements> counts;
  int status = 0;
};

const symbol_text untouched("~~~~~~~~");

void read(reading& r) {
  r.symbols.fill(untouched);
  r.counts.fill(-1.0f);
  parse_formula(r.line, r.symbols, r.counts, r.status);
}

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
    if (text[i] == blank) check(!is_digit_or_point(text[i + 1]));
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

void check_elements(const reading& r) {
  check(r.status >= -6 && r.status <= max_formula_elements);
  const int n = r.status > 0 ? r.status : 0;
  int previous_rank = -1;
  for (int i = 0; i < n; ++i) {
    const std::string_view symbol = r.symbols[i].view();
    check(symbol.substr(2) == "      ");
    const char code[2] = {symbol[0], upper(symbol[1])};
    const int index = find_element({code, 2});
    check(index != 0);
    check(display_symbol(index) == r.symbols[i]);
    check(rank(index) > previous_rank);
    previous_rank = rank(index);
  }
  for (int i = n; i < max_formula_elements; ++i)
    check(r.symbols[i] == untouched);
}

bool same_result(const reading& a, const reading& b) {
  if (a.status != b.status) return false;
  for (int i = 0; i < a.status; ++i) {
    if (!(a.symbols[i] == b.symbols[i])) return false;
    if (std::memcmp(&a.counts[i], &b.counts[i], sizeof(float)) != 0) return false;
  }
  return true;
}

void check_line(std::string_view input) {
  reading first;
  first.line.assign(input);
  read(first);
  check_elements(first);
  check_compacted(first.line, input);

  reading again;
  again.line = first.line;
  read(again);
  check(again.line == first.line);
  check(same_result(first, again));

  reading upper_case;
  upper_case.line.assign(input);
  for (std::size_t i = 0; i < upper_case.line.capacity; ++i)
    upper_case.line[i] = upper(upper_case.line[i]);
  read(upper_case);
  check(same_result(first, upper_case));

  reading in_loop;
  in_loop.line.assign(input);
  in_loop.symbols.fill(untouched);
  in_loop.counts.fill(-1.0f);
  parse_formula_line(in_loop.line, in_loop.symbols, in_loop.counts, in_loop.status);
  check(same_result(first, in_loop));

  reading plain;
  plain.line.assign(input);
  plain.symbols.fill(untouched);
  plain.counts.fill(-1.0f);
  plain.status = 99;
  if (formula_detail::read_plain_formula(plain.line, plain.symbols, plain.counts, plain.status)) {
    check(same_result(first, plain));
  } else {
    check(plain.status == 99);
    for (int i = 0; i < max_formula_elements; ++i)
      check(plain.symbols[i] == untouched && plain.counts[i] == -1.0f);
  }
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
