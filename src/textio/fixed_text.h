// Fixed-length, blank-padded texts: every text value of the program has a fixed capacity
// and always holds exactly that many characters, the content followed by blanks. Only the
// blank (32) is fill; a tab or a zero byte is an ordinary character.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

namespace ref2zem {

inline constexpr char blank = ' ';

/// Position of the last character that is not a blank, 0 for an all-blank text. Inline:
/// the entry loop trims every title and descriptor, mostly with nothing to drop.
inline int trimmed_length(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == blank)
    --n;
  return static_cast<int>(n);
}

/// True when the first min(m, n) characters agree and the rest of the longer text is blank.
bool texts_equal(std::string_view a, std::string_view b);

/// Copies as much of the source as the remaining capacity holds to pos, advances pos by the
/// amount copied and returns the capacity left.
std::size_t append_text(char*& pos, std::size_t remaining, std::string_view source);

/// Sets count characters from pos on to blanks; a count of 0 or less does nothing.
void blank_fill(char* pos, std::ptrdiff_t count);

/// Copies exactly count characters, blanks included; the regions may overlap.
void fixed_copy(char* pos, const char* source, std::ptrdiff_t count);

namespace fixed_detail {

/// Copies of the few characters a field holds, in at most two overlapping moves (three
/// single characters below 4, one memcpy above 16). Reads and writes only [0, n).
inline void copy_short(char* to, const char* from, std::size_t n) {
  if (n >= 8 && n <= 16) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4 && n < 8) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n > 0 && n < 4) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  } else if (n > 16) {
    std::memcpy(to, from, n);
  }
}

/// Copies n bytes forward between regions that do not overlap, without a call and with no
/// branch on the length beyond one loop's: from 16 on in 32-byte moves and two 16-byte
/// moves that end at n (the first of them at 0 when n is below 32), below 16 as copy_short.
/// Reads and writes only [0, n).
inline void copy_forward(char* to, const char* from, std::size_t n) {
  if (n >= 16) {
    std::size_t i = 0;
    for (; i + 32 < n; i += 32)
      std::memcpy(to + i, from + i, 32);
    const std::size_t tail = n >= 32 ? n - 32 : 0;  // [i, n) lies in [tail, n)
    std::memcpy(to + tail, from + tail, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else {
    copy_short(to, from, n);
  }
}

/// Blanks [from, to) of a text of the given capacity by 16-byte stores; a store may run past
/// to (up to the capacity), where the text holds blanks already.
inline void blank_forward(char* text, std::size_t from, std::size_t to, std::size_t capacity) {
  static constexpr char blanks[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                      ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  std::size_t i = from;
  for (; i < to && i + 16 <= capacity; i += 16)
    std::memcpy(text + i, blanks, 16);
  if (i < to) std::memset(text + i, ' ', to - i);
}

}  // namespace fixed_detail

/// A text of capacity N, blank-padded. Positions in the interface are 0-based.
///
/// The text also keeps a bound past which it is known to hold only blanks, so that a long
/// field with short content (a 2000-character title) is trimmed, compared with blanks and
/// reassigned in time proportional to its content, not to its capacity. Mutable access to
/// the characters gives up the bound.
template <std::size_t N>
class fixed_text {
 public:
  static constexpr std::size_t capacity = N;

  constexpr fixed_text() { chars_.fill(blank); }
  explicit fixed_text(std::string_view source) : fixed_text() { assign(source); }

  void assign(std::string_view source) {
    const std::size_t n = source.size() < N ? source.size() : N;
    const char* from = source.data();
    if (from >= chars_.data() && from < chars_.data() + N) {
      std::memmove(chars_.data(), from, n);  // a part of this text itself
    } else {
      fixed_detail::copy_forward(chars_.data(), from, n);
    }
    if (bound_ > n) fixed_detail::blank_forward(chars_.data(), n, bound_, N);
    bound_ = n;
  }
  void clear() { assign({}); }
  char* data() {
    bound_ = N;
    return chars_.data();
  }
  const char* data() const { return chars_.data(); }
  std::span<char> span() {
    bound_ = N;
    return chars_;
  }
  std::string_view view() const { return {chars_.data(), N}; }
  /// The content without its trailing blanks.
  std::string_view trimmed() const {
    const std::string_view content(chars_.data(), bound_);
    return content.substr(0, static_cast<std::size_t>(trimmed_length(content)));
  }
  /// Equal to the empty text: all blanks.
  bool is_blank() const { return trimmed().empty(); }

  char& operator[](std::size_t i) {
    bound_ = N;
    return chars_[i];
  }
  char operator[](std::size_t i) const { return chars_[i]; }

  friend bool operator==(const fixed_text& a, const fixed_text& b) { return a.chars_ == b.chars_; }

 private:
  std::array<char, N> chars_;
  std::size_t bound_ = 0;  // chars_[bound_, N) are blanks
};

}  // namespace ref2zem
