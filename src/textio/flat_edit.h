// The field editors, and the edit of single-record layouts straight into a character
// buffer. A flat edit_list (no repeat group, record break or no_advance) with one value per
// field is edited item after item into the buffer, giving exactly the characters the
// general walk (edited_write) gives before the record terminator; both use the editors
// below for every field.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "textio/edit_list.h"
#include "textio/fixed_text.h"

namespace ref2zem {

/// True when the list writes one record and takes each of its values once: it holds no
/// repeat_group, record_break or no_advance.
constexpr bool is_flat(edit_list list) {
  for (const edit_item& item : list)
    if (item.kind == edit_kind::repeat_group || item.kind == edit_kind::record_break ||
        item.kind == edit_kind::no_advance)
      return false;
  return true;
}

/// The number of value-taking fields of the list.
constexpr std::size_t value_field_count(edit_list list) {
  std::size_t n = 0;
  for (const edit_item& item : list)
    if (item.takes_value()) ++n;
  return n;
}

/// flat_write's result when the record would not fit in the buffer.
inline constexpr std::size_t record_too_long = static_cast<std::size_t>(-1);

/// out[0, width) = v in a fixed_field of that width and decimals: rounded exactly from the
/// value the real holds (an exact half to the even digit), no sign on a value that rounds
/// to zero, the 0 before the point only where the field has room, asterisks when the text
/// is wider than the field, and " Infinity", " -Infinity" or " NaN" cut at the field.
void edit_fixed(char* out, int width, int decimals, float v);

namespace flat_detail {

using fixed_detail::copy_short;

inline constexpr char sixteen_blanks[] = "                ";
inline constexpr char sixteen_asterisks[] = "****************";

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

/// out[0, width) = the text right-justified in width characters, or its first width
/// characters.
inline void put_text(char* out, std::size_t width, std::string_view text) {
  if (width > text.size()) {
    const std::size_t pad = width - text.size();
    fill_blanks(out, pad);
    copy_short(out + pad, text.data(), text.size());
  } else {
    copy_short(out, text.data(), width);
  }
}

inline constexpr std::uint64_t powers_of_ten[] = {1,      10,      100,      1000,      10000,
                                                  100000, 1000000, 10000000, 100000000, 1000000000};

/// v * 10^D rounded to an integer, an exact half to the even one, as a 64-bit pattern: the
/// rounded value itself where it is not negative and below 2^51, else a pattern of 2^51 or
/// more when read unsigned (a negative value, one too large, no finite value). v * 10^D is
/// exact in double (24 + 14 bits), so one rounding of it is the exact rounding.
template <int D>
inline std::uint64_t scaled_rounded_bits(float v) {
  static_assert(D >= 0 && D <= 4);
  const double scaled = static_cast<double>(v) * static_cast<double>(powers_of_ten[D]);
#if defined(__SSE2__) && defined(__x86_64__)
  // The conversion rounds in the current mode, the default nearest-even one; beyond the
  // 64-bit range and for NaN it gives 2^63.
  return static_cast<std::uint64_t>(_mm_cvtsd_si64(_mm_set_sd(scaled)));
#else
  // Below 2^51 in magnitude, adding and taking away 1.5 * 2^52 rounds it in the default
  // rounding mode, negative values too; one comparison keeps the conversion in range and
  // fails NaN.
  if (!(scaled < 0x1p51 && scaled > -0x1p51)) return std::uint64_t{1} << 63;
  return static_cast<std::uint64_t>(static_cast<std::int64_t>((scaled + 0x1.8p52) - 0x1.8p52));
#endif
}

/// q = |v| * 10^D rounded, an exact half to the even one: true when q < Limit and v is not
/// negative (or rounds to zero, whose field shows no sign either), false for every other
/// value.
template <int D, std::uint32_t Limit>
inline bool scaled_below(float v, std::uint32_t& q) {
  static_assert(Limit < (std::uint64_t{1} << 51));
  const std::uint64_t rounded = scaled_rounded_bits<D>(v);
  q = static_cast<std::uint32_t>(rounded);
  return rounded < Limit;  // a negative rounded value fails, read unsigned
}

static_assert(std::endian::native == std::endian::little,
              "the words hold characters in memory order");

// Four-digit texts of 0 to 9999, each as one 32-bit word in memory order: every_digit
// "0000" to "9999", last_kept with the leading zeros blank but the last digit ("   0" for
// 0). They edit the table line's fixed fields and the integer fields. Two-digit tables of
// 600 bytes in their place make a real-shaped conversion of 1,000,000 entries take 264 ms
// instead of 254 (+4%), and a table line in the edit benchmark 39 ns instead of 28.
struct digit_quad_tables {
  std::array<std::uint32_t, 10000> every_digit;
  std::array<std::uint32_t, 10000> last_kept;
};
inline constexpr digit_quad_tables digit_quads = [] {
  digit_quad_tables t{};
  for (std::uint32_t n = 0; n < 10000; ++n) {
    std::uint32_t every = 0;
    std::uint32_t last = 0;
    for (std::uint32_t k = 0, p = 1000; k < 4; ++k, p /= 10) {
      const std::uint32_t digit = '0' + n / p % 10;
      every |= digit << (8 * k);
      last |= (n >= p || k == 3 ? digit : std::uint32_t{blank}) << (8 * k);
    }
    t.every_digit[n] = every;
    t.last_kept[n] = last;
  }
  return t;
}();

/// out[0, n) = the first n bytes of word in memory order, n at most 8, in at most two
/// stores.
inline void store_bytes(char* out, std::uint64_t word, std::size_t n = 8) {
  if (n == 8) {
    std::memcpy(out, &word, 8);
  } else if (n >= 4) {
    const auto first = static_cast<std::uint32_t>(word);
    const auto last = static_cast<std::uint32_t>(word >> (8 * (n - 4)));
    std::memcpy(out, &first, 4);
    std::memcpy(out + n - 4, &last, 4);
  } else if (n >= 2) {
    const auto first = static_cast<std::uint16_t>(word);
    const auto last = static_cast<std::uint16_t>(word >> (8 * (n - 2)));
    std::memcpy(out, &first, 2);
    std::memcpy(out + n - 2, &last, 2);
  } else if (n == 1) {
    *out = static_cast<char>(word);
  }
}

inline constexpr std::uint32_t four_blanks = 0x20202020;

/// out[0, width) = v right-justified in an integer_field of that width, or asterisks when
/// its digits and sign need more. The magnitude's twelve characters are three four-digit
/// groups from the digit tables: the group holding the first digit with its leading zeros
/// blank, the groups before it blank. A minus sign takes the blank before the first digit.
inline void put_integer(char* out, std::size_t width, std::int32_t v) {
  const digit_quad_tables& t = digit_quads;
  const std::uint32_t magnitude =
      v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
  // A field of up to four (eight) characters holds one group (two): more digits are asterisks.
  if ((width <= 4 && magnitude >= 10000) || (width <= 8 && magnitude >= 100000000))
    return fill_asterisks(out, width);
  const std::uint32_t low = magnitude % 10000;
  const std::uint32_t rest = magnitude / 10000;
  const std::uint32_t high = rest / 10000;  // at most 42
  // top holds characters 0 to 3 of the twelve, tail characters 4 to 11.
  std::uint32_t top = four_blanks;
  std::uint64_t tail;
  if (rest == 0) {
    tail = four_blanks | std::uint64_t{t.last_kept[low]} << 32;
  } else if (high == 0) {
    tail = t.last_kept[rest] | std::uint64_t{t.every_digit[low]} << 32;
  } else {
    top = t.last_kept[high];
    tail = t.every_digit[rest % 10000] | std::uint64_t{t.every_digit[low]} << 32;
  }
  // A blank xor a blank is 0, a digit xor a blank is not: the blanks before the first digit.
  const std::size_t blanks =
      high != 0 ? static_cast<std::size_t>(std::countr_zero(top ^ four_blanks)) / 8
                : 4 + static_cast<std::size_t>(std::countr_zero(tail ^ 0x2020202020202020)) / 8;
  const std::size_t n = 12 - blanks + (v < 0 ? 1 : 0);
  if (n > width) return fill_asterisks(out, width);
  if (v < 0) {
    // The blank at 12 - n becomes '-' (a blank xor 0x0d).
    const std::size_t at = 12 - n;
    if (at >= 4)
      tail ^= std::uint64_t{0x0d} << (8 * (at - 4));
    else
      top ^= std::uint32_t{0x0d} << (8 * at);
  }
  if (width >= 12) {
    fill_blanks(out, width - 12);
    store_bytes(out + width - 12, top, 4);
    store_bytes(out + width - 8, tail, 8);
  } else if (width > 8) {
    store_bytes(out, top >> (8 * (12 - width)), width - 8);
    store_bytes(out + width - 8, tail, 8);
  } else {
    store_bytes(out, tail >> (8 * (8 - width)), width);
  }
}

// The fixed field W.D from the digit tables: true with out[0, W) written, false with
// nothing written for every value the tables do not take (a sign, more than K integer
// digits, no finite value).
template <int W, int D, int K>
inline bool put_fixed_by_tables(char* out, float v) {
  static_assert((W == 9 && D == 4 && K == 4) || (W == 7 && D == 3 && K == 3) ||
                (W == 12 && D == 2 && K == 6));
  const digit_quad_tables& t = digit_quads;
  std::uint32_t q;
  if (!scaled_below<D, static_cast<std::uint32_t>(powers_of_ten[K + D])>(v, q)) return false;
  if constexpr (D == 4) {
    // "iiii.ffff": the integer group, the point and three decimals, then the four decimals.
    const std::uint32_t decimals = t.every_digit[q % 10000];
    store_bytes(out,
                t.last_kept[q / 10000] | std::uint64_t{'.'} << 32 | std::uint64_t{decimals} << 40);
    store_bytes(out + 5, decimals, 4);
  } else if constexpr (D == 3) {
    // "iii.fff": the last three characters of each group's four.
    store_bytes(out,
                t.last_kept[q / 1000] >> 8 | std::uint32_t{'.'} << 24 |
                    std::uint64_t{t.every_digit[q % 1000] >> 8} << 32,
                7);
  } else {
    // A blank, the two high integer digits in a group of four, the four low ones, ".ff".
    const std::uint32_t integer = q / 100;
    const std::uint32_t high = integer / 10000;
    const std::uint32_t low = (high != 0 ? t.every_digit : t.last_kept)[integer % 10000];
    store_bytes(out, blank | std::uint64_t{high != 0 ? t.last_kept[high] : four_blanks} << 8 |
                         std::uint64_t{low} << 40);
    store_bytes(out + 8,
                low >> 24 | std::uint32_t{'.'} << 8 | (t.every_digit[q % 100] & 0xffff0000), 4);
  }
  return true;
}

/// The digit-table shapes: the table line's cell lengths, angles and volume.
constexpr int table_integer_digits(int w, int d) {
  return w == 9 && d == 4 ? 4 : w == 7 && d == 3 ? 3 : w == 12 && d == 2 ? 6 : 0;
}

/// The fixed field W.D into out[0, W), K of its integer digits from the digit tables where
/// they take the value, else by edit_fixed. Routed to edit_fixed alone, the table line makes
/// a real-shaped conversion of 1,000,000 entries take 389 ms instead of 271 (+44%).
template <int W, int D, int K>
inline void put_fixed_fast(char* out, float v) {
  if (!put_fixed_by_tables<W, D, K>(out, v)) edit_fixed(out, W, D, v);
}

/// The fixed field W.D into out[0, W): put_fixed_fast for the digit-table shapes, else
/// edit_fixed.
template <int W, int D>
inline void put_fixed_field(char* out, float v) {
  constexpr int K = table_integer_digits(W, D);
  if constexpr (K > 0)
    put_fixed_fast<W, D, K>(out, v);
  else
    edit_fixed(out, W, D, v);
}

// The record being written: pos is the current position, length the end of the last
// field written. A blank_skip writes its blanks at once, so that a field after it needs no
// test; they become part of the record only when something is written after them.
struct record_cursor {
  char* out;
  std::size_t pos = 0;
  std::size_t length = 0;
  char* at() const { return out + pos; }
  void pass(std::size_t width) {
    pos += width;
    length = pos;
  }
};

template <const auto& Items, std::size_t I>
constexpr std::size_t value_index() {
  std::size_t n = 0;
  for (std::size_t k = 0; k < I; ++k)
    if (Items[k].takes_value()) ++n;
  return n;
}

// The field's value where its kind is known at compile time: a std::string_view for a
// text_field, a std::int32_t for an integer_field, a float for a fixed_field.
template <edit_kind Kind>
using typed_value =
    std::conditional_t<Kind == edit_kind::text_field, std::string_view,
                       std::conditional_t<Kind == edit_kind::integer_field, std::int32_t, float>>;

template <class V>
inline constexpr bool is_field_value =
    std::is_same_v<V, edit_value> || std::is_same_v<V, std::string_view> ||
    std::is_same_v<V, std::int32_t> || std::is_same_v<V, float>;

// A value-taking item edited from a value of its own kind.
template <const auto& Items, std::size_t I>
inline void put_value(record_cursor& r, const typed_value<Items[I].kind>& v) {
  constexpr edit_item Item = Items[I];
  constexpr auto w = static_cast<std::size_t>(Item.width);
  if constexpr (Item.kind == edit_kind::text_field && Item.plain) {
    // Copied without a call: converting 100,000 real-shaped entries takes 191.9 M
    // instructions against 193.7 M with memcpy (synthetic ones: 314.6 M against 315.7 M).
    fixed_detail::copy_forward(r.at(), v.data(), v.size());
    if (!v.empty()) r.pass(v.size());
  } else if constexpr (Item.kind == edit_kind::text_field) {
    put_text(r.at(), w, v);
    r.pass(w);
  } else if constexpr (Item.kind == edit_kind::integer_field) {
    put_integer(r.at(), w, v);
    r.pass(w);
  } else {
    put_fixed_field<Item.width, Item.decimals>(r.at(), v);
    r.pass(w);
  }
}

// The same from an edit_value, whose kind is looked at when it is edited: a value of
// another kind fills the field with asterisks (a plain text field is then 0 wide).
template <const auto& Items, std::size_t I>
inline void put_value(record_cursor& r, const edit_value& v) {
  constexpr edit_item Item = Items[I];
  using kind = edit_value::kind_t;
  if constexpr (Item.kind == edit_kind::text_field) {
    if (v.kind == kind::text) return put_value<Items, I>(r, v.text_value);
  } else if constexpr (Item.kind == edit_kind::integer_field) {
    if (v.kind == kind::integer) return put_value<Items, I>(r, v.integer_value);
  } else {
    if (v.kind == kind::real) return put_value<Items, I>(r, v.real_value);
  }
  if constexpr (!(Item.kind == edit_kind::text_field && Item.plain)) {
    constexpr auto w = static_cast<std::size_t>(Item.width);
    fill_asterisks(r.at(), w);
    r.pass(w);
  }
}

// Item I of the list, with everything about it but the value known at compile time.
template <const auto& Items, std::size_t I, class Values>
inline void put_item(record_cursor& r, const Values& values) {
  constexpr edit_item item = Items[I];
  if constexpr (item.kind == edit_kind::literal_text) {
    constexpr std::size_t n = item.text.size();
    if constexpr (n > 0) {
      std::memcpy(r.at(), item.text.data(), n);
      r.pass(n);
    }
  } else if constexpr (item.kind == edit_kind::blank_skip) {
    constexpr auto w = static_cast<std::size_t>(item.width);
    fill_blanks(r.at(), w);
    r.pos += w;
  } else if constexpr (item.takes_value()) {
    const auto& v = std::get<value_index<Items, I>()>(values);
    using V = std::remove_cvref_t<decltype(v)>;
    static_assert(std::is_same_v<V, edit_value> || std::is_same_v<V, typed_value<item.kind>>,
                  "a typed value is of its field's kind");
    put_value<Items, I>(r, v);
  }
}

// The characters of the items, plain text fields aside.
template <const auto& Items>
constexpr std::size_t fixed_characters() {
  std::size_t n = 0;
  for (const edit_item& item : Items) {
    if (item.kind == edit_kind::literal_text)
      n += item.text.size();
    else if (!(item.kind == edit_kind::text_field && item.plain))
      n += static_cast<std::size_t>(item.width);
  }
  return n;
}

inline std::size_t text_characters(std::string_view v) {
  return v.size();
}
inline std::size_t text_characters(const edit_value& v) {
  return v.kind == edit_value::kind_t::text ? v.text_value.size() : 0;
}

template <const auto& Items, std::size_t I, class Values>
inline std::size_t plain_characters(const Values& values) {
  constexpr edit_item item = Items[I];
  if constexpr (item.kind == edit_kind::text_field && item.plain) {
    return text_characters(std::get<value_index<Items, I>()>(values));
  } else {
    return 0;
  }
}

template <const auto& Items, class Values, std::size_t... I>
inline std::size_t bound_of(const Values& values, std::index_sequence<I...>) {
  return fixed_characters<Items>() + (plain_characters<Items, I>(values) + ... + 0);
}

template <const auto& Items, class Values, std::size_t... I>
inline std::size_t write_items(char* out, const Values& values, std::index_sequence<I...>) {
  record_cursor r{out};
  (put_item<Items, I>(r, values), ...);
  return r.length;
}

template <class... V>
using value_refs = std::tuple<const V&...>;

template <std::size_t>
using edit_value_at = edit_value;

template <std::size_t N, std::size_t... I>
inline value_refs<edit_value_at<I>...> refs_of(std::span<const edit_value, N> values,
                                               std::index_sequence<I...>) {
  return {values[I]...};
}

template <const auto& Items, class Values>
inline std::size_t write_flat(char* out, std::size_t capacity, const Values& values) {
  static_assert(is_flat(Items), "a flat list writes one record");
  static_assert(std::tuple_size_v<Values> == value_field_count(Items), "one value per field");
  constexpr auto items = std::make_index_sequence<std::size(Items)>();
  if (bound_of<Items>(values, items) > capacity) return record_too_long;
  return write_items<Items>(out, values, items);
}

}  // namespace flat_detail

/// The characters of a flat list's items for these values, blank skips included: at least
/// the record's length, and the buffer flat_write needs.
template <const auto& Items>
inline std::size_t flat_record_bound(std::span<const edit_value, value_field_count(Items)> values) {
  return flat_detail::bound_of<Items>(
      flat_detail::refs_of(values, std::make_index_sequence<value_field_count(Items)>()),
      std::make_index_sequence<std::size(Items)>());
}

/// The same for values of their fields' kinds (see flat_write).
template <const auto& Items, class... V>
requires(sizeof...(V) == value_field_count(Items) &&
         (flat_detail::is_field_value<V> && ...)) inline std::size_t
    flat_record_bound(const V&... values) {
  return flat_detail::bound_of<Items>(flat_detail::value_refs<V...>(values...),
                                      std::make_index_sequence<std::size(Items)>());
}

/// Edits the values into out[0, capacity) through a flat list known at compile time (a
/// constant array of items) that has exactly one field per value, and returns the record's
/// length: the characters edited_write writes before the record terminator. The walk over
/// the items is unrolled and every width, literal and decimal count is a constant. Returns
/// record_too_long, writing nothing, when capacity is below flat_record_bound.
template <const auto& Items>
inline std::size_t flat_write(char* out, std::size_t capacity,
                              std::span<const edit_value, value_field_count(Items)> values) {
  return flat_detail::write_flat<Items>(
      out, capacity,
      flat_detail::refs_of(values, std::make_index_sequence<value_field_count(Items)>()));
}

/// The same with each value given in its field's own type (std::string_view, std::int32_t,
/// float), or as an edit_value: a typed value is edited with no look at its kind, and a
/// value of the wrong type does not compile.
template <const auto& Items, class... V>
requires(sizeof...(V) == value_field_count(Items) &&
         (flat_detail::is_field_value<V> && ...)) inline std::size_t
    flat_write(char* out, std::size_t capacity, const V&... values) {
  return flat_detail::write_flat<Items>(out, capacity, flat_detail::value_refs<V...>(values...));
}

}  // namespace ref2zem
