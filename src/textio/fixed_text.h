// Fixed-length, blank-padded texts: every text value of the program has a fixed capacity
// and always holds exactly that many characters, the content followed by blanks. Only the
// blank (32) is fill; a tab or a zero byte is an ordinary character.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace ref2zem {

inline constexpr char blank = ' ';

/// Position of the last character that is not a blank, 0 for an all-blank text.
int trimmed_length(std::string_view text);

/// True when the first min(m, n) characters agree and the rest of the longer text is blank.
bool texts_equal(std::string_view a, std::string_view b);

/// The target receives the first characters of the source, blank-filled when the source is
/// shorter; the excess of a longer source is dropped. Source and target may overlap.
void assign_text(std::span<char> target, std::string_view source);

/// Copies as much of the source as the remaining capacity holds to pos, advances pos by the
/// amount copied and returns the capacity left.
std::size_t append_text(char*& pos, std::size_t remaining, std::string_view source);

/// Sets count characters from pos on to blanks; a count of 0 or less does nothing.
void blank_fill(char* pos, std::ptrdiff_t count);

/// Copies exactly count characters, blanks included; the regions may overlap.
void fixed_copy(char* pos, const char* source, std::ptrdiff_t count);

/// A text of capacity N, blank-padded. Positions in the interface are 0-based.
template <std::size_t N>
class fixed_text {
 public:
  static constexpr std::size_t capacity = N;

  constexpr fixed_text() { chars_.fill(blank); }
  explicit fixed_text(std::string_view source) { assign(source); }

  void assign(std::string_view source) { assign_text(chars_, source); }
  void clear() { chars_.fill(blank); }

  char* data() { return chars_.data(); }
  const char* data() const { return chars_.data(); }
  std::span<char> span() { return chars_; }
  std::string_view view() const { return {chars_.data(), N}; }
  /// The content without its trailing blanks.
  std::string_view trimmed() const {
    return {chars_.data(), static_cast<std::size_t>(trimmed_length(view()))};
  }
  /// Equal to the empty text: all blanks.
  bool is_blank() const { return trimmed_length(view()) == 0; }

  char& operator[](std::size_t i) { return chars_[i]; }
  char operator[](std::size_t i) const { return chars_[i]; }

  friend bool operator==(const fixed_text&, const fixed_text&) = default;

 private:
  std::array<char, N> chars_;
};

}  // namespace ref2zem
