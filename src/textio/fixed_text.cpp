/*
 * Stateless helpers that compare, append, fill and copy blank-padded texts; the caller answers for
 * the room behind each pointer.
 */
#include "textio/fixed_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace ref2zem {

bool texts_equal(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  if (a.substr(0, common) != b.substr(0, common)) return false;
  // Equal sizes leave an empty rest, which passes; "ab" against "ab c" leaves " c", which fails.
  std::string_view rest = a.size() > common ? a.substr(common) : b.substr(common);
  return rest.find_first_not_of(blank) == std::string_view::npos;
}

std::size_t append_text(char*& pos, std::size_t remaining, std::string_view source) {
  const std::size_t n = std::min(remaining, source.size());
  std::memmove(pos, source.data(), n);
  pos += n;
  return remaining - n;
}

void blank_fill(char* pos, std::ptrdiff_t count) {
  // The sign is tested before the cast, which would turn -1 into a huge size.
  if (count > 0) std::memset(pos, blank, static_cast<std::size_t>(count));
}

void fixed_copy(char* pos, const char* source, std::ptrdiff_t count) {
  if (count > 0) std::memmove(pos, source, static_cast<std::size_t>(count));
}

}  // namespace ref2zem
