#include "formula/formula_parser.h"

#include <array>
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

// A count has fewer characters than the line, so its digits take 10^0 to 10^79 and its
// point 10^-79 to 10^0: power_of_ten for those, looked up without a test.
constexpr int power_bound = 80;
constexpr std::array<float, 2 * power_bound + 1> count_powers = [] {
  std::array<float, 2 * power_bound + 1> powers{};
  for (int e = -power_bound; e <= power_bound; ++e)
    powers[static_cast<std::size_t>(e + power_bound)] = power_of_ten(e);
  return powers;
}();
float count_power(int e) {
  return count_powers[static_cast<std::size_t>(e + power_bound)];
}
static_assert(fixed_text<80>::capacity < power_bound + 1);

constexpr int no_fault = 0;
constexpr int misplaced = -1;
constexpr int foreign_character = -2;
constexpr int unknown_symbol = -3;
constexpr int unbalanced_groups = -4;
constexpr int second_point = -5;
constexpr int too_many_elements = -6;

/// Left-justifies the line and drops every blank that is the last character, or that stands
/// before a blank, a digit or a decimal point; the kept characters close up and blanks fill
/// the tail. Returns the length of the compacted content. Blanks past the last other
/// character all go, so one pass over the content does it.
std::size_t justify_and_compact(fixed_text<80>& line) {
  const std::string_view content = line.trimmed();
  char compacted[fixed_text<80>::capacity];
  std::size_t next = 0;
  std::size_t i = 0;
  while (i < content.size() && content[i] == blank)
    ++i;
  if (i < content.size()) {
    // Every character is stored and the position advanced only when it stays: no branch
    // to mispredict. The last character is not a blank, so it stays, and every character
    // before it has a next.
    const std::size_t last = content.size() - 1;
    for (; i < last; ++i) {
      const char c = content[i];
      const char after = content[i + 1];
      compacted[next] = c;
      next += c == blank && (after == blank || is_digit_or_point(after)) ? 0 : 1;
    }
    compacted[next++] = content[last];
  }
  line.assign({compacted, next});
  return next;
}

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

// The symbols the reader forms are an upper-case letter and then a blank or an upper-case
// letter: find_element's answer for each of those 26 x 27 codes, taken once.
constexpr std::size_t symbol_slot(char first, char second) {
  return static_cast<std::size_t>((first - 'A') * 27 + (second == blank ? 0 : second - 'A' + 1));
}
const std::array<std::uint8_t, 26 * 27> element_of_symbol = [] {
  std::array<std::uint8_t, 26 * 27> table{};
  for (char first = 'A'; first <= 'Z'; ++first) {
    const char code[] = {first, blank};
    table[symbol_slot(first, blank)] = static_cast<std::uint8_t>(find_element({code, 2}));
    for (char second = 'A'; second <= 'Z'; ++second) {
      const char pair[] = {first, second};
      table[symbol_slot(first, second)] = static_cast<std::uint8_t>(find_element({pair, 2}));
    }
  }
  return table;
}();
static_assert(ref2zem::element_count <= 255);

