/*
 * Builds, as strings ended by CR LF, the texts that end a run, and maps errno values and signals
 * to message numbers and exit statuses. A failure report joins an optional operating-system line,
 * a catalogue text filled with unit and file, and a listing of the call stack; the math report
 * ends with the same listing. The pieces are appended to one caller-owned string, and nothing is
 * written to a descriptor here. The functions share only the constant catalogue, so they need no
 * order of calls.
 */
#include "textio/reports.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ref2zem {

namespace {

// The text must hold %d once and %s once, in that order, because append_failure_line cuts it at
// those two places without checking that they were found.
struct catalogue_entry {
  int message;
  const char* text;
};

constexpr catalogue_entry catalogue[] = {
    {9, "permission to access file denied, unit %d, file %s"},
    {24, "end-of-file during read, unit %d, file %s"},
    {29, "file not found, unit %d, file %s"},
    {30, "open failure, unit %d, file %s"},
    {38, "error during write, unit %d, file %s"},
    {39, "error during read, unit %d, file %s"},
    {42, "no such device, unit %d, file %s"},
    {43, "file name specification error, unit %d, file %s"},
    {59, "list-directed I/O syntax error, unit %d, file %s"},
    {64, "input conversion error, unit %d, file %s"},
};

constexpr std::string_view crlf = "\r\n";

// The routine name without its parameter list: "ns::f(int)" gives "ns::f".
std::string routine_name(const char* symbol) {
  if (symbol == nullptr) return "Unknown";
  int status = 0;
  char* demangled = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
  // A symbol that does not demangle, such as the plain C name main, is used as it stands.
  std::string name = status == 0 && demangled ? demangled : symbol;
  std::free(demangled);
  // Parentheses inside template arguments do not end the name: "ns::g<void (int)>::f(int)" gives
  // "ns::g<void (int)>::f". One at position 0 is passed over too, as it cannot follow a name.
  int depth = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '<') ++depth;
    if (name[i] == '>') --depth;
    if (name[i] == '(' && depth == 0 && i > 0) {
      name.resize(i);
      break;
    }
  }
  return name;
}

// The catalogue text of a message number, with %d for the unit and %s for the file.
std::string_view catalogue_text(int message) {
  for (const auto& entry : catalogue)
    if (entry.message == message) return entry.text;
  return "unknown failure, unit %d, file %s";
}

// "pelvan: " and the operating system's text for the error, followed by CR LF.
void append_os_error_line(std::string& out, int os_error) {
  out += "pelvan: ";
  out += std::strerror(os_error);
  out += crlf;
}

}  // namespace

void append_failure_line(std::string& out, int message, int unit, std::string_view file) {
  std::string_view text = catalogue_text(message);
  out += "pelvan: severe (";
  out += std::to_string(message);
  out += "): ";
  // The text is cut and joined rather than used as a printf format, so a percent sign in the file
  // name is copied unchanged. For message 29, %d is at 21 and %s at 30, which leaves the 7
  // characters ", file " between them.
  const auto unit_at = text.find("%d");
  const auto file_at = text.find("%s");
  out += text.substr(0, unit_at);
  out += std::to_string(unit);
  out += text.substr(unit_at + 2, file_at - unit_at - 2);
  out += file;
  out += text.substr(file_at + 2);
  out += crlf;
}

__attribute__((noinline)) void append_call_stack(std::string& out, int skip) {
  constexpr int max_rows = 20;
  // Eight places beyond the rows hold the frames left out, so skip may be at most 7 here, and at
  // most 6 in the reports that add one to it.
  void* frames[max_rows + 8];
  const int first = 1 + skip;  // leave out this function itself
  const int count = backtrace(frames, max_rows + first);
  char line[256];
  // Each column is as wide as a row's field and the two spaces after it: 17 + 2 = 19, 8 + 2 = 10,
  // 10 + 2 = 12.
  std::snprintf(line, sizeof line, "%-19.19s%-10.10s%-19.19s%-12.12s%-19.19s", "Image", "PC",
                "Routine", "Line", "Source");
  out += line;
  out += crlf;
  for (int i = first; i < count && i < first + max_rows; ++i) {
    Dl_info info{};
    const char* module = "Unknown";
    std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(frames[i]);
    std::string routine = "Unknown";
    if (dladdr(frames[i], &info) != 0) {
      if (info.dli_fname != nullptr && *info.dli_fname != '\0') {
        const char* slash = std::strrchr(info.dli_fname, '/');
        module = slash ? slash + 1 : info.dli_fname;
      }
      // The offset from the module's load address stays the same wherever the module is loaded; a
      // frame that dladdr cannot place keeps its absolute address.
      offset -= reinterpret_cast<std::uintptr_t>(info.dli_fbase);
      routine = routine_name(info.dli_sname);
    }
    std::snprintf(line, sizeof line, "%-17.17s  %8.8lX  %-17.17s  %10.10s  %s", module,
                  static_cast<unsigned long>(offset), routine.c_str(), "Unknown", "Unknown");
    out += line;
    out += crlf;
  }
}

__attribute__((noinline)) std::string failure_report(int message, int unit, std::string_view file,
                                                     int os_error, int skip) {
  std::string report;
  if (os_error != 0) append_os_error_line(report, os_error);
  append_failure_line(report, message, unit, file);
  // One more frame is skipped for this function itself; being noinline, it has a frame of its own
  // to count.
  append_call_stack(report, skip + 1);
  return report;
}

__attribute__((noinline)) std::string math_report(std::string_view function, int skip) {
  std::string report = "\r\nrun-time error M6201: MATH\r\n- ";
  report += function;
  report += ": DOMAIN error\r\n";
  append_call_stack(report, skip + 1);
  return report;
}

open_failure_report open_failure_message(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return {messages::file_not_found, false};
    case EACCES:
    case EPERM:
    case EROFS:
      return {messages::permission_denied, false};
    case ENAMETOOLONG:
    case EINVAL:
      return {messages::name_error, false};
    case ENXIO:
    case ENODEV:
      return {messages::no_such_device, false};
    case EMFILE:
    case ENFILE:
      return {messages::open_failure, false};
    default:
      // Only an errno not listed above asks for the system's text, since the general message alone
      // would not tell its cause.
      return {messages::open_failure, true};
  }
}

std::string interrupt_report(int signal_number) {
  std::string report = "pelvan: error (200): program aborting due to ";
  switch (signal_number) {
    case SIGINT:
      report += "control-C";
      break;
    case SIGQUIT:
      report += "control-BREAK";
      break;
    default:
      report += "window-CLOSE";
  }
  report += " event\r\n";
  return report;
}

int interrupt_status(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      return 130;
    case SIGQUIT:
      return 1;
    default:
      return 2;
  }
}

}  // namespace ref2zem
