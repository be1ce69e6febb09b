// Helpers that several test files share: a reference file of good entries, the check that
// an output holds only whole lines, a report without its call-stack listing, and the
// interrupt a test raises without a signal.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "textio/interrupts.h"

namespace test_support {

/// A report up to its call-stack listing, whose addresses depend on the build.
inline std::string report_head(const std::string& err) {
  return err.substr(0, err.find("Image"));
}

/// count good entries, titled "Entry 1", "Entry 2"...: each gives a table line of three
/// elements and two lines of echo.
inline std::string entries(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i)
    text += "Entry " + std::to_string(i) + "\nC6 H12 O6\n10 10 20 90 90 120\ndescriptor\n";
  return text;
}

/// The number of lines, each ended by CR LF; a partial last line fails the test. With
/// numbered, the table's lines must be numbered 1, 2, 3...
inline int complete_lines(const std::string& text, bool numbered) {
  int lines = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "a partial last line: " << text.substr(at, 40);
      break;
    }
    ++lines;
    if (numbered) {
      char id[16];
      std::snprintf(id, sizeof id, "\"%7d\";", lines);
      EXPECT_EQ(text.compare(at, 10, id), 0) << text.substr(at, 20);
    }
    at = end + 2;
  }
  return lines;
}

/// Records an interrupt as the handler of signal_number does (a nonzero one counts as an
/// arrival), or clears it with 0, so that a test can raise one at a chosen moment.
inline void set_pending_interrupt(int signal_number) {
  ref2zem::interrupt_detail::signal_number = signal_number;
  if (signal_number != 0)
    ref2zem::interrupt_detail::arrivals = ref2zem::interrupt_detail::arrivals + 1;
}

}  // namespace test_support