/// The reading state of one call; the scan goes from the right end of the line to the left,
/// so a count is read before the symbol or group it belongs to.
class formula_reader {
 public:
  // Reads the line as its compacted form reads: the blanks after the content would change
  // nothing, so reading starts at its end; it stops at the first character that is not a
  // blank, and it passes over every blank that stands before a blank, a digit or a decimal
  // point. On a compacted line there is no such blank.
  int read(std::string_view line) {
    std::size_t end = line.size();
    while (end > 0 && line[end - 1] == blank)
      --end;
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
        continue;  // dropped by the compaction
      }
      after = kind;
      const int fault = read_character(c, kind);
      if (fault != no_fault) return fault;
    }
    if (depth_ != 0) return unbalanced_groups;
    if (letter_count_ > 0) return complete_symbol();
    return no_fault;
  }

  int element_count() const { return list_length_; }
  std::span<int> indices() {
    return std::span(indices_).first(static_cast<std::size_t>(list_length_));
  }
  std::span<float> counts() {
    return std::span(counts_).first(static_cast<std::size_t>(list_length_));
  }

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
    count_value_ += static_cast<float>(digit) * count_power(count_length_ - point_place_);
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
    count_value_ *= count_power(-count_length_);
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
    group_multipliers_[depth_ - 1] = count_value_;
    count_value_ = 1.0f;
    return no_fault;
  }

  // Called only with a letter read (letter_count_ > 0), so symbol_ is a formed symbol.
  int complete_symbol() {
    const int index = element_of_symbol[symbol_slot(symbol_[0], symbol_[1])];
    if (index == 0) return unknown_symbol;
    // Outermost group first, each product rounded to single precision.
    float contribution = count_value_;
    for (int d = 0; d < depth_; ++d)
      contribution *= group_multipliers_[d];
    const int slot = slot_of_[static_cast<std::size_t>(index)];
    if (slot >= 0) {
      counts_[static_cast<std::size_t>(slot)] += contribution;
    } else {
      if (list_length_ == max_formula_elements) return too_many_elements;
      const auto next = static_cast<std::size_t>(list_length_);
      slot_of_[static_cast<std::size_t>(index)] = static_cast<std::int8_t>(list_length_);
      indices_[next] = index;
      counts_[next] = contribution;
      ++list_length_;
    }
    count_value_ = 1.0f;
    letter_count_ = 0;
    return no_fault;
  }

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
  std::array<int, max_formula_elements> indices_;  // [0, list_length_) are set
  // The slot of each element in the list, or -1.
  std::array<std::int8_t, ref2zem::element_count + 1> slot_of_ = [] {
    std::array<std::int8_t, ref2zem::element_count + 1> none{};
    none.fill(-1);
    return none;
  }();
  std::array<float, max_formula_elements> counts_;
};

}  // namespace

bool is_digit_or_point(char c) {
  return (c >= '0' && c <= '9') || c == '.';
}

void left_justify(std::span<char> text) {
  std::size_t leading = 0;
  while (leading < text.size() && text[leading] == blank)
    ++leading;
  if (leading == 0) return;
  for (std::size_t i = leading; i < text.size(); ++i)
    text[i - leading] = text[i];
  for (std::size_t i = text.size() - leading; i < text.size(); ++i)
    text[i] = blank;
}

namespace {

// The display symbol of every table index, as assign(display_code(index)) makes it; copying
// one is two moves instead of a copy and a fill of variable length.
const std::array<symbol_text, ref2zem::element_count + 1> display_symbols = [] {
  std::array<symbol_text, ref2zem::element_count + 1> table;
  for (int index = 1; index <= ref2zem::element_count; ++index)
    table[static_cast<std::size_t>(index)].assign(display_code(index));
  return table;
}();

// The reading and ordering shared by both entry points; line is read as its compacted form.
// It is at most the 80 characters of a formula line, which bounds every count (count_power).
void read_formula(std::string_view line, std::span<symbol_text, max_formula_elements> symbols,
                  std::span<float, max_formula_elements> counts, int& formula_status) {
  formula_status = 0;
  formula_reader reader;
  if (const int fault = reader.read(line); fault != no_fault) {
    formula_status = fault;
    return;
  }
  const int n = reader.element_count();
  if (n == 0) return;
  order_elements(reader.indices(), reader.counts());
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
    symbols[i] = display_symbols[static_cast<std::size_t>(reader.indices()[i])];
    counts[i] = reader.counts()[i];
  }
  formula_status = n;
}

}  // namespace

void parse_formula_line(const fixed_text<80>& formula_line,
                        std::span<symbol_text, max_formula_elements> symbols,
                        std::span<float, max_formula_elements> counts, int& formula_status) {
  read_formula(formula_line.trimmed(), symbols, counts, formula_status);
}

void parse_formula(fixed_text<80>& formula_line,
                   std::span<symbol_text, max_formula_elements> symbols,
                   std::span<float, max_formula_elements> counts, int& formula_status) {
  const std::size_t length = justify_and_compact(formula_line);
  read_formula(formula_line.view().substr(0, length), symbols, counts, formula_status);
}

}  // namespace ref2zem
