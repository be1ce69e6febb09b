// The plain assignment of a fixed-length text: what fixed_text::assign gives, for any span
// of characters, overlapping sources included.
#pragma once

#include <span>
#include <string_view>

namespace ref2zem::reference {

/// The target receives the first characters of the source, blank-filled when the source is
/// shorter; the excess of a longer source is dropped. Source and target may overlap.
void assign_text(std::span<char> target, std::string_view source);

}  // namespace ref2zem::reference
