// The moments where a signal, the end of the data and a failing write meet, each forced in
// its order: in memory through the fault-injecting io (a read that returns the end of the
// data with the interrupt recorded at once), and with the built program, which the test
// stops, signals and lets go on only once it is blocked where the race happens.
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <string>

#include "child_process.h"
#include "doubles/memory_io.h"
#include "driver/conversion.h"
#include "test_support.h"
#include "textio/streams.h"

namespace ref2zem {
namespace {

using child_process::read_file;
using child_process::scratch_folder;
using child_process::write_file;
using test_support::complete_lines;
using test_support::entries;
using test_support::report_head;
using test_support::set_pending_interrupt;
namespace fs = std::filesystem;

std::string interrupt_report(const std::string& event) {
  return "pelvan: error (200): program aborting due to " + event + " event\r\n";
}

// A whole run of the program in memory; its exit status.
int run_in_memory(io_system& io) {
  return run_with(io, [](streams& s) { run(s); });
}

// Every test leaves no interrupt behind for the next.
class InterruptFree : public testing::Test {
 protected:
  void SetUp() override { set_pending_interrupt(0); }
  void TearDown() override { set_pending_interrupt(0); }
};

template <class Case>
class InterruptFreeWith : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override { set_pending_interrupt(0); }
  void TearDown() override { set_pending_interrupt(0); }
};

// A read that returns the end of the data (or fails) with an interrupt recorded at the same
// moment, as when the writer of a pipe dies of the same control-C: the interrupt is the
// outcome, never an end-of-file or read report and never status 0.
struct end_of_input_case {
  const char* name;
  std::string replies;
  std::string reference;
  int fd;            // the descriptor whose read brings the end: 0 the console, 3 the file
  int failing_read;  // 0, or the read of fd that fails with EIO
  int signal_number;
  const char* event;
  int status;
  int table_lines;  // the entries converted before the end
  int log_lines;    // their echo, and that of an entry cut short after its formula
};

std::ostream& operator<<(std::ostream& out, const end_of_input_case& c) {
  return out << c.name;
}

class InterruptWithTheEndOfInput : public InterruptFreeWith<end_of_input_case> {};

TEST_P(InterruptWithTheEndOfInput, IsActedOnAfterTheRead) {
  const auto& c = GetParam();
  memory_io mem;
  mem.standard_input = c.replies;
  mem.files["/mem/entries.ref"] = c.reference;
  faulty_io io(mem);
  if (c.failing_read > 0) io.fail(faulty_io::operation::read, c.failing_read, EIO, c.fd);
  io.watch(faulty_io::operation::read, [&](int fd, long result) {
    if (fd == c.fd && result <= 0) set_pending_interrupt(c.signal_number);
  });
  EXPECT_EQ(run_in_memory(io), c.status);
  EXPECT_EQ(mem.standard_error, interrupt_report(c.event));
  if (c.fd != 0) {
    EXPECT_EQ(complete_lines(mem.files["/mem/entries.txt"], true), c.table_lines);
    EXPECT_EQ(complete_lines(mem.files["/mem/entries.err"], false), c.log_lines);
  }
  EXPECT_EQ(mem.open_descriptors(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, InterruptWithTheEndOfInput,
    testing::Values(end_of_input_case{"AtTheNamePrompt", "", "", 0, 0, SIGINT, "control-C", 130, 0,
                                      0},
                    end_of_input_case{"AtTheNumberPrompt", "entries\n", "", 0, 0, SIGQUIT,
                                      "control-BREAK", 1, 0, 0},
                    end_of_input_case{"AtTheTitleRead", "entries\n1\n", entries(3), 3, 0, SIGINT,
                                      "control-C", 130, 3, 6},
                    end_of_input_case{"InsideAnEntry", "entries\n1\n", entries(2) + "T\nC6\n10 10",
                                      3, 0, SIGTERM, "window-CLOSE", 2, 2, 6},
                    end_of_input_case{"WithAFailingRead", "entries\n1\n", entries(2), 3, 1, SIGHUP,
                                      "window-CLOSE", 2, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// An interrupt recorded before a report or the normal end begins is acted on instead.
struct ending_case {
  const char* name;
  std::function<void(streams&)> end;
};

std::ostream& operator<<(std::ostream& out, const ending_case& c) {
  return out << c.name;
}

class InterruptBeforeAnEnd : public InterruptFreeWith<ending_case> {};

TEST_P(InterruptBeforeAnEnd, TakesThePlaceOfTheEnd) {
  memory_io io;
  const int status = run_with(io, [](streams& s) {
    s.write_record(units::table, "written");
    s.write_record(units::table, "pending");
    set_pending_interrupt(SIGINT);
    GetParam().end(s);
  });
  EXPECT_EQ(status, 130);
  EXPECT_EQ(io.standard_error, interrupt_report("control-C"));
  EXPECT_EQ(io.files["/mem/duxa.27"], "written\r\npending\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Ends, InterruptBeforeAnEnd,
    testing::Values(ending_case{"FailureReport", [](streams& s) { s.fail(25, 59); }},
                    ending_case{"MathFailure", [](streams& s) { s.math_failure("sqrt"); }},
                    ending_case{"NormalEnd", [](streams& s) { s.stop_run(); }},
                    ending_case{"EndOfFileReport", [](streams& s) { s.read_record(5); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Output that failed to reach its file, met by the flush before a later report: the write
// failure is the report, for the stream whose data failed.
struct failed_flush_case {
  const char* name;
  std::string reference;
  int fd;   // 1 console output, 4 the table, 5 the log
  int nth;  // the failing write of that descriptor: the final flush (after the first
            // record and, for the console, the second prompt)
  int error;
  bool interrupt_at_end;  // control-C recorded with the end of the reference file
  const char* report;
};

std::ostream& operator<<(std::ostream& out, const failed_flush_case& c) {
  return out << c.name;
}

class WriteFailureBeforeAReport : public InterruptFreeWith<failed_flush_case> {};

TEST_P(WriteFailureBeforeAReport, IsReportedInItsPlace) {
  const auto& c = GetParam();
  memory_io mem;
  mem.standard_input = "entries\n1\n";
  mem.files["/mem/entries.ref"] = c.reference;
  faulty_io io(mem);
  io.fail(faulty_io::operation::write, c.nth, c.error, c.fd);
  if (c.interrupt_at_end) {
    io.watch(faulty_io::operation::read, [](int fd, long result) {
      if (fd == 3 && result == 0) set_pending_interrupt(SIGINT);
    });
  }
  EXPECT_EQ(run_in_memory(io), 38);
  EXPECT_EQ(report_head(mem.standard_error), c.report);
  // What did reach the files ends after a whole record.
  complete_lines(mem.files["/mem/entries.txt"], true);
  complete_lines(mem.files["/mem/entries.err"], false);
  EXPECT_EQ(mem.open_descriptors(), 0u);
}

const char* const table_full =
    "pelvan: No space left on device\r\n"
    "pelvan: severe (38): error during write, unit 27, file /mem/entries.txt\r\n";

INSTANTIATE_TEST_SUITE_P(
    Reports, WriteFailureBeforeAReport,
    testing::Values(failed_flush_case{"EndOfFileInAnEntry", entries(3) + "T\nC\n1 1", 4, 2, ENOSPC,
                                      false, table_full},
                    failed_flush_case{"SyntaxError", entries(3) + "T\nC\n1 1 *1\n", 4, 2, ENOSPC,
                                      false, table_full},
                    failed_flush_case{"MathFailure", entries(3) + "T\nC\n10 10 10 150 150 150\nd\n",
                                      5, 2, ENOSPC, false,
                                      "pelvan: No space left on device\r\n"
                                      "pelvan: severe (38): error during write, unit 26, file "
                                      "/mem/entries.err\r\n"},
                    failed_flush_case{"NormalEnd", entries(3), 4, 2, ENOSPC, false, table_full},
                    failed_flush_case{
                        "EndOfFileWithTheConsoleGone", entries(3) + "T\nC\n1 1", 1, 3, EPIPE, false,
                        "pelvan: Broken pipe\r\n"
                        "pelvan: severe (38): error during write, unit -1, file CONOUT$\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The report's own flush interrupted by a second signal: that output's rest is given up and
// the report is written.
TEST_F(InterruptFree, ASignalDuringTheReportsFlushGivesUpThatOutput) {
  memory_io mem;
  mem.standard_input = "entries\n1\n";
  mem.files["/mem/entries.ref"] = entries(3);
  faulty_io io(mem);
  // Console output: the first prompt (the first record, delivered at once), the second one
  // (flushed before the reply is read), then the echo at the end of the run, whose write the
  // first control-C interrupts, then the report's flush, interrupted by the second.
  io.fail(faulty_io::operation::write, 3, EINTR, 1);
  io.fail(faulty_io::operation::write, 4, EINTR, 1);
  io.watch(faulty_io::operation::write, [](int fd, long result) {
    if (fd == 1 && result == -EINTR) set_pending_interrupt(SIGINT);
  });
  EXPECT_EQ(run_in_memory(io), 130);
  EXPECT_EQ(mem.standard_error, interrupt_report("control-C"));
  EXPECT_EQ(mem.standard_output,
            " Enter name of multiple REF (no extension) : Enter number of first output ZEM "
            "entry) :");
  EXPECT_EQ(complete_lines(mem.files["/mem/entries.txt"], true), 3);
  EXPECT_EQ(complete_lines(mem.files["/mem/entries.err"], false), 6);
}

// A write that an interrupt meets: the interrupted (EINTR), cut-short or failed write of an
// output, with the interrupt recorded at that very write. Whatever the moment (while the
// run goes on, in the flush before a failure report, in the interrupt's own final flush),
// the interrupt is the outcome, never a failure report, and every file ends after its last
// whole record. Descriptors: 1 console output, 3 the reference file, 4 the table, 5 the log.
struct interrupted_write_case {
  const char* name;
  std::string reference;
  std::size_t block;       // the output block: small ones flush in the middle of the run
  int fd;                  // the output whose write the interrupt meets
  int nth;                 // that write of fd
  long result;             // what it gives: -errno, or the bytes of a write cut short (kept > 0)
  int first_interrupt_fd;  // 3: a first control-C recorded with the end of the reference
                           // file, so that the write comes in the interrupt's final flush;
                           // else 0
  int later;      // the errno every later write of fd fails with, as past a size limit or to a
                  // pipe whose reader has gone (0: they go through)
  int signal_at;  // the interrupt comes with the nth write (0), with the one after it (1), or
                  // only with the first one (-1)
  int signal_number;
  int status;
  const char* report;  // the report up to the call-stack listing
  int table_lines;     // -1: at least one, any number
};

std::ostream& operator<<(std::ostream& out, const interrupted_write_case& c) {
  return out << c.name;
}

class InterruptAtAWrite : public InterruptFreeWith<interrupted_write_case> {};

TEST_P(InterruptAtAWrite, IsTheOutcomeAndEveryFileEndsAfterAWholeRecord) {
  const auto& c = GetParam();
  memory_io mem;
  mem.standard_input = "entries\n1\n";
  mem.files["/mem/entries.ref"] = c.reference;
  faulty_io io(mem);
  if (c.result > 0) io.shorten(c.nth, static_cast<std::size_t>(c.result), c.fd);
  if (c.result < 0) io.fail(faulty_io::operation::write, c.nth, static_cast<int>(-c.result), c.fd);
  if (c.later != 0)
    for (int k = 1; k <= 4; ++k)
      io.fail(faulty_io::operation::write, c.nth + k, c.later, c.fd);
  int writes = 0;
  io.watch(faulty_io::operation::write, [&](int fd, long) {
    if (fd == c.fd && ++writes == c.nth + c.signal_at && c.signal_at >= 0)
      set_pending_interrupt(c.signal_number);
  });
  if (c.first_interrupt_fd != 0) {
    io.watch(faulty_io::operation::read, [&](int fd, long result) {
      if (fd == c.first_interrupt_fd && result == 0) set_pending_interrupt(SIGINT);
    });
  }
  int status = -1;
  try {
    streams s(io, c.block);
    run(s);
  } catch (const run_ended& end) {
    status = end.status;
  }
  EXPECT_EQ(status, c.status);
  EXPECT_EQ(report_head(mem.standard_error), c.report);
  const int table_lines = complete_lines(mem.files["/mem/entries.txt"], true);
  if (c.table_lines >= 0) {
    EXPECT_EQ(table_lines, c.table_lines);
  } else {
    EXPECT_GE(table_lines, 1);
  }
  complete_lines(mem.files["/mem/entries.err"], false);
  EXPECT_EQ(mem.open_descriptors(), 0u);
}

const char* const control_c = "pelvan: error (200): program aborting due to control-C event\r\n";
const char* const window_close =
    "pelvan: error (200): program aborting due to window-CLOSE event\r\n";
constexpr std::size_t big_block = streams::default_output_block;
constexpr std::size_t small_block = 1 << 12;

INSTANTIATE_TEST_SUITE_P(
    Writes, InterruptAtAWrite,
    testing::Values(
        // Cut short inside a record by a file-size limit, with the signal, or with the signal
        // at the next write, which the limit fails.
        interrupted_write_case{"CutShortInTheRun", entries(200), small_block, 4, 2, 1000, 0, EFBIG,
                               0, SIGINT, 130, control_c, -1},
        interrupted_write_case{"CutShortAtTheEnd", entries(200), big_block, 4, 2, 1000, 0, EFBIG, 0,
                               SIGINT, 130, control_c, -1},
        interrupted_write_case{"TooLargeAfterACutShortWrite", entries(200), small_block, 4, 2, 1000,
                               0, EFBIG, 1, SIGINT, 130, control_c, -1},
        // A second control-C in the interrupt's final flush, which the limit cuts short.
        interrupted_write_case{"CutShortInTheInterruptsFlush", entries(200), big_block, 4, 2, 1000,
                               3, EFBIG, 0, SIGINT, 130, control_c, -1},
        // The flush before a failure report is not yet that report.
        interrupted_write_case{"CutShortBeforeAnEndOfFileReport", entries(200) + "T\nC\n1 1",
                               big_block, 4, 2, 1000, 0, EFBIG, 0, SIGINT, 130, control_c, -1},
        interrupted_write_case{"ConsoleBeforeAnEndOfFileReport",
                               "T\nNa Cl\n5 5 5 90 90 90\nd\nT2\nNa Cl\n5 5\n", big_block, 1, 3,
                               -EINTR, 0, 0, 0, SIGINT, 130, control_c, 1},
        interrupted_write_case{"ConsoleWrittenBeforeASyntaxReport",
                               "T\nNa Cl\n5 5 5 90 90 90\nd\nT2\nNa Cl\n5 5 *1\n", big_block, 1, 3,
                               50, 0, 0, 0, SIGINT, 130, control_c, 1},
        interrupted_write_case{"ConsoleBeforeAMathReport",
                               "T\nNa Cl\n5 5 5 90 90 90\nd\nT2\nNa Cl\n10 10 10 150 150 150\nd\n",
                               big_block, 1, 3, -EINTR, 0, 0, 0, SIGTERM, 2, window_close, 1},
        // A write that fails once the interrupt is recorded: the reader gone with the same
        // control-C, a closed terminal, a full disk in the interrupt's final flush.
        interrupted_write_case{"BrokenPipe", entries(3), big_block, 1, 3, -EPIPE, 0, EPIPE, 0,
                               SIGINT, 130, control_c, 3},
        interrupted_write_case{"ClosedTerminal", entries(3), big_block, 1, 3, -EIO, 0, EIO, 0,
                               SIGHUP, 2, window_close, 3},
        interrupted_write_case{"DiskFullInTheInterruptsFlush", entries(3), big_block, 4, 2, -ENOSPC,
                               3, ENOSPC, -1, SIGINT, 130, control_c, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The output whose write an interrupt broke (a reader that never reads) is not written
// again; the others are. A further interrupt gives up every output, and the report then
// does not wait for an output that cannot take it.
struct given_up_case {
  const char* name;
  bool second_interrupt;  // at the console's write in the final flush
  bool report_blocked;    // standard error would wait
  const char* console;    // what reaches console output
  const char* report;
};

std::ostream& operator<<(std::ostream& out, const given_up_case& c) {
  return out << c.name;
}

class InterruptedOutput : public InterruptFreeWith<given_up_case> {};

TEST_P(InterruptedOutput, IsGivenUp) {
  const auto& c = GetParam();
  memory_io mem;
  mem.standard_input = "entries\n1\n";
  mem.files["/mem/entries.ref"] = entries(3);
  if (c.report_blocked) mem.blocked_outputs.insert(2);
  faulty_io io(mem);
  // The table's second write (its rest at the end of the run) waits and is interrupted.
  io.fail(faulty_io::operation::write, 2, EINTR, 4);
  // Console output: the two prompts, then the echo in the interrupt's final flush.
  if (c.second_interrupt) io.fail(faulty_io::operation::write, 3, EINTR, 1);
  std::map<int, int> writes;
  io.watch(faulty_io::operation::write, [&](int fd, long result) {
    ++writes[fd];
    if (result == -EINTR) set_pending_interrupt(SIGINT);
  });
  EXPECT_EQ(run_in_memory(io), 130);
  EXPECT_EQ(writes[4], 2) << "the table is not written again";
  EXPECT_EQ(complete_lines(mem.files["/mem/entries.txt"], true), 1);
  EXPECT_EQ(complete_lines(mem.files["/mem/entries.err"], false), 6);
  EXPECT_EQ(mem.standard_output,
            std::string(" Enter name of multiple REF (no extension) : Enter number of first output "
                        "ZEM entry) :") +
                c.console);
  EXPECT_EQ(mem.standard_error, c.report);
  EXPECT_EQ(mem.open_descriptors(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Interrupts, InterruptedOutput,
    testing::Values(given_up_case{"OneInterrupt", false, false,
                                  " Chemical formula::\r\nC    6.00 H   12.00 O    6.00\r\n"
                                  " Chemical formula::\r\nC    6.00 H   12.00 O    6.00\r\n"
                                  " Chemical formula::\r\nC    6.00 H   12.00 O    6.00\r\n",
                                  control_c},
                    given_up_case{"SecondInterrupt", true, false, "", control_c},
                    given_up_case{"SecondInterruptWithTheReportBlocked", true, true, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// With the program itself, the order forced from outside.

bool waits_supported(const std::vector<unsigned long long>& call) {
  return !call.empty();
}

constexpr const char* no_syscall_view =
    "the system does not show a process's blocked system call (/proc/<pid>/syscall)";

// An open that waits for the other end of a FIFO is ended by the signal.
struct open_case {
  const char* name;
  const char* fifo;
  const char* replies;
  int signal_number;
  const char* event;
  int status;
};

std::ostream& operator<<(std::ostream& out, const open_case& c) {
  return out << c.name;
}

class InterruptWhileAnOpenWaits : public testing::TestWithParam<open_case> {};

TEST_P(InterruptWhileAnOpenWaits, EndsTheRun) {
  const auto& c = GetParam();
  scratch_folder scratch;
  write_file(scratch.path / "entries.ref", entries(2));
  fs::remove(scratch.path / c.fifo);
  ASSERT_EQ(mkfifo((scratch.path / c.fifo).c_str(), 0644), 0);
  child_process::child program(child_process::options(scratch.path), scratch.path / "err");
  program.write_input(c.replies);
  const auto call = program.wait_blocked_in(SYS_openat);
  if (!waits_supported(call)) GTEST_SKIP() << no_syscall_view;
  program.signal_with(c.signal_number);
  EXPECT_EQ(program.wait(), c.status);
  EXPECT_EQ(read_file(scratch.path / "err"), interrupt_report(c.event));
}

INSTANTIATE_TEST_SUITE_P(Fifos, InterruptWhileAnOpenWaits,
                         testing::Values(open_case{"ReferenceFifoNobodyWrites", "entries.ref",
                                                   "entries\n1\n", SIGINT, "control-C", 130},
                                         open_case{"TableFifoNobodyReads", "entries.txt",
                                                   "entries\n1\nY\n", SIGTERM, "window-CLOSE", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// The writer of the input closes its end together with the signal, while the program waits
// in its read: the stopped program sees both when it goes on.
struct pipe_end_case {
  const char* name;
  bool reference_fifo;  // else the console's replies
};

std::ostream& operator<<(std::ostream& out, const pipe_end_case& c) {
  return out << c.name;
}

class InterruptWithThePipesEnd : public testing::TestWithParam<pipe_end_case> {};

TEST_P(InterruptWithThePipesEnd, EndsWithTheInterruptReport) {
  const auto& c = GetParam();
  scratch_folder scratch;
  if (c.reference_fifo) {
    ASSERT_EQ(mkfifo((scratch.path / "entries.ref").c_str(), 0644), 0);
  }
  child_process::child program(child_process::options(scratch.path), scratch.path / "err");
  int fifo = -1;
  bool waits = false;
  if (c.reference_fifo) {
    program.write_input("entries\n1\n");
    fifo = open((scratch.path / "entries.ref").c_str(), O_WRONLY);
    ASSERT_GE(fifo, 0);
    // Blocked in the read that waits for more once the entries are in: the reference
    // file's (the replies are all there).
    waits = program.feed_and_wait(fifo, entries(3));
  } else {
    // Blocked in the read of the first reply.
    waits = waits_supported(program.wait_blocked_in(SYS_read, 0));
  }
  if (!waits) {
    if (fifo >= 0) close(fifo);
    GTEST_SKIP() << no_syscall_view;
  }
  program.stop();
  program.signal_with(SIGINT);
  if (fifo >= 0) close(fifo);
  program.close_input();
  program.resume();
  program.read_all();
  EXPECT_EQ(program.wait(), 130);
  EXPECT_EQ(read_file(scratch.path / "err"), interrupt_report("control-C"));
  if (c.reference_fifo) {
    EXPECT_EQ(complete_lines(read_file(scratch.path / "entries.txt"), true), 3);
    EXPECT_EQ(complete_lines(read_file(scratch.path / "entries.err"), false), 6);
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, InterruptWithThePipesEnd,
                         testing::Values(pipe_end_case{"ReferenceFifo", true},
                                         pipe_end_case{"ConsoleReplies", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A reader of standard output that never reads: the control-C that breaks the program's
// wait in the write to it ends the run, whose report does not write to that output again.
TEST(InterruptWhileAWriteWaits, OneControlCEndsTheRun) {
  scratch_folder scratch;
  write_file(scratch.path / "entries.ref", entries(30000));
  child_process::options o(scratch.path);
  o.output_pipe_size = 4096;
  child_process::child program(o, scratch.path / "err");
  program.write_input("entries\n1\n");
  program.close_input();
  const auto first = program.wait_blocked_in(SYS_write, 1);
  if (!waits_supported(first) || program.waits() == 0) GTEST_SKIP() << no_syscall_view;
  program.signal_with(SIGINT);
  EXPECT_EQ(program.wait(), 130);
  EXPECT_EQ(read_file(scratch.path / "err"), interrupt_report("control-C"));
  const int table_lines = complete_lines(read_file(scratch.path / "entries.txt"), true);
  EXPECT_GE(table_lines, 1);
  EXPECT_EQ(complete_lines(read_file(scratch.path / "entries.err"), false), 2 * table_lines);
}

// The table is a FIFO and standard output a pipe, and nobody reads either (standard error
// a file, or the same pipe as 2>&1 makes it): the first control-C gives up the output
// whose write it broke, and a second one, in the wait for the other, gives up everything.
class InterruptWhileTwoOutputsWait : public testing::TestWithParam<bool> {};

TEST_P(InterruptWhileTwoOutputsWait, TheSecondControlCEndsTheRun) {
  const bool error_to_output = GetParam();
  scratch_folder scratch;
  write_file(scratch.path / "entries.ref", entries(30000));
  ASSERT_EQ(mkfifo((scratch.path / "entries.txt").c_str(), 0644), 0);
  // Held open for reading and never read: the program's open of the table goes through.
  const int table = open((scratch.path / "entries.txt").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(table, 0);
  child_process::options o(scratch.path);
  o.output_pipe_size = 4096;
  o.error_to_output = error_to_output;
  child_process::child program(o, scratch.path / "err");
  program.write_input("entries\n1\nY\n");
  program.close_input();
  const auto first = program.wait_blocked_in(SYS_write);
  const unsigned long long waits = program.waits();
  if (!waits_supported(first) || waits == 0) {
    close(table);
    GTEST_SKIP() << no_syscall_view;
  }
  program.signal_with(SIGINT);
  // Either the run ends, or it waits in the other output's write, which the second ends.
  if (!program.wait_blocked_in(SYS_write, -1, waits).empty()) program.signal_with(SIGINT);
  EXPECT_EQ(program.wait(), 130);
  close(table);
  if (!error_to_output) {
    EXPECT_EQ(read_file(scratch.path / "err"), interrupt_report("control-C"));
  }
  complete_lines(read_file(scratch.path / "entries.err"), false);
}

INSTANTIATE_TEST_SUITE_P(Errors, InterruptWhileTwoOutputsWait, testing::Bool(),
                         [](const auto& info) {
                           return std::string(info.param ? "IntoTheSamePipe" : "IntoAFile");
                         });

// `ref2zem < replies | reader`, and the reader dies of the same control-C: the program's
// write to the pipe fails once the interrupt is recorded, which is the interrupt's end,
// not the write failure 38.
TEST(InterruptWithTheReaderGone, IsTheControlCNotAWriteFailure) {
  scratch_folder scratch;
  write_file(scratch.path / "entries.ref", entries(30000));
  child_process::options o(scratch.path);
  o.output_pipe_size = 4096;
  child_process::child program(o, scratch.path / "err");
  program.write_input("entries\n1\n");
  program.close_input();
  const auto first = program.wait_blocked_in(SYS_write, 1);
  if (!waits_supported(first) || program.waits() == 0) GTEST_SKIP() << no_syscall_view;
  program.stop();
  program.signal_with(SIGINT);
  program.close_output();
  program.resume();
  EXPECT_EQ(program.wait(), 130);
  EXPECT_EQ(read_file(scratch.path / "err"), interrupt_report("control-C"));
  const int table_lines = complete_lines(read_file(scratch.path / "entries.txt"), true);
  EXPECT_EQ(complete_lines(read_file(scratch.path / "entries.err"), false), 2 * table_lines);
}

// A file-size limit: the write past it fails (the signal it brings is ignored) and is the
// report 38 for its stream; every other file is complete.
TEST(FileSizeLimit, IsReport38FileTooLargeForTheTable) {
  scratch_folder scratch;
  // The table takes about 156 bytes an entry, the log 52: only the table passes the limit.
  write_file(scratch.path / "entries.ref", entries(1000));
  child_process::options o(scratch.path);
  o.file_size_limit = 100000;
  child_process::child program(o, scratch.path / "err");
  program.write_input("entries\n1\n");
  program.close_input();
  program.read_all();
  EXPECT_EQ(program.wait(), 38);
  EXPECT_EQ(report_head(read_file(scratch.path / "err")),
            "pelvan: File too large\r\npelvan: severe (38): error during write, unit 27, file " +
                (scratch.path / "entries.txt").string() + "\r\n");
  const int table_lines = complete_lines(read_file(scratch.path / "entries.txt"), true);
  EXPECT_GE(table_lines, 1);
  EXPECT_LT(table_lines, 1000);
  EXPECT_EQ(complete_lines(read_file(scratch.path / "entries.err"), false), 2000);
}

// A disk that is full when the flush before a later report (an end of file inside the last
// entry) writes the table: 38 for the table, not 24. Needs a small tmpfs of its own.
TEST(FullDisk, TheFlushBeforeAnEndOfFileReportIsReport38) {
  scratch_folder scratch;
  const fs::path disk = scratch.path / "disk";
  fs::create_directory(disk);
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs root): " << std::strerror(errno);
  struct unmount {
    fs::path at;
    ~unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmounted{disk};
  // The reference file lies outside the small disk.
  write_file(scratch.path / "entries.ref", entries(1000) + "T\nC\n1 1");
  fs::create_symlink(scratch.path / "entries.ref", disk / "entries.ref");
  child_process::child program(child_process::options(disk), scratch.path / "err");
  program.write_input("entries\n1\n");
  program.close_input();
  program.read_all();
  EXPECT_EQ(program.wait(), 38);
  EXPECT_EQ(report_head(read_file(scratch.path / "err")),
            "pelvan: No space left on device\r\npelvan: severe (38): error during write, unit 27, "
            "file " +
                (disk / "entries.txt").string() + "\r\n");
  EXPECT_GE(complete_lines(read_file(disk / "entries.txt"), true), 1);
  complete_lines(read_file(disk / "entries.err"), false);
}

// A current folder that was removed: a relative name stays relative and fails to open as
// the system says, with nothing resolved against the root folder.
TEST(RemovedCurrentFolder, ARelativeNameFailsToOpenAsGiven) {
  scratch_folder scratch;
  const fs::path gone = scratch.path / "gone";
  fs::create_directory(gone);
  child_process::options o(gone);
  o.remove_folder = true;
  child_process::child program(o, scratch.path / "err");
  program.write_input("w\n1\n");
  program.close_input();
  program.read_all();
  EXPECT_EQ(program.wait(), 29);
  const std::string err = read_file(scratch.path / "err");
  EXPECT_EQ(err.substr(0, err.find("\r\n") + 2),
            "pelvan: severe (29): file not found, unit 25, file w.ref\r\n");
}

}  // namespace
}  // namespace ref2zem
