#include "formula/formula_parser.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "formula/element_table.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
constexpr float count_power(int e) {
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

// The plain reader: reads the line a blank-separated field at a time, right to left, for
// fields of the plain shapes: any number of "(", a symbol of one or two letters, its count,
// then any number of ")" each with its count; or opens alone, or closes alone. The digits,
// points and closes that end a field are at most seven, and a count with a point has at
// most two digits before it. Each count is a straight-line computation on the eight bytes
// that end the field. Where the line holds anything else, or any fault, the reader gives up
// and the character reader above reads the line instead, so that every fault and its order
// come from one place. On the lines it takes, it performs the character reader's float
// operations in the same order and so gives the same bits; it sums each element by its
// place in output order, so no list is sorted afterwards.
static_assert(std::endian::native == std::endian::little);

constexpr std::uint64_t byte_ones = 0x0101010101010101u;
constexpr std::uint64_t byte_highs = 0x8080808080808080u;

std::uint64_t load_word(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// The high bit of each byte of w that is c (an ASCII character), every other bit clear.
constexpr std::uint64_t bytes_equal(std::uint64_t w, char c) {
  const std::uint64_t v = w ^ (byte_ones * static_cast<unsigned char>(c));
  return ~(((v & ~byte_highs) + ~byte_highs) | v) & byte_highs;
}

// The digit values of the digit bytes of w, and (non_digits) the high bit of every other
// byte.
struct digit_word {
  std::uint64_t values;
  std::uint64_t non_digits;
};
constexpr digit_word read_digits(std::uint64_t w) {
  const std::uint64_t t = w ^ (byte_ones * '0');  // 0 to 9 for digits
  return {t, (((t | byte_highs) - byte_ones * 10) | t) & byte_highs};
}

// The number spelt by eight digit values (0 to 9), one a byte, the first byte the most
// significant digit.
constexpr std::uint32_t eight_digits(std::uint64_t d) {
  d = d * 10 + (d >> 8);  // pairs of digits in bytes 0, 2, 4 and 6
  d = ((d & 0x000000ff000000ffu) * (100 + (std::uint64_t{1000000} << 32)) +
       ((d >> 16) & 0x000000ff000000ffu) * (1 + (std::uint64_t{10000} << 32))) >>
      32;
  return static_cast<std::uint32_t>(d);
}

// The number spelt by the top two bytes of d, digit values (0 to 9), the top byte the
// units: (units * 256 + tens) * 2561 is units * 2561 * 256 + (units + 10 * tens) * 256 plus
// less than 256 * 10, so bits 8 to 15 of it hold units + 10 * tens.
constexpr std::uint32_t two_digits(std::uint64_t d) {
  return ((static_cast<std::uint32_t>(d >> 48) * 2561u) >> 8) & 0xffu;
}
static_assert(two_digits(std::uint64_t{0x0907} << 48) == 79 && two_digits(0) == 0 &&
              two_digits(std::uint64_t{0x0900} << 48) == 9 &&
              two_digits(std::uint64_t{0x0909} << 48) == 99);

// The digit value of each digit byte.
constexpr std::uint64_t digit_values = byte_ones * 0x0f;

// top_bytes[n]: the top n bytes of a word set.
constexpr std::array<std::uint64_t, 9> top_bytes = [] {
  std::array<std::uint64_t, 9> masks{};
  for (int n = 1; n <= 8; ++n)
    masks[static_cast<std::size_t>(n)] = ~std::uint64_t{0} << (64 - 8 * n);
  return masks;
}();
// above_byte[p]: the bytes above byte p set (none for p = 7 and 8).
constexpr std::array<std::uint64_t, 9> above_byte = [] {
  std::array<std::uint64_t, 9> masks{};
  for (int p = 0; p < 7; ++p)
    masks[static_cast<std::size_t>(p)] = ~std::uint64_t{0} << (8 * (p + 1));
  return masks;
}();
// The scale of the digits after a point at byte p: 10^-(7 - p); 1 without a point (p = 8).
const std::array<float, 9> scale_for_point_at = [] {
  std::array<float, 9> scales{};
  for (int p = 0; p <= 8; ++p)
    scales[static_cast<std::size_t>(p)] = count_power(p == 8 ? 0 : p - 7);
  return scales;
}();

// The scale of k digits after a point: 10^-k.
const std::array<float, 8> fraction_scales = [] {
  std::array<float, 8> scales{};
  for (int k = 0; k < 8; ++k)
    scales[static_cast<std::size_t>(k)] = count_power(-k);
  return scales;
}();

// The count held in the top length bytes of w (0 to 7; its last character in the top byte),
// each of them a digit or a point; points marks the points of w. A missing count is 1. For
// two points, or more than two digits before a point, the count is not read: -1 (a count
// read is never negative).
//
// The character reader adds each digit's place value to the count from the right; without
// a point every partial sum is a whole number below 2^24, so the sum is exact and equals the
// number. With a point, the digits after it make a whole number scaled by 10^-k, and then
// the units digit and the tens digit are added, in that order, as the character reader adds
// them; a missing digit adds zero, which changes nothing.
constexpr float not_read = -1.0f;
float read_count(std::uint64_t w, std::uint64_t points, int length) {
  if (length == 0) return 1.0f;
  const std::uint64_t in_count = top_bytes[static_cast<std::size_t>(length)];
  points &= in_count;
  if ((points & (points - 1)) != 0) return not_read;
  const int point_at = std::countr_zero(points) / 8;  // 8 without a point
  if (points != 0 && point_at + length > 10) return not_read;
  const std::uint64_t digits = w & in_count & ~((points >> 7) * 0xff) & digit_values;
  const std::uint32_t fraction =
      eight_digits(digits & above_byte[static_cast<std::size_t>(point_at)]);
  // The digits before the point, moved to the top: the point and the digits after it
  // leave the word.
  const std::uint64_t whole_digits = digits << (8 * (8 - point_at));
  const std::uint32_t whole = eight_digits(whole_digits);
  const auto units = static_cast<std::uint32_t>(whole_digits >> 56);
  const float value =
      static_cast<float>(fraction) * scale_for_point_at[static_cast<std::size_t>(point_at)] +
      static_cast<float>(units);
  return value + static_cast<float>(whole - units);
}

// The top run bytes of w, digits, points and ")" (not all of them digits), end a field:
// reads, right to left, the count of each ")" into multipliers from depth on, and then the
// symbol's count below the lowest ")" (1 when there is none). Returns the symbol's count,
// or not_read; depth becomes the depth below the closes read.
float read_counts_and_closes(std::uint64_t w, std::uint64_t points, std::uint64_t closes, int run,
                             float* multipliers, int& depth) {
  int top = 7;  // the top byte of the count being read
  while (closes != 0) {
    const int at = (63 - std::countl_zero(closes)) / 8;
    closes &= ~(std::uint64_t{0x80} << (8 * at));
    const int shift = 8 * (7 - top);
    const float multiplier = read_count(w << shift, points << shift, top - at);
    if (multiplier == not_read || depth == max_group_depth) return not_read;
    multipliers[depth++] = multiplier;
    top = at - 1;
  }
  const int shift = 8 * (7 - top);
  return read_count(w << shift, points << shift, top + run - 7);
}

constexpr bool is_letter(unsigned char c) {
  return static_cast<unsigned char>((c | 0x20) - 'a') < 26;
}

// The symbols as the token reader meets them, by the two bytes that end them (the byte
// before the last letter, and that letter, either case): for a one-letter symbol, after a
// blank or "(", and for a two-letter one, its place in output order (output_rank); no_symbol
// for every other pair of bytes. A symbol has
// two letters when the byte before its last letter is a letter (64 or more) and one when it is a
// blank or "(" (less than 64). The pair is taken as one 16-bit load, the byte before the letter in
// the low half, so finding a symbol is one load and one look-up.
constexpr std::uint8_t no_symbol = 0x7f;
constexpr std::size_t pair_slot(unsigned char before, unsigned char letter) {
  return static_cast<std::size_t>(letter) * 256 + before;
}
constexpr std::array<std::uint8_t, 256 * 256> symbol_entries = [] {
  std::array<std::uint8_t, 256 * 256> entries{};
  entries.fill(no_symbol);
  const auto lower = [](char c) { return static_cast<unsigned char>(c - 'A' + 'a'); };
  for (int index = 1; index <= ref2zem::element_count; ++index) {
    const std::string_view code = element_code(index);
    const std::uint8_t rank = output_rank[static_cast<std::size_t>(index)];
    const auto first = static_cast<unsigned char>(code[0]);
    if (code[1] == blank) {
      for (const unsigned char letter : {first, lower(code[0])})
        for (const unsigned char before :
             {static_cast<unsigned char>(blank), static_cast<unsigned char>('(')})
          entries[pair_slot(before, letter)] = rank;
    } else {
      const auto second = static_cast<unsigned char>(code[1]);
      for (const unsigned char letter : {second, lower(code[1])})
        for (const unsigned char before : {first, lower(code[0])})
          entries[pair_slot(before, letter)] = rank;
    }
  }
  return entries;
}();
std::uint16_t pair_at(const char* last) {
  std::uint16_t pair;
  std::memcpy(&pair, last - 1, sizeof pair);
  return pair;
}
std::uint8_t symbol_at(const char* last);
static_assert(ref2zem::element_count < no_symbol);

// The display symbol of each place in output order.
const std::array<symbol_text, ref2zem::element_count> display_symbol_at_rank = [] {
  std::array<symbol_text, ref2zem::element_count> table;
  for (std::size_t rank = 0; rank < table.size(); ++rank)
    table[rank].assign(display_code(element_at_rank[rank]));
  return table;
}();

// The bytes after which a ")" ends a count or a symbol: digits, the point and letters.
constexpr bool close_follows(unsigned char c) {
  return static_cast<unsigned char>(c - '0') < 10 || c == '.' || is_letter(c);
}

// The groups open at a field of the plain reader.
struct group_state {
  float multipliers[max_group_depth];  // [0, depth) are set
  // Where the next field ends after a field of closes alone: opens alone there would make
  // an empty group.
  const char* after_closes = nullptr;
};

// What read_other_field makes of a field: a symbol with its count (last, value and entry
// set, as the common fields give them), a field without a symbol or a run of blanks passed
// over (end is where the next field ends), or a line the plain reader leaves; depth is the
// depth of groups after the field's closes and opens.
struct other_field {
  enum kind { symbol, done, declined };
  kind outcome;
  const char* end = nullptr;
  int depth = 0;
  const char* last = nullptr;
  float value = 0.0f;
  std::uint8_t entry = no_symbol;
};

// The fields the common shapes do not take, ending at end: w holds the eight bytes that end
// there, non_digits marks those that are not digits. Kept out of the reading loop so that
// the common shapes have the registers to themselves.
[[gnu::noinline]] other_field read_other_field(std::uint64_t w, std::uint64_t non_digits,
                                               const char* end, int depth, group_state& groups) {
  float* const multipliers = groups.multipliers;
  const char*& after_closes = groups.after_closes;
  constexpr other_field declined{other_field::declined};
  if (*end == blank) {
    // More than one blank between fields, or blanks before the line.
    while (*end == blank)
      --end;
    return {other_field::done, end, depth};
  }
  const std::uint64_t points = bytes_equal(w, '.');
  const std::uint64_t closes = bytes_equal(w, ')');
  // Digits, points and ")" at the field's right end: the counts and closes.
  const int run = std::countl_zero(non_digits & ~points & ~closes) / 8;
  if (run == 8) return declined;
  const std::uint64_t run_closes = closes & top_bytes[static_cast<std::size_t>(run)];
  const float value = run_closes == 0
                          ? read_count(w, points, run)
                          : read_counts_and_closes(w, points, run_closes, run, multipliers, depth);
  if (value == not_read) return declined;
  const char* last = end - run;
  if (!is_letter(static_cast<unsigned char>(*last))) {
    // A field without a symbol: closes right after a blank, or opens alone (not right
    // before closes alone: an empty group).
    if (run_closes != 0 && last[1] == ')' && *last == blank) {
      for (end = last; *end == blank;)
        --end;
      after_closes = end;
      return {other_field::done, end, depth};
    }
    if (run == 0 && *last == '(' && end != after_closes) {
      for (; *last == '('; --last)
        if (--depth < 0) return declined;
      if (*last != blank) return declined;
    } else {
      return declined;
    }
    return {other_field::done, last - 1, depth};
  }
  const std::uint8_t entry = symbol_at(last);
  if (entry == no_symbol) return declined;
  return {other_field::symbol, end, depth, last, value, entry};
}

// The fields of the plain shapes whose count is not one of the short counts (or whose
// symbol is not found after one) and that are not a ")" with a short count: counts of four
// to seven digits, or with a point and more than three characters, and everything
// read_other_field takes. w holds the eight bytes that end at end.
[[gnu::noinline]] other_field read_uncommon_field(std::uint64_t w, const char* end, int depth,
                                                  group_state& groups) {
  const digit_word d = read_digits(w);
  // The digits at the right end. A word of eight digits counts seven here; its first byte is
  // a digit, which no symbol ends with, so read_other_field takes it.
  const int run = std::countl_zero(d.non_digits | 0x40) / 8;
  const char* last = end - run;
  // Seven digits make less than 2^24, so the number is exact.
  const std::uint64_t count = d.values & top_bytes[static_cast<std::size_t>(run)];
  std::uint8_t entry = symbol_at(last);
  float value = 0.0f;
  if (entry != no_symbol) {
    value = static_cast<float>(run <= 2 ? two_digits(count) + static_cast<std::uint32_t>(run == 0)
                                        : eight_digits(count));
    return {other_field::symbol, end, depth, last, value, entry};
  }
  if (*last == '.' && run < 7) {
    const std::uint64_t after = top_bytes[static_cast<std::size_t>(run + 1)];
    const int total = std::countl_zero((d.non_digits & ~after) | 0x40) / 8;
    if (total - run <= 3) {
      // The digits before the point, the units digit moved to the top byte.
      const std::uint64_t whole = (d.values & top_bytes[static_cast<std::size_t>(total)] & ~after)
                                  << (8 * (run + 1));
      const std::uint32_t number = run <= 2 ? two_digits(count) : eight_digits(count);
      value = static_cast<float>(number) * fraction_scales[static_cast<std::size_t>(run)];
      value += static_cast<float>(whole >> 56);
      value += static_cast<float>((whole >> 48) & 0xff) * 10.0f;
      last = end - total;
      entry = symbol_at(last);
      if (entry != no_symbol) return {other_field::symbol, end, depth, last, value, entry};
    }
  }
  return read_other_field(w, d.non_digits, end, depth, groups);
}

// The counts of at most three characters, each looked up by the classes of the last three
// bytes of its field (short_count_code). The count is the run of digits and points at the
// end: lengths holds its length (field_tables.count_backs the same negated) and values its
// value as the character reader adds it up (a missing count is 1). A run with two points has length
// 0: the byte it then points to, a digit or a point, ends no symbol, so the field goes to
// read_uncommon_field, as do longer counts, whose fourth character from the end ends no symbol
// either.
constexpr std::size_t count_classes = 12;  // the ten digits, the point, any other byte
constexpr std::size_t point_class = 10;
constexpr std::size_t other_class = 11;
constexpr std::size_t short_codes = count_classes * count_classes * count_classes;
struct short_counts {
  std::array<float, short_codes> values{};
  std::array<std::uint8_t, short_codes> lengths{};
};

// The character reader's sum of a count given last character first.
constexpr float reversed_count_value(const char* reversed, int length) {
  if (length == 0) return 1.0f;
  float value = 0.0f;
  int count_length = 0;
  int point_place = 0;
  for (int i = 0; i < length; ++i) {
    if (reversed[i] == '.') {
      if (point_place > 0) return not_read;
      value *= count_power(-count_length);
      ++count_length;
      point_place = count_length;
    } else {
      value += static_cast<float>(reversed[i] - '0') * count_power(count_length - point_place);
      ++count_length;
    }
  }
  return value;
}

constexpr short_counts short_count_table = [] {
  short_counts table;
  for (std::size_t code = 0; code < short_codes; ++code) {
    char reversed[3] = {};
    int length = 0;
    for (std::size_t c = code; length < 3 && c % count_classes != other_class; c /= count_classes)
      reversed[length++] =
          c % count_classes == point_class ? '.' : static_cast<char>('0' + c % count_classes);
    const float value = reversed_count_value(reversed, length);
    table.values[code] = value == not_read ? 0.0f : value;
    table.lengths[code] = static_cast<std::uint8_t>(value == not_read ? 0 : length);
  }
  return table;
}();

// The class of byte c as a count character: its digit, point_class or other_class.
constexpr std::size_t count_class(unsigned char c) {
  return c >= '0' && c <= '9' ? c - '0' : c == '.' ? point_class : other_class;
}
// The classes of the last two bytes of a field (taken as one 16-bit load, the last byte in
// the high half) and of the byte before them, weighted so that their sum is the code of the
// three.
constexpr std::array<std::uint8_t, 256 * 256> last_pair_code = [] {
  std::array<std::uint8_t, 256 * 256> codes{};
  for (std::size_t pair = 0; pair < codes.size(); ++pair)
    codes[pair] = static_cast<std::uint8_t>(count_class(static_cast<unsigned char>(pair >> 8)) +
                                            count_class(static_cast<unsigned char>(pair & 0xff)) *
                                                count_classes);
  return codes;
}();
constexpr std::array<std::uint16_t, 256> third_last_code = [] {
  std::array<std::uint16_t, 256> codes{};
  for (std::size_t c = 0; c < codes.size(); ++c)
    codes[c] = static_cast<std::uint16_t>(count_class(static_cast<unsigned char>(c)) *
                                          count_classes * count_classes);
  return codes;
}();
static_assert(count_classes * count_classes <= 256);

// The tables of the field reading in one object, so that the reading loop keeps one base
// address for all of them.
struct field_tables {
  std::array<std::uint8_t, 256 * 256> symbol_entry;
  std::array<std::uint8_t, 256 * 256> last_pair_code;
  std::array<float, short_codes> count_values;
  std::array<std::int8_t, short_codes> count_backs;  // minus the count's length
  std::array<std::uint16_t, 256> third_last_code;
};
constexpr field_tables tables = [] {
  field_tables t{symbol_entries, last_pair_code, short_count_table.values, {}, third_last_code};
  for (std::size_t code = 0; code < short_codes; ++code)
    t.count_backs[code] = static_cast<std::int8_t>(-short_count_table.lengths[code]);
  return t;
}();

std::uint8_t symbol_at(const char* last) {
  return tables.symbol_entry[pair_at(last)];
}

// The code of the last three bytes of the field that ends at end.
std::size_t short_count_code(const char* end) {
  return std::size_t{tables.last_pair_code[pair_at(end)]} +
         tables.third_last_code[static_cast<unsigned char>(end[-2])];
}

// A byte for each place in output order: testing and setting a byte takes fewer
// instructions per field than a bit of a set, and the bytes become the set in a few vector
// steps once the line is read (places_met).
constexpr std::uint8_t place_seen = 0x80;
struct alignas(16) place_marks {
  std::uint8_t marks[112];
  std::uint8_t& operator[](std::size_t place) { return marks[place]; }
  void clear() {
#if defined(__SSE2__)
    // Seven stores, written out: a memset of this size, or a loop of them, becomes a
    // loop of smaller stores.
    const __m128i zero = _mm_setzero_si128();
    __m128i* const to = reinterpret_cast<__m128i*>(marks);
    _mm_store_si128(to, zero);
    _mm_store_si128(to + 1, zero);
    _mm_store_si128(to + 2, zero);
    _mm_store_si128(to + 3, zero);
    _mm_store_si128(to + 4, zero);
    _mm_store_si128(to + 5, zero);
    _mm_store_si128(to + 6, zero);
    static_assert(sizeof marks == 7 * sizeof(__m128i));
#else
    std::memset(marks, 0, sizeof marks);
#endif
  }
};
static_assert(ref2zem::element_count <= sizeof(place_marks::marks));

// The set of the places marked, as two words (places 0 to 63, and 64 on).
void places_met(const place_marks& seen, std::uint64_t (&present)[2]) {
#if defined(__SSE2__)
  std::uint64_t masks[7];
  for (std::size_t k = 0; k < 7; ++k)
    masks[k] = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(seen.marks + 16 * k))));
  present[0] = masks[0] | masks[1] << 16 | masks[2] << 32 | masks[3] << 48;
  present[1] = masks[4] | masks[5] << 16 | masks[6] << 32;
