// The reports that end a run (the failure report, the math failure report and the console
// interrupt's report) and the failure catalogue they draw on.
#pragma once

#include <string>
#include <string_view>

namespace ref2zem {

/// Message numbers of the failure catalogue.
namespace messages {
inline constexpr int permission_denied = 9;
inline constexpr int end_of_file = 24;
inline constexpr int file_not_found = 29;
inline constexpr int open_failure = 30;
inline constexpr int write_error = 38;
inline constexpr int read_error = 39;
inline constexpr int no_such_device = 42;
inline constexpr int name_error = 43;
inline constexpr int syntax_error = 59;
inline constexpr int conversion_error = 64;
}  // namespace messages

/// "pelvan: severe (N): <text with unit and file>" followed by CR LF.
void append_failure_line(std::string& out, int message, int unit, std::string_view file);

/// The header line and up to 20 frame rows of the current call stack, each ended by CR LF.
/// skip frames are left out above the caller of this function.
void append_call_stack(std::string& out, int skip);

/// The failure report: the operating-system line when os_error is nonzero, the report line
/// and the call-stack listing, which leaves out skip frames above the caller.
std::string failure_report(int message, int unit, std::string_view file, int os_error, int skip);
/// The math failure report for "sqrt" or "acos", with its listing as failure_report's.
std::string math_report(std::string_view function, int skip);

/// The message number of a failed open and whether its report shows the system's text.
struct open_failure_report {
  int message;
  bool with_os_line;
};
open_failure_report open_failure_message(int error);

/// The interrupt's report line: "control-C" for SIGINT, "control-BREAK" for SIGQUIT,
/// "window-CLOSE" for the others.
std::string interrupt_report(int signal_number);
/// The exit status of an interrupted run: 130 for control-C (an aborted run must not look
/// like a success), 1 for control-BREAK, 2 for window-CLOSE.
int interrupt_status(int signal_number);

}  // namespace ref2zem
