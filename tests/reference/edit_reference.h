// Field editing as stated field by field, from the C library's conversions: the reference
// that the program's editors, the walk of an edit list and the flat writes are checked
// against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "reference/edit_walk.h"
#include "textio/edit_list.h"

namespace ref2zem::reference {

/// A fixed_field of width w with d decimals: snprintf's "%.*f" of the value widened to
/// double (exact in glibc: the exact binary value rounded, an exact half to the even
/// digit), then the field's own rules: no sign on a result of zero, no 0 before the point
/// unless the field has room for it, asterisks when too wide, and the words for infinities
/// and NaN.
std::string fixed_field_text(float v, int w, int d);

/// An integer_field of width w: snprintf's "%d", right-justified, or asterisks.
std::string integer_field_text(std::int32_t v, int w);

/// A text_field of width w (right-justified, or the text's first w characters).
std::string text_field_text(std::string_view text, int w);

/// The characters of a flat list's items for these values, blank skips included.
std::size_t flat_length_bound(edit_list list, std::span<const edit_value> values);

/// The one record a flat list (no group, break or no_advance) writes for these values,
/// without terminator: every field from the functions above, placed position by position.
std::string flat_record(edit_list list, std::span<const edit_value> values);

}  // namespace ref2zem::reference
