#include "formula/formula_parser.h"

#include <cstdint>
#include <limits>
#include <string_view>

#include "formula/element_table.h"

namespace ref2zem {

namespace {

// 10^e for e = 0..38, as the compiler rounds each decimal literal: correctly.
constexpr float positive_powers[] = {
    1e0f,  1e1f,  1e2f,  1e3f,  1e4f,  1e5f,  1e6f,  1e7f,  1e8f,  1e9f,  1e10f, 1e11f, 1e12f,
    1e13f, 1e14f, 1e15f, 1e16f, 1e17f, 1e18f, 1e19f, 1e20f, 1e21f, 1e22f, 1e23f, 1e24f, 1e25f,
    1e26f, 1e27f, 1e28f, 1e29f, 1e30f, 1e31f, 1e32f, 1e33f, 1e34f, 1e35f, 1e36f, 1e37f, 1e38f};
// 10^-k for k = 1..45, each correctly rounded (1e-45f is the smallest subnormal).
constexpr float negative_powers[] = {
    1e-1f,  1e-2f,  1e-3f,  1e-4f,  1e-5f,  1e-6f,  1e-7f,  1e-8f,  1e-9f,  1e-10f, 1e-11f, 1e-12f,
    1e-13f, 1e-14f, 1e-15f, 1e-16f, 1e-17f, 1e-18f, 1e-19f, 1e-20f, 1e-21f, 1e-22f, 1e-23f, 1e-24f,
    1e-25f, 1e-26f, 1e-27f, 1e-28f, 1e-29f, 1e-30f, 1e-31f, 1e-32f, 1e-33f, 1e-34f, 1e-35f, 1e-36f,
    1e-37f, 1e-38f, 1e-39f, 1e-40f, 1e-41f, 1e-42f, 1e-43f, 1e-44f, 1e-45f};

/// The binary32 value of ten to the power e: infinite from e = 39, zero from e = -46.
constexpr float power_of_ten(int e) {
  if (e >= 0) {
    return e < static_cast<int>(std::size(positive_powers))
               ? positive_powers[e]
               : std::numeric_limits<float>::infinity();
  }
  return -e <= static_cast<int>(std::size(negative_powers)) ? negative_powers[-e - 1] : 0.0f;
}

constexpr int no_fault = 0;
constexpr int misplaced = -1;
constexpr int foreign_character = -2;
constexpr int unknown_symbol = -3;
constexpr int unbalanced_groups = -4;
constexpr int second_point = -5;
constexpr int too_many_elements = -6;

enum class character_kind : std::uint8_t { other, digit, letter, point, blank, open, close };

// What each character is to the reader; letters of either case are letters.
constexpr std::array<character_kind, 256> character_kinds = [] {
  std::array<character_kind, 256> kinds{};
  for (int c = '0'; c <= '9'; ++c)
    kinds[static_cast<std::size_t>(c)] = character_kind::digit;
  for (int c = 'A'; c <= 'Z'; ++c) {
    kinds[static_cast<std::size_t>(c)] = character_kind::letter;
    kinds[static_cast<std::size_t>(c - 'A' + 'a')] = character_kind::letter;
  }
  kinds['.'] = character_kind::point;
  kinds[' '] = character_kind::blank;
  kinds['('] = character_kind::open;
  kinds[')'] = character_kind::close;
  return kinds;
}();

/// The reading state of one call. The scan goes from the right end of the line to the
/// left, so a count is read before the symbol or group it belongs to. The elements are
/// listed in the result in the order they are first met.
class formula_reader {
 public:
  explicit formula_reader(formula_elements& result) : result_(result) {}

  // Reads the line, without its trailing blanks, as its left-justified, compacted form
  // reads: the blanks before the content would change nothing, and a blank that stands before a
  // blank, a digit or a decimal point is passed over, as the compaction drops it.
  int read(std::string_view line) {
    const std::size_t end = line.size();
    std::size_t begin = 0;
    while (begin < end && line[begin] == blank)
      ++begin;
    character_kind after = character_kind::other;  // what stands right of the character
    for (std::size_t i = end; i-- > begin;) {
      const char c = line[i];
      const character_kind kind = character_kinds[static_cast<unsigned char>(c)];
      if (kind == character_kind::blank &&
          (after == character_kind::blank || after == character_kind::digit ||
           after == character_kind::point)) {
        continue;
      }
      after = kind;
      const int fault = read_character(c, kind);
      if (fault != no_fault) return fault;
    }
    if (depth_ != 0) return unbalanced_groups;
    if (letter_count_ > 0) return complete_symbol();
    return no_fault;
  }

  int list_length() const { return list_length_; }

