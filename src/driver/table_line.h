// The entry id and the table line, edited straight into a character buffer: the two lines
// the entry loop (conversion.cpp) writes for every entry. Their layouts are the constant
// edit lists of textio/layouts.h; a flat list (no repeat group, record break or
// no_advance) known at compile time is edited item after item, every width, literal and
// decimal count a constant, each field by the field editors (textio/field_edit.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "textio/edit_list.h"
#include "textio/field_edit.h"
#include "textio/fixed_text.h"
#include "textio/layouts.h"
#include "textio/streams.h"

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

namespace flat_detail {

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

/// Whether a value of type V is handed to a field of that kind: its own type only, so that
/// a value of the wrong type does not compile. The tests' form with edit_values
/// (tests/reference/flat_values.h) admits those too, and adds the put_value and
/// text_characters that the unqualified calls below find for them.
template <class V, edit_kind Kind>
inline constexpr bool takes_value_of = std::is_same_v<V, typed_value<Kind>>;

template <class V>
inline constexpr bool is_field_value = std::is_same_v<V, std::string_view> ||
                                       std::is_same_v<V, std::int32_t> || std::is_same_v<V, float>;

// A value-taking item edited from a value of its own kind.
template <const auto& Items, std::size_t I>
inline void put_value(record_cursor& r, const typed_value<Items[I].kind>& v) {
  constexpr edit_item Item = Items[I];
  constexpr auto w = static_cast<std::size_t>(Item.width);
  if constexpr (Item.kind == edit_kind::text_field && Item.plain) {
    // Copied without a call.
    fixed_detail::copy_forward(r.at(), v.data(), v.size());
    if (!v.empty()) r.pass(v.size());
  } else if constexpr (Item.kind == edit_kind::text_field) {
    edit_text(r.at(), w, v);
    r.pass(w);
  } else if constexpr (Item.kind == edit_kind::integer_field) {
    edit_integer(r.at(), w, v);
    r.pass(w);
  } else {
    edit_fixed<Item.width, Item.decimals>(r.at(), v);
    r.pass(w);
  }
}

// The leading items whose places are known at compile time: those before the first plain
// text field, whose width is its value's.
template <const auto& Items>
constexpr std::size_t placed_items() {
  std::size_t k = 0;
  while (k < std::size(Items) && !(Items[k].kind == edit_kind::text_field && Items[k].plain))
    ++k;
  return k;
}

// The characters of the placed items.
template <const auto& Items>
constexpr std::size_t placed_width() {
  std::size_t n = 0;
  for (std::size_t k = 0; k < placed_items<Items>(); ++k)
    n += Items[k].kind == edit_kind::literal_text ? Items[k].text.size()
                                                  : static_cast<std::size_t>(Items[k].width);
  return n;
}

// The placed items' literals and blank skips in their places, blanks where the fields go:
// written in one copy before the fields, which then write their own characters only.
template <const auto& Items>
inline constexpr std::array<char, placed_width<Items>()> placed_constants = [] {
  std::array<char, placed_width<Items>()> t{};
  std::size_t pos = 0;
  for (std::size_t k = 0; k < placed_items<Items>(); ++k) {
    if (Items[k].kind == edit_kind::literal_text) {
      for (const char c : Items[k].text)
        t[pos++] = c;
    } else {
      for (int i = 0; i < Items[k].width; ++i)
        t[pos++] = blank;
    }
  }
  return t;
}();

// out[0, N) = from[0, N), N known at compile time, in 16-byte moves (the last one ending at
// N), not in a call or a string move.
template <std::size_t N>
inline void copy_constant(char* out, const char* from) {
  if constexpr (N >= 16) {
    [&]<std::size_t... k>(std::index_sequence<k...>) {
      (std::memcpy(out + 16 * k, from + 16 * k, 16), ...);
    }
    (std::make_index_sequence<N / 16>());
    if constexpr (N % 16 != 0) std::memcpy(out + N - 16, from + N - 16, 16);
  } else {
    fixed_detail::copy_short(out, from, N);
  }
}

// Item I of the list, with everything about it but the value known at compile time. The
// literals and blank skips of the placed items are in place already: the cursor passes them.
template <const auto& Items, std::size_t I, class Values>
inline void put_item(record_cursor& r, const Values& values) {
  constexpr edit_item item = Items[I];
  constexpr bool placed = I < placed_items<Items>();
  if constexpr (item.kind == edit_kind::literal_text) {
    constexpr std::size_t n = item.text.size();
    if constexpr (n > 0) {
      if constexpr (!placed) std::memcpy(r.at(), item.text.data(), n);
      r.pass(n);
    }
  } else if constexpr (item.kind == edit_kind::blank_skip) {
    constexpr auto w = static_cast<std::size_t>(item.width);
    if constexpr (!placed) field_detail::fill_blanks(r.at(), w);
    r.pos += w;
  } else if constexpr (item.takes_value()) {
    const auto& v = std::get<value_index<Items, I>()>(values);
    static_assert(takes_value_of<std::remove_cvref_t<decltype(v)>, item.kind>,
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
  copy_constant<placed_width<Items>()>(out, placed_constants<Items>.data());
  (put_item<Items, I>(r, values), ...);
  return r.length;
}

template <class... V>
using value_refs = std::tuple<const V&...>;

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
template <const auto& Items, class... V>
requires(sizeof...(V) == value_field_count(Items) &&
         (flat_detail::is_field_value<V> && ...)) inline std::size_t
    flat_record_bound(const V&... values) {
  return flat_detail::bound_of<Items>(flat_detail::value_refs<V...>(values...),
                                      std::make_index_sequence<std::size(Items)>());
}

/// Edits the values into out[0, capacity) through a flat list known at compile time (a
/// constant array of items) that has exactly one field per value, each given in its field's
/// own type (std::string_view, std::int32_t, float), and returns the record's length. The
/// walk over the items is unrolled. Returns record_too_long, writing nothing, when capacity
/// is below flat_record_bound.
template <const auto& Items, class... V>
requires(sizeof...(V) == value_field_count(Items) &&
         (flat_detail::is_field_value<V> && ...)) inline std::size_t
    flat_write(char* out, std::size_t capacity, const V&... values) {
  return flat_detail::write_flat<Items>(out, capacity, flat_detail::value_refs<V...>(values...));
}

static_assert(std::size(layouts::entry_number_items) == 1 &&
              layouts::entry_number_items[0].kind == edit_kind::integer_field &&
              layouts::entry_number_items[0].width == 7);

/// entry_id = the entry number right-justified in 7 characters, or 7 asterisks when it needs
/// more, edited in place in the entry's text.
inline void edit_entry_id(fixed_text<7>& entry_id, std::int32_t entry_number) {
  edit_integer(entry_id.data(), entry_id.capacity, entry_number);
}

/// One table line to stream 27. cell holds a, b, c, alpha, beta, gamma. The descriptor, the
/// formula text and the title are written exactly as given (the callers pass the descriptor
/// and the title at their trimmed lengths). Inline into the entry loop.
inline void write_table_line(streams& s, const fixed_text<7>& entry_id,
                             std::span<const float, 6> cell, float volume, int element_count,
                             std::string_view descriptor, std::string_view formula_text,
                             std::string_view title) {
  const std::string_view id = entry_id.view();
  const std::int32_t zero = 0;
  const std::int32_t count = element_count;
  const std::size_t bound = flat_record_bound<layouts::table_line_items>(
      id, zero, cell[0], cell[1], cell[2], cell[3], cell[4], cell[5], volume, count, descriptor,
      formula_text, title);
  char* const line = s.begin_record(units::table, bound);
  s.end_record(flat_write<layouts::table_line_items>(line, bound, id, zero, cell[0], cell[1],
                                                     cell[2], cell[3], cell[4], cell[5], volume,
                                                     count, descriptor, formula_text, title));
}

}  // namespace ref2zem
