#include "formula/element_table.h"

#include <cstdint>
#include <utility>

namespace ref2zem {

namespace {

// The longest list ordered with a key buffer on the stack.
constexpr std::size_t max_ordered_elements = 64;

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

namespace {
// The place of each element among C, H, O, N, S and P, or 255 for the others.
constexpr std::array<std::uint8_t, element_count + 1> priority_place = [] {
  std::array<std::uint8_t, element_count + 1> place{};
  place.fill(255);
  for (std::size_t k = 0; k < priority_elements.size(); ++k)
    place[static_cast<std::size_t>(priority_elements[k])] = static_cast<std::uint8_t>(k);
  return place;
}();

// The key of output order: the priority elements first, in their order, then the others
// by index. Any int is given a key, so the order is defined for every list.
std::int64_t output_key(int index) {
  if (index >= 1 && index <= element_count) {
    const std::uint8_t place = priority_place[static_cast<std::size_t>(index)];
    if (place != 255) return place;
  }
  return static_cast<std::int64_t>(index) + (std::int64_t{1} << 32);
}
}  // namespace

// The indices are distinct, so output order is one strict order and an insertion sort by
// its key gives it directly.
void order_elements(std::span<int> indices, std::span<float> counts) {
  const std::size_t n = indices.size();
  std::int64_t keys[max_ordered_elements];
  if (n > max_ordered_elements) {
    // Longer than any parsed list: the same order, by a sort without the key buffer.
    for (std::size_t i = 1; i < n; ++i)
      for (std::size_t j = i; j > 0 && output_key(indices[j - 1]) > output_key(indices[j]); --j) {
        std::swap(indices[j], indices[j - 1]);
        std::swap(counts[j], counts[j - 1]);
      }
    return;
  }
  for (std::size_t i = 0; i < n; ++i)
    keys[i] = output_key(indices[i]);
  for (std::size_t i = 1; i < n; ++i) {
    const int index = indices[i];
    const float count = counts[i];
    const std::int64_t key = keys[i];
    std::size_t j = i;
    for (; j > 0 && keys[j - 1] > key; --j) {
      indices[j] = indices[j - 1];
      counts[j] = counts[j - 1];
      keys[j] = keys[j - 1];
    }
    indices[j] = index;
    counts[j] = count;
    keys[j] = key;
  }
}

}  // namespace ref2zem
