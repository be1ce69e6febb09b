#include "formula/element_table.h"

#include <bit>
#include <cstdint>
#include <utility>

namespace ref2zem {

namespace {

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

namespace {
// The display codes by index, the second letter in lower case; a blank ends a one-letter
// code.
constexpr std::array<std::array<char, 2>, element_count + 1> display_codes = [] {
  std::array<std::array<char, 2>, element_count + 1> codes{};
  codes[0] = {blank, blank};
  for (int i = 1; i <= element_count; ++i) {
    const std::string_view code = element_code(i);
    const char second = code[1];
    codes[static_cast<std::size_t>(i)] = {
        code[0], second >= 'A' && second <= 'Z' ? static_cast<char>(second + 32) : second};
  }
  return codes;
}();
}  // namespace

std::string_view display_code(int index) {
  if (index < 1 || index > element_count) return {};
  const auto& code = display_codes[static_cast<std::size_t>(index)];
  return {code.data(), code[1] == blank ? std::size_t{1} : std::size_t{2}};
}

fixed_text<8> display_symbol(int index) {
  return fixed_text<8>(display_code(index));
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

// The general order: an insertion sort by key, for lists the direct way below cannot take.
void order_by_key(std::span<int> indices, std::span<float> counts) {
  const std::size_t n = indices.size();
  for (std::size_t i = 1; i < n; ++i)
    for (std::size_t j = i; j > 0 && output_key(indices[j - 1]) > output_key(indices[j]); --j) {
      std::swap(indices[j], indices[j - 1]);
      std::swap(counts[j], counts[j - 1]);
    }
}
}  // namespace

// Output order is read off directly: the places in output order of the elements present
// are marked in a set, each count kept by its place; then the set is read in ascending order.
void order_elements(std::span<int> indices, std::span<float> counts) {
  std::uint64_t present[(element_count + 63) / 64] = {};
  float count_at[element_count];
  for (std::size_t i = 0; i < indices.size(); ++i) {
    const int index = indices[i];
    if (index < 1 || index > element_count) return order_by_key(indices, counts);
    const std::uint8_t rank = output_rank[static_cast<std::size_t>(index)];
    const std::uint64_t bit = std::uint64_t{1} << (rank % 64);
    if ((present[rank / 64] & bit) != 0) return order_by_key(indices, counts);  // not distinct
    present[rank / 64] |= bit;
    count_at[rank] = counts[i];
  }
  std::size_t k = 0;
  for (std::size_t word = 0; word < std::size(present); ++word)
    for (std::uint64_t bits = present[word]; bits != 0; bits &= bits - 1) {
      const auto rank = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
      indices[k] = element_at_rank[rank];
      counts[k] = count_at[rank];
      ++k;
    }
}

}  // namespace ref2zem
