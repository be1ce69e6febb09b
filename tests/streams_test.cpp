// The streams acting on an interrupt: the report, the disconnection of every stream and the
// exit status of each signal.
#include "textio/streams.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "doubles/memory_io.h"
#include "test_support.h"

namespace ref2zem {
namespace {

using test_support::set_pending_interrupt;

struct interrupt_case {
  int signal_number;
  const char* event;
  int status;
};

TEST(Interrupts, ReportDisconnectAndExit) {
  for (auto c :
       {interrupt_case{SIGINT, "control-C", 130}, interrupt_case{SIGQUIT, "control-BREAK", 1},
        interrupt_case{SIGHUP, "window-CLOSE", 2}, interrupt_case{SIGTERM, "window-CLOSE", 2}}) {
    memory_io io;
    const int status = run_with(io, [&](streams& s) {
      s.write_record(27, "one");
      s.write_record(27, "two");
      set_pending_interrupt(c.signal_number);
      s.write_record(27, "three");  // the interrupt is acted on after this record
      ADD_FAILURE() << "the run went on";
    });
    set_pending_interrupt(0);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(io.standard_error, std::string("pelvan: error (200): program aborting due to ") +
                                     c.event + " event\r\n");
    EXPECT_EQ(io.files["/mem/duxa.27"], "one\r\ntwo\r\nthree\r\n");
  }
}

}  // namespace
}  // namespace ref2zem
