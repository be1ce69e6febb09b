#include "formula/element_table.h"

#include <cstdint>
#include <utility>

namespace ref2zem {

namespace {

void exchange(std::span<int> indices, std::span<float> counts, std::size_t i, std::size_t j) {
  std::swap(indices[i], indices[j]);
  std::swap(counts[i], counts[j]);
}

// Every code is an upper-case letter followed by a blank or an upper-case letter, which
// makes 26 x 27 possible codes: the table below gives the index of each, or 0.
constexpr int code_slot(char first, char second) {
  return (first - 'A') * 27 + (second == blank ? 0 : second - 'A' + 1);
}

constexpr std::array<std::uint8_t, 26 * 27> index_by_code = [] {
  std::array<std::uint8_t, 26 * 27> table{};
  for (int i = 1; i <= element_count; ++i)
    table[static_cast<std::size_t>(code_slot(element_code(i)[0], element_code(i)[1]))] =
        static_cast<std::uint8_t>(i);
  return table;
}();

}  // namespace

int find_element(std::string_view code) {
  if (code.size() != 2) return 0;
  const char first = code[0];
  const char second = code[1];
  if (first < 'A' || first > 'Z') return 0;
  if (second != blank && (second < 'A' || second > 'Z')) return 0;
  return index_by_code[static_cast<std::size_t>(code_slot(first, second))];
}

fixed_text<8> display_symbol(int index) {
  fixed_text<8> symbol;
  if (index < 1 || index > element_count) return symbol;
  const std::string_view code = element_code(index);
  symbol[0] = code[0];
  symbol[1] = code[1] >= 'A' && code[1] <= 'Z' ? static_cast<char>(code[1] + 32) : code[1];
  return symbol;
}

void order_elements(std::span<int> indices, std::span<float> counts) {
  const std::size_t n = indices.size();
  // Positions are 0-based here: k is the next position to fill.
  std::size_t k = 0;
  for (int priority : priority_elements) {
    for (std::size_t j = k; j < n; ++j) {
      if (indices[j] == priority) {
        exchange(indices, counts, j, k);
        ++k;
        // With a single entry left the list is complete.
        if (k + 1 == n) return;
        break;
      }
    }
  }
  for (std::size_t i = k; i + 1 < n; ++i) {
    std::size_t smallest = i;
    for (std::size_t j = i + 1; j < n; ++j)
      if (indices[j] < indices[smallest]) smallest = j;
    exchange(indices, counts, smallest, i);
  }
}

}  // namespace ref2zem
