// A whole run: the dialogue, the entry conversion loop and the end of the run.
#pragma once

#include <cstdint>

#include "textio/streams.h"

namespace ref2zem {

/// Converts every entry of the reference file (stream 25) into a table line (stream 27),
/// numbering them from entry_number + 1, until the reference file ends where a title is
/// expected; then disconnects the error log and the reference file and stops the run.
[[noreturn]] void convert_entries(streams& s, std::int32_t entry_number);

/// The dialogue, then the conversion.
[[noreturn]] void run(streams& s);

}  // namespace ref2zem
