/*
 * Looks elements up in the shared element table in both directions, checking the ranges before any
 * array is indexed.
 */
#include "reference/element_reference.h"

#include <cstddef>

namespace ref2zem::reference {

int find_element(std::string_view code) {
  if (code.size() != 2) return 0;
  const char first = code[0];
  const char second = code[1];
  // Only a letter followed by a letter or a blank reaches code_slot; a neighbouring byte such as
  // '@' gives 0.
  if (first < 'A' || first > 'Z') return 0;
  if (second != blank && (second < 'A' || second > 'Z')) return 0;
  return element_by_code[static_cast<std::size_t>(code_slot(first, second))];
}

fixed_text<8> display_symbol(int index) {
  if (index < 1 || index > element_count) return fixed_text<8>();
  const auto& code = display_codes[static_cast<std::size_t>(index)];
  return fixed_text<8>({code.data(), code[1] == blank ? std::size_t{1} : std::size_t{2}});
}

}  // namespace ref2zem::reference
