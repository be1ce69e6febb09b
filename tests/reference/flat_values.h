// flat_write and flat_record_bound of driver/table_line.h with the values given as
// edit_values, whose kind is looked at when each is edited: the form the tests hand random
// values and the walk's value lists to. A value of another kind than its field's fills the
// field with asterisks (a plain text field is then 0 wide), as the walk does.
#pragma once

#include <cstddef>
#include <span>
#include <utility>

#include "driver/table_line.h"
#include "reference/edit_walk.h"

namespace ref2zem {

namespace flat_detail {

template <edit_kind Kind>
inline constexpr bool takes_value_of<edit_value, Kind> = true;

template <>
inline constexpr bool is_field_value<edit_value> = true;

// Found for an edit_value by the writer's unqualified call.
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
    field_detail::fill_asterisks(r.at(), w);
    r.pass(w);
  }
}

template <std::size_t>
using edit_value_at = edit_value;

template <std::size_t N, std::size_t... I>
inline value_refs<edit_value_at<I>...> refs_of(std::span<const edit_value, N> values,
                                               std::index_sequence<I...>) {
  return {values[I]...};
}

}  // namespace flat_detail

// Found for an edit_value by the bound's unqualified call.
inline std::size_t text_characters(const edit_value& v) {
  return v.kind == edit_value::kind_t::text ? v.text_value.size() : 0;
}

/// flat_record_bound of the values.
template <const auto& Items>
inline std::size_t flat_record_bound(std::span<const edit_value, value_field_count(Items)> values) {
  return flat_detail::bound_of<Items>(
      flat_detail::refs_of(values, std::make_index_sequence<value_field_count(Items)>()),
      std::make_index_sequence<std::size(Items)>());
}

/// flat_write of the values.
template <const auto& Items>
inline std::size_t flat_write(char* out, std::size_t capacity,
                              std::span<const edit_value, value_field_count(Items)> values) {
  return flat_detail::write_flat<Items>(
      out, capacity,
      flat_detail::refs_of(values, std::make_index_sequence<value_field_count(Items)>()));
}

}  // namespace ref2zem
