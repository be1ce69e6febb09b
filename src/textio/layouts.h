// Temporary: the prompt layout until the record layouts land.
#pragma once
#include <string_view>
#include "textio/streams.h"
namespace ref2zem {
inline void write_prompt(streams& s, std::string_view prompt) {
  s.write_record(units::console_output, prompt, false);
}
}  // namespace ref2zem
