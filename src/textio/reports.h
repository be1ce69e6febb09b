// The texts of the failure reports: the message catalogue, the report line and the
// call-stack listing that follows it.
#pragma once

#include <string>
#include <string_view>

namespace ref2zem {

/// The catalogue text of a message number, with %d for the unit and %s for the file.
std::string_view catalogue_text(int message);

/// "pelvan: severe (N): <text with unit and file>" followed by CR LF.
void append_failure_line(std::string& out, int message, int unit, std::string_view file);

/// "pelvan: " and the operating system's text for the error, followed by CR LF.
void append_os_error_line(std::string& out, int os_error);

/// The header line and up to 20 frame rows of the current call stack, each ended by CR LF.
/// skip frames are left out above the caller of this function.
void append_call_stack(std::string& out, int skip);

}  // namespace ref2zem
