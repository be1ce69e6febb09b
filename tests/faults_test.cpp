// Broken environments: interrupts in the middle of a conversion, a reader of standard
// output that goes away, a disk that fills, an enormous line. Whatever happens, every file
// must end after a complete record and the run must never report success.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "driver/conversion.h"
#include "textio/memory_io.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string entries(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i)
    text += "Entry " + std::to_string(i) + "\nC6 H12 O6\n10 10 20 90 90 120\ndescriptor\n";
  return text;
}

// Every line ends with CR LF and the table's lines are numbered 1, 2, 3... Returns the
// number of lines.
int check_complete_lines(const std::string& text, bool numbered) {
  int lines = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "a partial last line";
    if (end == std::string::npos) break;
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

struct scratch_folder {
  fs::path path;
  scratch_folder() {
    char name[] = "/tmp/ref2zem-faults-XXXXXX";
    path = mkdtemp(name);
  }
  ~scratch_folder() { fs::remove_all(path); }
};

struct child_process {
  pid_t pid = -1;
  int stdout_fd = -1;  // read end of the child's standard output
};

// Starts the program in folder with the replies on standard input and standard error sent
// to the file err; standard output is a pipe.
child_process start(const fs::path& folder, const std::string& replies) {
  int in[2], out[2];
  if (pipe(in) || pipe(out)) std::abort();
  child_process child;
  child.pid = fork();
  if (child.pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    const int err = open((folder / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    for (int fd : {in[0], in[1], out[0], out[1], err})
      close(fd);
    close_range(3, ~0u, 0);  // nothing of the test process leaks into the program
    if (chdir(folder.c_str()) != 0) _exit(126);
    char* argv[] = {const_cast<char*>(REF2ZEM_BINARY), nullptr};
    char* env[] = {nullptr};
    execve(REF2ZEM_BINARY, argv, env);
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  if (write(in[1], replies.data(), replies.size()) < 0) std::abort();
  close(in[1]);
  child.stdout_fd = out[0];
  return child;
}

int wait_for(const child_process& child) {
  int status = 0;
  waitpid(child.pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct interrupt_case {
  const char* name;
  int signal_number;
  const char* event;
  int status;
};

class InterruptMidConversion : public testing::TestWithParam<interrupt_case> {};

// The reference file is a FIFO: the program converts what has been written to it and then
// waits for more, so the signal surely arrives in the middle of the conversion.
TEST_P(InterruptMidConversion, ReportsAndLeavesCompleteFiles) {
  const auto& c = GetParam();
  scratch_folder scratch;
  ASSERT_EQ(mkfifo((scratch.path / "entries.ref").c_str(), 0644), 0);
  child_process child = start(scratch.path, "entries\n1\n");
  const int fifo = open((scratch.path / "entries.ref").c_str(), O_WRONLY);
  ASSERT_GE(fifo, 0);
  const std::string text = entries(300);
  ASSERT_EQ(write(fifo, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  // Drain standard output for a second while the entries are converted (the program then
  // waits in its read of the FIFO), then interrupt.
  fcntl(child.stdout_fd, F_SETFL, O_NONBLOCK);
  char buffer[65536];
  for (int i = 0; i < 50; ++i) {
    while (read(child.stdout_fd, buffer, sizeof buffer) > 0) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(child.pid, c.signal_number);
  fcntl(child.stdout_fd, F_SETFL, 0);
  while (read(child.stdout_fd, buffer, sizeof buffer) > 0) {
  }
  const int status = wait_for(child);
  close(fifo);
  close(child.stdout_fd);
  EXPECT_EQ(status, c.status);
  EXPECT_EQ(read_file(scratch.path / "err"),
            std::string("pelvan: error (200): program aborting due to ") + c.event + " event\r\n");
  const int table_lines = check_complete_lines(read_file(scratch.path / "entries.txt"), true);
  EXPECT_EQ(table_lines, 300) << "every converted entry's line is in the table";
  EXPECT_EQ(check_complete_lines(read_file(scratch.path / "entries.err"), false), 600);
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
  std::ofstream(scratch.path / "entries.ref", std::ios::binary) << entries(30000);
  child_process child = start(scratch.path, "entries\n1\n");
  char buffer[100];
  std::size_t got = 0;
  while (got < sizeof buffer) {
    const ssize_t n = read(child.stdout_fd, buffer + got, sizeof buffer - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(child.stdout_fd);  // as `ref2zem | head -c 100` does
  EXPECT_EQ(wait_for(child), 38);
  const std::string err = read_file(scratch.path / "err");
  EXPECT_EQ(err.substr(0, err.find("Image")),
            "pelvan: Broken pipe\r\n"
            "pelvan: severe (38): error during write, unit -1, file CONOUT$\r\n");
  const int table_lines = check_complete_lines(read_file(scratch.path / "entries.txt"), true);
  EXPECT_GE(table_lines, 1);
  EXPECT_LT(table_lines, 30000);
  // The log holds each converted entry's echo, and at most the one entry being converted
  // when the failure came.
  const int log_lines = check_complete_lines(read_file(scratch.path / "entries.err"), false);
  EXPECT_GE(log_lines, 2 * table_lines);
  EXPECT_LE(log_lines, 2 * table_lines + 2);
}

TEST(EnormousLine, AHundredMegabyteTitleIsCutAt2000Characters) {
  scratch_folder scratch;
  {
    std::ofstream ref(scratch.path / "entries.ref", std::ios::binary);
    ref << std::string(100 << 20, 'T') << "\nC\n1 1 1 90 90 90\nd\n" << entries(1);
  }
  child_process child = start(scratch.path, "entries\n1\n");
  char buffer[4096];
  while (read(child.stdout_fd, buffer, sizeof buffer) > 0) {
  }
  close(child.stdout_fd);
  EXPECT_EQ(wait_for(child), 0);
  const std::string table = read_file(scratch.path / "entries.txt");
  EXPECT_EQ(check_complete_lines(table, true), 2);
  EXPECT_EQ(table.find("\"" + std::string(2000, 'T') + "\"\r\n"), table.find("\r\n") - 2002);
}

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
  EXPECT_EQ(mem.standard_error.substr(0, mem.standard_error.find("Image")),
            "pelvan: No space left on device\r\n"
            "pelvan: severe (38): error during write, unit 27, file /mem/entries.txt\r\n");
  EXPECT_EQ(check_complete_lines(mem.files["/mem/entries.txt"], true), 1);
  check_complete_lines(mem.files["/mem/entries.err"], false);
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