 private:
  int read_character(char c, character_kind kind) {
    const auto u = static_cast<unsigned char>(c);
    switch (kind) {
      case character_kind::digit:
        return read_digit(u - '0');
      case character_kind::letter:
        return read_letter(static_cast<char>(u & ~0x20u));  // upper case
      case character_kind::point:
        return read_point();
      case character_kind::blank:
        after_open_ = false;
        return letter_count_ > 0 ? complete_symbol() : no_fault;
      case character_kind::open:
        return read_open();
      case character_kind::close:
        return read_close();
      case character_kind::other:
        break;
    }
    return foreign_character;
  }

  // The rightmost character of a count may not stand directly before a symbol or a "(".
  int check_count_end() const {
    if (letter_count_ > 0) return misplaced;
    if (after_open_) return misplaced;
    return no_fault;
  }

  int read_digit(int digit) {
    if (count_length_ == 0) {
      if (const int fault = check_count_end(); fault != no_fault) return fault;
      count_value_ = 0.0f;
    }
    count_value_ += static_cast<float>(digit) * power_of_ten(count_length_ - point_place_);
    after_close_ = false;
    ++count_length_;
    return no_fault;
  }

  int read_point() {
    if (point_place_ > 0) return second_point;
    if (count_length_ == 0) {
      if (const int fault = check_count_end(); fault != no_fault) return fault;
      count_value_ = 0.0f;
    }
    // The digits read so far are the fraction.
    count_value_ *= power_of_ten(-count_length_);
    ++count_length_;
    point_place_ = count_length_;
    return no_fault;
  }

  int read_letter(char letter) {
    if (after_open_) return misplaced;
    if (letter_count_ == 2) return unknown_symbol;
    after_close_ = false;
    ++letter_count_;
    // The count value stays: it is this symbol's count.
    count_length_ = 0;
    point_place_ = 0;
    if (letter_count_ == 1) {
      symbol_ = {letter, blank};
    } else {
      symbol_ = {letter, symbol_[0]};
    }
    return no_fault;
  }

  int read_open() {
    if (count_length_ > 0) return misplaced;
    if (after_close_) return misplaced;  // an empty group
    after_open_ = true;
    // The pending symbol belongs to this group, so it takes the group's multiplier.
    if (letter_count_ > 0) {
      if (const int fault = complete_symbol(); fault != no_fault) return fault;
    }
    --depth_;
    if (depth_ < 0) return unbalanced_groups;
    return no_fault;
  }

  int read_close() {
    if (letter_count_ > 0) return misplaced;
    if (after_open_) return misplaced;
    count_length_ = 0;
    point_place_ = 0;
    ++depth_;
    if (depth_ > max_group_depth) return unbalanced_groups;
    after_close_ = true;
    group_multipliers_[static_cast<std::size_t>(depth_ - 1)] = count_value_;
    count_value_ = 1.0f;
    return no_fault;
  }

  // Called only with a letter read (letter_count_ > 0), so symbol_ is a formed symbol.
  int complete_symbol() {
    const int index = find_element({symbol_.data(), symbol_.size()});
    if (index == 0) return unknown_symbol;
    // Outermost group first, each product rounded to single precision.
    float contribution = count_value_;
    for (int d = 0; d < depth_; ++d)
      contribution *= group_multipliers_[static_cast<std::size_t>(d)];
    const int slot = slot_of_[static_cast<std::size_t>(index)];
    if (slot >= 0) {
      result_.counts[static_cast<std::size_t>(slot)] += contribution;
    } else {
      if (list_length_ == max_formula_elements) return too_many_elements;
      const auto next = static_cast<std::size_t>(list_length_);
      slot_of_[static_cast<std::size_t>(index)] = static_cast<std::int8_t>(list_length_);
      result_.indices[next] = index;
      result_.counts[next] = contribution;
      ++list_length_;
    }
    count_value_ = 1.0f;
    letter_count_ = 0;
    return no_fault;
  }

  formula_elements& result_;
  float count_value_ = 1.0f;
  int count_length_ = 0;
  int point_place_ = 0;
  int letter_count_ = 0;
  std::array<char, 2> symbol_{blank, blank};
  int depth_ = 0;
  std::array<float, max_group_depth> group_multipliers_;  // [0, depth_) are set
  bool after_open_ = false;
  bool after_close_ = false;
  int list_length_ = 0;
  // The slot of each element in the list, or -1.
  std::array<std::int8_t, element_count + 1> slot_of_ = [] {
    std::array<std::int8_t, element_count + 1> none{};
    none.fill(-1);
    return none;
  }();
};

}  // namespace

formula_elements parse_formula(const fixed_text<80>& formula_line) {
  formula_elements result;
  formula_reader reader(result);
  const int fault = reader.read(formula_line.trimmed());
  if (fault != no_fault) {
    result.status = fault;
    return result;
  }
  const auto n = static_cast<std::size_t>(reader.list_length());
  order_elements(std::span(result.indices).first(n), std::span(result.counts).first(n));
  result.status = static_cast<int>(n);
  return result;
}

}  // namespace ref2zem