#else
  present[0] = present[1] = 0;
  for (std::size_t place = 0; place < sizeof seen.marks; ++place)
    present[place / 64] |= std::uint64_t{seen.marks[place] != 0} << (place % 64);
#endif
}

// Reads the 80 characters of a formula line (trimmed_size of them before the trailing
// blanks) into seen (a byte for each place in output order, place_seen at those of the
// elements met, zero elsewhere) and count_at
// (their counts by place); returns the number of elements, or -1 when the line is left to
// the character reader.
[[gnu::always_inline]] inline int read_plain_fields(std::string_view line, std::size_t trimmed_size,
                                                    place_marks& seen, float* count_at) {
  // Seven blanks before the line let every word load end at any of its characters; the
  // zero byte before them stops the blank skips.
  char text[8 + fixed_text<80>::capacity];
  std::memcpy(text, "\0       ", 8);
  std::memcpy(text + 8, line.data(), fixed_text<80>::capacity);
  const char* const start = text + 8;
  group_state groups;
  int depth = 0;
  int distinct = 0;
  const char* end = start + trimmed_size - 1;  // the last character of the field
  while (end >= start) {
    // The common fields: a symbol and a count of at most three digits and points, looked
    // up whole, with no branch on its shape.
    const std::size_t code = short_count_code(end);
    const char* last = end + tables.count_backs[code];
    float value = tables.count_values[code];
    unsigned pair = pair_at(last);
    std::uint8_t entry = tables.symbol_entry[pair];
    if (entry == no_symbol) [[unlikely]] {
      if (*last == ')' && depth < max_group_depth &&
          close_follows(static_cast<unsigned char>(last[-1]))) {
        // A group's close and its count at the end of a field that goes on with a count or
        // a symbol: the multiplier is taken, and the rest is read as a field.
        groups.multipliers[depth++] = value;
        end = last - 1;
        continue;
      }
      const other_field other = read_uncommon_field(load_word(end - 7), end, depth, groups);
      if (other.outcome == other_field::declined) return -1;
      end = other.end;
      depth = other.depth;
      if (other.outcome == other_field::done) continue;
      last = other.last;
      value = other.value;
      entry = other.entry;
      pair = pair_at(last);
    }
    // The symbol: one or two letters, then "(", a blank or the start.
    // Outermost group first, each product rounded to single precision.
    for (int k = 0; k < depth; ++k)
      value *= groups.multipliers[k];
    const std::size_t rank = entry;
    if (seen[rank] == 0) [[likely]] {
      seen[rank] = place_seen;
      count_at[rank] = value;
      ++distinct;
    } else {
      count_at[rank] += value;
    }
    // The symbol's first letter: the byte before the last letter (the low byte of the pair)
    // is a letter when it is 64 or more, and a blank or "(" otherwise.
    const char* const first = last - ((pair >> 6) & 1);
    end = first - 2;
    if (first[-1] != blank) {
      const char* left = first - 1;
      for (; *left == '('; --left)
        if (--depth < 0) return -1;
      if (*left != blank) return -1;
      end = left - 1;
    }
  }
  return depth == 0 && distinct <= max_formula_elements ? distinct : -1;
}

