#include "textio/flat_edit.h"

#include <bit>
#include <cstring>
#include <string_view>

#include "textio/fixed_text.h"

namespace ref2zem {

namespace {

// Copies of the few characters a field holds, in at most two overlapping moves.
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

constexpr char sixteen_blanks[] = "                ";
constexpr char sixteen_asterisks[] = "****************";

inline void fill_blanks(char* to, std::size_t n) {
  if (n <= 16)
    copy_short(to, sixteen_blanks, n);
  else
    std::memset(to, blank, n);
}

inline void fill_asterisks(char* to, std::size_t n) {
  if (n <= 16)
    copy_short(to, sixteen_asterisks, n);
  else
    std::memset(to, '*', n);
}

// The text right-justified in width characters, or its first width characters.
inline void put_text(char* out, std::size_t width, std::string_view text) {
  if (width > text.size()) {
    const std::size_t pad = width - text.size();
    fill_blanks(out, pad);
    copy_short(out + pad, text.data(), text.size());
  } else {
    copy_short(out, text.data(), width);
  }
}

constexpr std::uint64_t powers_of_ten[] = {1,      10,      100,      1000,      10000,
                                           100000, 1000000, 10000000, 100000000, 1000000000};

// 10^1 to 10^19: the smallest numbers of 2 to 20 digits.
constexpr std::uint64_t digit_limits[] = {10ULL,
                                          100ULL,
                                          1000ULL,
                                          10000ULL,
                                          100000ULL,
                                          1000000ULL,
                                          10000000ULL,
                                          100000000ULL,
                                          1000000000ULL,
                                          10000000000ULL,
                                          100000000000ULL,
                                          1000000000000ULL,
                                          10000000000000ULL,
                                          100000000000000ULL,
                                          1000000000000000ULL,
                                          10000000000000000ULL,
                                          100000000000000000ULL,
                                          1000000000000000000ULL,
                                          10000000000000000000ULL};

// q = |v| * 10^d rounded to an integer, an exact half to the even one. v is finite and
// |v| = m * 2^e with m below 2^24; with d at most 9, m * 10^d stays below 2^54, and for e
// up to 9 the shifted product below 2^63. False beyond that.
bool scaled_and_rounded(float v, int d, std::uint64_t& q) {
  const auto bits = std::bit_cast<std::uint32_t>(v);
  const auto biased = static_cast<int>((bits >> 23) & 0xff);
  const std::uint64_t m = biased == 0 ? bits & 0x7fffff : (bits & 0x7fffff) | 0x800000;
  const int e = biased == 0 ? -149 : biased - 150;
  if (d > 9 || e > 9) return false;
  const std::uint64_t scaled = m * powers_of_ten[d];
  if (e >= 0) {
    q = scaled << e;
  } else if (e > -64) {
    const int shift = -e;
    q = scaled >> shift;
    const std::uint64_t rest = scaled - (q << shift);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    q += rest > half || (rest == half && (q & 1) != 0) ? 1 : 0;
  } else {
    q = 0;  // below 2^54 / 2^64: less than half
  }
  return true;
}

// The general walk for one field, for the values the exact fast paths leave out.
void edit_by_walk(char* out, int width, const edit_item& item, const edit_value& value) {
  const edit_item list[] = {item};
  edited_write(std::span<char>(out, static_cast<std::size_t>(width)), list, {&value, 1});
}

}  // namespace

namespace {

// The number of decimal digits of n, at least 1.
inline int digit_count(std::uint64_t n) {
  int count = 1;
  while (count < 20 && n >= digit_limits[count - 1])
    ++count;
  return count;
}

// The field for q = |v| * 10^D rounded, written straight into out[0, w) from its right end:
// D decimals, the point, the integer digits (a 0 instead when there are none and the field
// has room), the sign, blanks. With D fixed the splits of q compile to multiplications.
template <int D>
void put_fixed(char* out, std::size_t w, std::uint64_t q, bool negative) {
  constexpr std::uint64_t scale = powers_of_ten[D];
  std::uint64_t integer = q / scale;
  auto fraction = static_cast<std::uint32_t>(q % scale);
  const std::size_t integer_digits =
      integer == 0 ? 0 : static_cast<std::size_t>(digit_count(integer));
  const std::size_t length = integer_digits + 1 + D + (negative ? 1 : 0);
  if (length > w) return fill_asterisks(out, w);
  char* p = out + w;
  for (int k = 0; k < D; ++k) {
    *--p = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  *--p = '.';
  if (integer == 0) {
    if (length < w) *--p = '0';  // only where the field has room
  } else {
    while (integer >= 10) {
      *--p = static_cast<char>('0' + integer % 10);
      integer /= 10;
    }
    *--p = static_cast<char>('0' + integer);
  }
  if (negative) *--p = '-';
  fill_blanks(out, static_cast<std::size_t>(p - out));
}

using fixed_writer = void (*)(char*, std::size_t, std::uint64_t, bool);
constexpr fixed_writer fixed_writers[] = {put_fixed<0>, put_fixed<1>, put_fixed<2>, put_fixed<3>,
                                          put_fixed<4>, put_fixed<5>, put_fixed<6>, put_fixed<7>,
                                          put_fixed<8>, put_fixed<9>};

}  // namespace

void edit_fixed(char* out, int width, int decimals, float v) {
  std::uint64_t q;
  const auto bits = std::bit_cast<std::uint32_t>(v);
  if ((bits & 0x7f800000) == 0x7f800000 || !scaled_and_rounded(v, decimals, q))
    return edit_by_walk(out, width, fixed_field(width, decimals), edit_value::real(v));
  // A value that rounds to zero shows no sign.
  const bool negative = q != 0 && (bits >> 31) != 0;
  fixed_writers[decimals](out, static_cast<std::size_t>(width), q, negative);
}

void edit_integer(char* out, int width, std::int32_t v) {
  char text[12];
  char* const end = text + sizeof text;
  char* p = end;
  std::uint32_t magnitude =
      v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (v < 0) *--p = '-';
  const auto w = static_cast<std::size_t>(width);
  const auto length = static_cast<std::size_t>(end - p);
  if (length > w) return fill_asterisks(out, w);
  put_text(out, w, {p, length});
}

std::size_t flat_length_bound(edit_list list, std::span<const edit_value> values) {
  std::size_t n = 0;
  std::size_t next = 0;
  for (const edit_item& item : list) {
    if (item.kind == edit_kind::literal_text) {
      n += item.text.size();
    } else if (item.kind == edit_kind::text_field && item.plain) {
      const edit_value* v = next < values.size() ? &values[next] : nullptr;
      if (v != nullptr && v->kind == edit_value::kind_t::text) n += v->text_value.size();
    } else {
      n += static_cast<std::size_t>(item.width);
    }
    if (item.takes_value()) ++next;
  }
  return n;
}

std::size_t flat_write(char* out, std::size_t capacity, edit_list list,
                       std::span<const edit_value> values) {
  // length: the record so far; pos: the current position. Positions between them were
  // passed over by a blank_skip and become blanks once something is written after them.
  std::size_t length = 0;
  std::size_t pos = 0;
  const edit_value* value = values.data();
  // Makes [pos, pos + width) part of the record; false when it does not fit.
  auto open = [&](std::size_t width) {
    if (pos + width > capacity) return false;
    if (pos > length) fill_blanks(out + length, pos - length);
    length = pos + width;
    return true;
  };
  for (const edit_item& item : list) {
    switch (item.kind) {
      case edit_kind::literal_text: {
        const std::size_t n = item.text.size();
        if (n == 0) break;
        if (!open(n)) return record_too_long;
        copy_short(out + pos, item.text.data(), n);
        pos += n;
        break;
      }
      case edit_kind::blank_skip:
        pos += static_cast<std::size_t>(item.width);
        break;
      case edit_kind::text_field: {
        const edit_value& v = *value++;
        const std::size_t width = v.kind != edit_value::kind_t::text || !item.plain
                                      ? static_cast<std::size_t>(item.width)
                                      : v.text_value.size();
        if (width == 0) break;
        if (!open(width)) return record_too_long;
        if (v.kind != edit_value::kind_t::text)
          fill_asterisks(out + pos, width);
        else
          put_text(out + pos, width, v.text_value);
        pos += width;
        break;
      }
      case edit_kind::integer_field: {
        const edit_value& v = *value++;
        const auto width = static_cast<std::size_t>(item.width);
        if (!open(width)) return record_too_long;
        if (v.kind != edit_value::kind_t::integer)
          fill_asterisks(out + pos, width);
        else
          edit_integer(out + pos, item.width, v.integer_value);
        pos += width;
        break;
      }
      case edit_kind::fixed_field: {
        const edit_value& v = *value++;
        const auto width = static_cast<std::size_t>(item.width);
        if (!open(width)) return record_too_long;
        if (v.kind != edit_value::kind_t::real)
          fill_asterisks(out + pos, width);
        else
          edit_fixed(out + pos, item.width, item.decimals, v.real_value);
        pos += width;
        break;
      }
      case edit_kind::record_break:
      case edit_kind::no_advance:
      case edit_kind::repeat_group:
        break;  // not in a flat list
    }
  }
  return length;
}

}  // namespace ref2zem
