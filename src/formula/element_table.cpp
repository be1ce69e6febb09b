#include "formula/element_table.h"

#include <bit>
#include <cstdint>

namespace ref2zem {

// The codes looked up in a table against a binary search over the element table:
// 9% faster on the real-shaped input, 7% on the synthetic one.
int find_element(std::string_view code) {
  if (code.size() != 2) return 0;
  const char first = code[0];
  const char second = code[1];
  if (first < 'A' || first > 'Z') return 0;
  if (second != blank && (second < 'A' || second > 'Z')) return 0;
  return element_by_code[static_cast<std::size_t>(code_slot(first, second))];
}

fixed_text<8> display_symbol(int index) {
  if (index < 1 || index > element_count) return fixed_text<8>();
  const auto& code = display_codes[static_cast<std::size_t>(index)];
  return fixed_text<8>({code.data(), code[1] == blank ? std::size_t{1} : std::size_t{2}});
}

namespace {
// The index at each output rank.
constexpr std::array<std::uint8_t, element_count> index_at_rank = [] {
  std::array<std::uint8_t, element_count> indices{};
  for (int index = 1; index <= element_count; ++index)
    indices[output_rank[static_cast<std::size_t>(index)]] = static_cast<std::uint8_t>(index);
  return indices;
}();
}  // namespace

void element_tally::write_in_order(std::span<int> indices, std::span<float> counts) const {
  std::size_t next = 0;
  for (std::size_t word = 0; word < ranks_.size(); ++word) {
    for (std::uint64_t set = ranks_[word]; set != 0; set &= set - 1) {
      const std::size_t rank = word * 64 + static_cast<std::size_t>(std::countr_zero(set));
      indices[next] = index_at_rank[rank];
      counts[next] = counts_[rank];
      ++next;
    }
  }
}

}  // namespace ref2zem