// The reading and ordering shared by both entry points; line is read as its compacted form.
// It is at most the 80 characters of a formula line, which bounds every count (count_power).
[[gnu::noinline]] void read_formula(std::string_view line,
                                    std::span<symbol_text, max_formula_elements> symbols,
                                    std::span<float, max_formula_elements> counts,
                                    int& formula_status) {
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

namespace {
// The field reading with the outputs written in output order. Where it gives up, the entry
// loop's reader (with_fallback) reads the line character by character; the plain reader
// alone leaves the outputs untouched.
template <bool with_fallback>
bool read_by_fields(const fixed_text<80>& formula_line,
                    std::span<symbol_text, max_formula_elements> symbols,
                    std::span<float, max_formula_elements> counts, int& formula_status) {
  place_marks seen;
  seen.clear();
  float count_at[ref2zem::element_count];
  const int n =
      read_plain_fields(formula_line.view(), formula_line.trimmed().size(), seen, count_at);
  if (n < 0) {
    if constexpr (with_fallback)
      read_formula(formula_line.trimmed(), symbols, counts, formula_status);
    return false;
  }
  // The places met, in ascending order, each word of the set on its own.
  std::uint64_t present[2];
  places_met(seen, present);
  symbol_text* symbol = symbols.data();
  float* count = counts.data();
  for (std::size_t word = 0; word < std::size(present); ++word) {
    const symbol_text* const word_symbols = display_symbol_at_rank.data() + 64 * word;
    const float* const word_counts = count_at + 64 * word;
    for (std::uint64_t bits = present[word]; bits != 0; bits &= bits - 1) {
      const auto place = static_cast<std::size_t>(static_cast<unsigned>(std::countr_zero(bits)));
      *symbol++ = word_symbols[place];
      *count++ = word_counts[place];
    }
  }
  formula_status = n;
  return true;
}
}  // namespace

bool formula_detail::read_plain_formula(const fixed_text<80>& formula_line,
                                        std::span<symbol_text, max_formula_elements> symbols,
                                        std::span<float, max_formula_elements> counts,
                                        int& formula_status) {
  return read_by_fields<false>(formula_line, symbols, counts, formula_status);
}

void parse_formula_line(const fixed_text<80>& formula_line,
                        std::span<symbol_text, max_formula_elements> symbols,
                        std::span<float, max_formula_elements> counts, int& formula_status) {
  read_by_fields<true>(formula_line, symbols, counts, formula_status);
}

void parse_formula(fixed_text<80>& formula_line,
                   std::span<symbol_text, max_formula_elements> symbols,
                   std::span<float, max_formula_elements> counts, int& formula_status) {
  const std::size_t length = justify_and_compact(formula_line);
  read_formula(formula_line.view().substr(0, length), symbols, counts, formula_status);
}

}  // namespace ref2zem
