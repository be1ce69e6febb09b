/*
 * Copies with memmove, which reads an overlapping source as if it had been copied out first, then
 * blanks the remaining tail.
 */
#include "reference/text_reference.h"

#include <algorithm>
#include <cstring>

#include "textio/fixed_text.h"

namespace ref2zem::reference {

void assign_text(std::span<char> target, std::string_view source) {
  const std::size_t n = std::min(target.size(), source.size());
  std::memmove(target.data(), source.data(), n);
  std::fill(target.begin() + static_cast<std::ptrdiff_t>(n), target.end(), blank);
}

}  // namespace ref2zem::reference
