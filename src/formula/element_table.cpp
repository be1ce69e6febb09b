#include "formula/element_table.h"

#include <utility>

namespace ref2zem {

namespace {

// Compares two two-character codes as unsigned bytes: negative, zero or positive.
int compare_codes(std::string_view a, std::string_view b) {
  for (std::size_t i = 0; i < 2; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

void exchange(std::span<int> indices, std::span<float> counts, std::size_t i, std::size_t j) {
  std::swap(indices[i], indices[j]);
  std::swap(counts[i], counts[j]);
}

}  // namespace

int find_element(std::string_view code) {
  if (code.size() != 2) return 0;
  int lower = 1;
  int upper = element_count;
  // The first probe is "O ", the most frequent element of the formulas read.
  int probe = 65;
  for (;;) {
    const int order = compare_codes(code, element_code(probe));
    if (order == 0) return probe;
    if (order < 0) {
      upper = probe - 1;
    } else {
      lower = probe + 1;
    }
    if (lower > upper) return 0;
    probe = (lower + upper) / 2;
  }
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
