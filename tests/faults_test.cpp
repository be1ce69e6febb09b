// Broken environments: interrupts in the middle of a conversion, a reader of standard
// output that goes away, a disk that fills, an enormous line. Whatever happens, every file
// must end after a complete record and the run must never report success.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "child_process.h"
#include "doubles/memory_io.h"
#include "driver/conversion.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using child_process::child;
using child_process::options;
using child_process::read_file;
using child_process::scratch_folder;
using child_process::write_file;
using test_support::complete_lines;
using test_support::entries;

struct interrupt_case {
  const char* name;
  int signal_number;
  const char* event;
  int status;
};

std::ostream& operator<<(std::ostream& out, const interrupt_case& c) {
  return out << c.name;
}

class InterruptMidConversion : public testing::TestWithParam<interrupt_case> {};

// The reference file is a FIFO: the program converts what has been written to it and then
// waits for more; the signal comes once it waits, in the middle of the conversion.
TEST_P(InterruptMidConversion, ReportsAndLeavesCompleteFiles) {
  const auto& c = GetParam();
  scratch_folder scratch;
  ASSERT_EQ(mkfifo((scratch.path / "entries.ref").c_str(), 0644), 0);
  child program(options(scratch.path), scratch.path / "err");
  program.write_input("entries\n1\n");
  program.close_input();
  const int fifo = open((scratch.path / "entries.ref").c_str(), O_WRONLY);
  ASSERT_GE(fifo, 0);
  // Blocked in a read again once the entries are in, which can only be the FIFO's (the
  // replies are all there): every entry written has been converted.
  const bool waits = program.feed_and_wait(fifo, entries(300));
  if (waits) program.signal_with(c.signal_number);
  close(fifo);
  if (!waits) GTEST_SKIP() << "the system does not show a process's blocked system call";
  program.read_all();
  EXPECT_EQ(program.wait(), c.status);
  EXPECT_EQ(read_file(scratch.path / "err"),
            std::string("pelvan: error (200): program aborting due to ") + c.event + " event\r\n");
  const int table_lines = complete_lines(read_file(scratch.path / "entries.txt"), true);
  EXPECT_EQ(table_lines, 300) << "every converted entry's line is in the table";
  EXPECT_EQ(complete_lines(read_file(scratch.path / "entries.err"), false), 600);
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptMidConversion,
                         testing::Values(interrupt_case{"SIGINT", SIGINT, "control-C", 130},
                                         interrupt_case{"SIGQUIT", SIGQUIT, "control-BREAK", 1},
                                         interrupt_case{"SIGHUP", SIGHUP, "window-CLOSE", 2},
                                         interrupt_case{"SIGTERM", SIGTERM, "window-CLOSE", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BrokenPipe, AReaderThatGoesAwayIsReport38ForConsoleOutput) {
  scratch_folder scratch;
  // Enough entries that the console output fills several blocks.
  write_file(scratch.path / "entries.ref", entries(30000));
  child program(options(scratch.path), scratch.path / "err");
  program.write_input("entries\n1\n");
  program.close_input();
  ASSERT_TRUE(program.read_until(" Chemical formula::"));  // the first block of the echo
  program.close_output();                                  // as `ref2zem | head -c 100` does
  EXPECT_EQ(program.wait(), 38);
  const std::string err = read_file(scratch.path / "err");
  EXPECT_EQ(test_support::report_head(err),
            "pelvan: Broken pipe\r\n"
            "pelvan: severe (38): error during write, unit -1, file CONOUT$\r\n");
  const int table_lines = complete_lines(read_file(scratch.path / "entries.txt"), true);
  EXPECT_GE(table_lines, 1);
  EXPECT_LT(table_lines, 30000);
  // The log holds each converted entry's echo, and at most the one entry being converted
  // when the failure came.
  const int log_lines = complete_lines(read_file(scratch.path / "entries.err"), false);
  EXPECT_GE(log_lines, 2 * table_lines);
  EXPECT_LE(log_lines, 2 * table_lines + 2);
}

TEST(EnormousLine, AHundredMegabyteTitleIsCutAt2000Characters) {
  scratch_folder scratch;
  {
    std::ofstream ref(scratch.path / "entries.ref", std::ios::binary);
    ref << std::string(100 << 20, 'T') << "\nC\n1 1 1 90 90 90\nd\n" << entries(1);
  }
  child program(options(scratch.path), scratch.path / "err");
  program.write_input("entries\n1\n");
  program.close_input();
  program.read_all();
  EXPECT_EQ(program.wait(), 0);
  const std::string table = read_file(scratch.path / "entries.txt");
  EXPECT_EQ(complete_lines(table, true), 2);
  EXPECT_EQ(table.find("\"" + std::string(2000, 'T') + "\"\r\n"), table.find("\r\n") - 2002);
}

// A line longer than the memory allows (the address space limited, as `ulimit -v` does):
// the read failure 39 of the reference file with the system's text, every line written
// before it complete in its file, and never an abort. An enormous title after good entries,
// and a reference file that is one endless line.
struct memory_case {
  const char* name;
  bool endless;  // the reference file is /dev/zero, given by DUXA25 after the reply 0
};

std::ostream& operator<<(std::ostream& out, const memory_case& c) {
  return out << c.name;
}

class LineBeyondTheMemory : public testing::TestWithParam<memory_case> {};

TEST_P(LineBeyondTheMemory, IsReadFailure39) {
#ifdef REF2ZEM_SANITIZED
  GTEST_SKIP() << "the sanitizers' own reservations do not fit a limited address space";
#endif
  const auto& c = GetParam();
  scratch_folder scratch;
  const fs::path reference = c.endless ? fs::path("/dev/zero") : scratch.path / "entries.ref";
  if (!c.endless) {
    std::ofstream ref(reference, std::ios::binary);
    ref << entries(10000) << std::string(40 << 20, 'T') << "\nC\n1 1 1 90 90 90\nd\n";
  }
  options o(scratch.path);
  o.address_space_limit = 64ll << 20;
  if (c.endless) o.environment = {"DUXA25=/dev/zero"};
  child program(o, scratch.path / "err");
  program.write_input(c.endless ? "0\n" : "entries\n1\n");
  program.close_input();
  const std::string console = program.read_all();
  EXPECT_EQ(program.wait(), 39);
  const std::string err = read_file(scratch.path / "err");
  EXPECT_EQ(test_support::report_head(err),
            "pelvan: Cannot allocate memory\r\n"
            "pelvan: severe (39): error during read, unit 25, file " +
                reference.string() + "\r\n");
  if (!c.endless) {
    EXPECT_EQ(complete_lines(read_file(scratch.path / "entries.txt"), true), 10000);
    EXPECT_EQ(complete_lines(read_file(scratch.path / "entries.err"), false), 20000);
    const std::string prompts =
        " Enter name of multiple REF (no extension) : Enter number of first output ZEM entry) :";
    ASSERT_EQ(console.compare(0, prompts.size(), prompts), 0);
    EXPECT_EQ(complete_lines(console.substr(prompts.size()), false), 20000);
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, LineBeyondTheMemory,
                         testing::Values(memory_case{"AfterGoodEntries", false},
                                         memory_case{"EndlessReferenceFile", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A disk that fills during the run: the flush that meets it reports 38 for the table, the
// table ends after the records written before, and every descriptor is closed — whether the
// flush comes in the middle of the run (small blocks) or at its end (the whole rest of the
// table in one block).
class DiskFull : public testing::TestWithParam<std::size_t> {};

TEST_P(DiskFull, AFailedFlushIsReport38AndTheTableEndsAfterARecord) {
  using namespace ref2zem;
  memory_io mem;
  mem.standard_input = "entries\n1\n";
  mem.files["/mem/entries.ref"] = entries(2000);
  faulty_io io(mem);
  // Descriptors: 3 the reference file, 4 the table. Its first write is the first record;
  // the second is the first full buffer.
  io.fail(faulty_io::operation::write, 2, ENOSPC, 4);
  int status = -1;
  try {
    streams s(io, GetParam());
    run(s);
  } catch (const run_ended& end) {
    status = end.status;
  }
  EXPECT_EQ(status, 38);
  EXPECT_EQ(test_support::report_head(mem.standard_error),
            "pelvan: No space left on device\r\n"
            "pelvan: severe (38): error during write, unit 27, file /mem/entries.txt\r\n");
  EXPECT_EQ(complete_lines(mem.files["/mem/entries.txt"], true), 1);
  complete_lines(mem.files["/mem/entries.err"], false);
  EXPECT_EQ(mem.open_descriptors(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Blocks, DiskFull,
                         testing::Values(std::size_t{1} << 16,
                                         ref2zem::streams::default_output_block),
                         [](const auto& info) {
                           return info.param == ref2zem::streams::default_output_block
                                      ? std::string("AtTheEnd")
                                      : std::string("MidRun");
                         });

}  // namespace
