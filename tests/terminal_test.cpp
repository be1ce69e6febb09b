// On a terminal the program shows each prompt before reading its reply and each entry's
// echo as soon as the entry is converted, even while the rest of the file is still to come.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "program_runner.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Reads from fd until text has appeared or the descriptor ends (the terminal's other side
// closed: the program has ended); returns all that was read. The time limit only keeps a
// broken program from hanging the run: it is far beyond any run's time.
std::string read_until(int fd, const std::string& text) {
  std::string seen;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (seen.find(text) == std::string::npos && std::chrono::steady_clock::now() < give_up) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  return seen;
}

TEST(Terminal, PromptsAndEchoesAppearAtOnce) {
  program_runner::scratch_folder scratch("ref2zem-tty");
  ASSERT_TRUE(scratch.made());
  const fs::path folder = scratch.path();
  ASSERT_EQ(mkfifo((folder / "entries.ref").c_str(), 0644), 0);
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave_name = ptsname(master);
  int replies[2], started[2];
  ASSERT_EQ(pipe(replies), 0);
  ASSERT_EQ(pipe2(started, O_CLOEXEC), 0);
  const pid_t child = fork();
  if (child == 0) {
    const int slave = open(slave_name.c_str(), O_RDWR);
    termios mode{};
    tcgetattr(slave, &mode);
    cfmakeraw(&mode);  // the terminal passes CR LF through as written
    tcsetattr(slave, TCSANOW, &mode);
    dup2(replies[0], 0);
    dup2(slave, 1);
    dup2(slave, 2);
    // The started pipe stays open until exec closes it; on a failure it carries errno.
    close_range(3, static_cast<unsigned>(started[1]) - 1, 0);
    close_range(static_cast<unsigned>(started[1]) + 1, ~0u, 0);
    if (chdir(folder.c_str()) == 0) {
      char* argv[] = {const_cast<char*>(REF2ZEM_BINARY), nullptr};
      char* env[] = {nullptr};
      execve(REF2ZEM_BINARY, argv, env);
    }
    const int error = errno;
    if (write(started[1], &error, sizeof error) < 0) {
    }
    _exit(127);
  }
  close(replies[0]);
  close(started[1]);
  int start_error = 0;
  const bool start_failed = read(started[0], &start_error, sizeof start_error) > 0;
  close(started[0]);
  if (start_failed) {
    close(replies[1]);
    close(master);
    waitpid(child, nullptr, 0);
    FAIL() << "cannot run " << REF2ZEM_BINARY << " in " << folder << ": "
           << std::strerror(start_error);
  }
  // The prompt is shown while the program waits for its reply.
  EXPECT_NE(
      read_until(master, "(no extension) :").find(" Enter name of multiple REF (no extension) :"),
      std::string::npos);
  ASSERT_EQ(write(replies[1], "entries\n1\n", 10), 10);
  // Opening the FIFO waits until the program opens it to read the entries.
  const int fifo = open((folder / "entries.ref").c_str(), O_WRONLY);
  ASSERT_GE(fifo, 0);
  const std::string entry = "Water\nH2 O\n4.5 4.5 7.3 90 90 120\nice\n";
  ASSERT_EQ(write(fifo, entry.data(), entry.size()), static_cast<ssize_t>(entry.size()));
  // The echo arrives while the reference file is still open for more entries.
  EXPECT_NE(
      read_until(master, "O    1.00\r\n").find(" Chemical formula::\r\nH    2.00 O    1.00\r\n"),
      std::string::npos);
  close(fifo);
  close(replies[1]);
  // Whatever else the program writes, up to its end, when the terminal closes.
  read_until(master, std::string(1, '\0') + "never written");
  int status = 0;
  waitpid(child, &status, 0);
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
