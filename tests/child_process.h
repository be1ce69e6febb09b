// The built program as a child process whose order of events a test decides: its standard
// input and output are pipes the test holds, and the test can wait until the program is
// blocked in a chosen system call (from /proc/<pid>/syscall) before it sends a signal,
// closes a pipe or lets a stopped child go on. No outcome depends on timing: the deadlines
// only end a test whose program hangs.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace child_process {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

/// A fresh folder under $TMPDIR (or /tmp), removed with everything in it at the end.
struct scratch_folder {
  fs::path path;
  scratch_folder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        (fs::path(base != nullptr && *base != '\0' ? base : "/tmp") / "ref2zem-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
  }
  ~scratch_folder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  scratch_folder(const scratch_folder&) = delete;
  scratch_folder& operator=(const scratch_folder&) = delete;
};

struct options {
  explicit options(fs::path in) : folder(std::move(in)) {}
  fs::path folder;                       // the program's current folder
  bool remove_folder = false;            // removed after the child has entered it
  long long file_size_limit = -1;        // RLIMIT_FSIZE in bytes, when not negative
  int output_pipe_size = 0;              // F_SETPIPE_SZ of standard output, when nonzero
  long long address_space_limit = -1;    // RLIMIT_AS in bytes, when not negative
  bool error_to_output = false;          // standard error into the standard output pipe (2>&1)
  std::vector<std::string> environment;  // NAME=value entries; the program gets no others
};

class child {
 public:
  /// Starts the program; its standard error goes to the file err.
  child(const options& o, const fs::path& err) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) std::abort();
    if (o.output_pipe_size != 0 && fcntl(out[0], F_SETPIPE_SZ, o.output_pipe_size) < 0)
      std::abort();
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (err_fd < 0) std::abort();
    // Built before the fork: the child only calls what is safe between fork and exec.
    std::vector<char*> env;
    for (const std::string& entry : o.environment)
      env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(o.error_to_output ? out[1] : err_fd, 2);
      close_range(3, ~0u, 0);  // nothing of the test process leaks into the program
      if (chdir(o.folder.c_str()) != 0) _exit(126);
      if (o.remove_folder && rmdir(o.folder.c_str()) != 0) _exit(125);
      if (o.file_size_limit >= 0) {
        const rlimit limit{static_cast<rlim_t>(o.file_size_limit),
                           static_cast<rlim_t>(o.file_size_limit)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(124);
      }
      if (o.address_space_limit >= 0) {
        const rlimit limit{static_cast<rlim_t>(o.address_space_limit),
                           static_cast<rlim_t>(o.address_space_limit)};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(123);
      }
      // The test process may have signals blocked or ignored; the program starts clean.
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      signal(SIGPIPE, SIG_DFL);
      char* argv[] = {const_cast<char*>(REF2ZEM_BINARY), nullptr};
      execve(REF2ZEM_BINARY, argv, env.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err_fd);
    in_ = in[1];
    out_ = out[0];
    signal(SIGPIPE, SIG_IGN);  // the program may be gone before its input is written
  }
  ~child() {
    close_input();
    if (out_ >= 0) close(out_);
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  child(const child&) = delete;
  child& operator=(const child&) = delete;

  pid_t pid() const { return pid_; }

  void write_input(const std::string& text) {
    if (::write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      ADD_FAILURE() << "the replies could not be written";
  }
  void close_input() {
    if (in_ >= 0) close(in_);
    in_ = -1;
  }

  /// Reads standard output until it holds text; false when the output ends first.
  bool read_until(const std::string& text) {
    while (output_.find(text) == std::string::npos)
      if (!read_some()) return false;
    return true;
  }
  /// Reads standard output to its end.
  const std::string& read_all() {
    while (read_some()) {
    }
    return output_;
  }
  void close_output() {
    if (out_ >= 0) close(out_);
    out_ = -1;
  }

  /// The system call the child is blocked in: its number and first arguments, or nothing
  /// while it runs. Sets unavailable when the system does not show it.
  std::optional<std::vector<unsigned long long>> blocked_call(bool& unavailable) const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/syscall");
    std::string first;
    if (!(in >> first)) {
      unavailable = true;
      return std::nullopt;
    }
    if (first == "running" || first == "-1") return std::nullopt;
    std::vector<unsigned long long> call{std::stoull(first)};
    std::string argument;
    while (call.size() < 4 && in >> argument)
      call.push_back(std::stoull(argument, nullptr, 16));
    return call;
  }

  /// How many times the child has given up the processor to wait (it blocks again after a
  /// signal's handler has run); 0 when the system does not show it.
  unsigned long long waits() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(in, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stoull(line.substr(24));
    return 0;
  }

  /// Waits until the child is blocked in the system call number (with that first argument,
  /// when not negative) and has waited more than waits_above times. Returns the call's
  /// number and first arguments; an empty vector when the system does not show the calls
  /// (the test is then skipped) or the child ended first.
  std::vector<unsigned long long> wait_blocked_in(long number, long long first_argument = -1,
                                                  unsigned long long waits_above = 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      bool unavailable = false;
      const auto call = blocked_call(unavailable);
      if (unavailable) return {};
      if (call && (*call)[0] == static_cast<unsigned long long>(number) &&
          (first_argument < 0 || (*call)[1] == static_cast<unsigned long long>(first_argument)) &&
          (waits_above == 0 || waits() > waits_above))
        return *call;
      if (int status = 0; waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        status_ = decode(status);
        return {};
      }
      std::this_thread::yield();
    }
    ADD_FAILURE() << "the program never blocked in system call " << number;
    return {};
  }

  /// Writes text to fd, the writing end of a pipe or FIFO that the child reads and nothing
  /// else feeds, and waits until the child has taken all of it and waits in a read again.
  /// The child is first seen waiting in a read while the pipe is still empty, so the wait
  /// seen afterwards, counted past that one, can only come after the text: a view of the
  /// child taken before it woke for the text cannot pass for it. False when the system
  /// does not show the child's calls (or the child ended).
  bool feed_and_wait(int fd, const std::string& text) {
    if (wait_blocked_in(SYS_read).empty()) return false;
    const unsigned long long before = waits();
    if (before == 0) return false;
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      ADD_FAILURE() << "writing to the child's pipe: " << std::strerror(errno);
      return false;
    }
    return !wait_blocked_in(SYS_read, -1, before).empty();
  }

  /// Stops the child and waits until it is stopped.
  void stop() {
    kill(pid_, SIGSTOP);
    int status = 0;
    waitpid(pid_, &status, WUNTRACED);
    if (!WIFSTOPPED(status)) ADD_FAILURE() << "the program did not stop";
  }
  void resume() { kill(pid_, SIGCONT); }
  void signal_with(int signal_number) { kill(pid_, signal_number); }

  /// The exit status (128 + the signal when a signal ended it). A program that has not
  /// ended within a minute is killed, and the test fails.
  int wait() {
    if (reaped_) return status_;
    std::mutex m;
    std::condition_variable ended;
    bool done = false;
    bool killed = false;
    std::thread watchdog([&] {
      std::unique_lock lock(m);
      if (!ended.wait_for(lock, std::chrono::seconds(60), [&] { return done; })) {
        killed = true;
        kill(pid_, SIGKILL);
      }
    });
    int status = 0;
    waitpid(pid_, &status, 0);
    {
      std::lock_guard lock(m);
      done = true;
    }
    ended.notify_one();
    watchdog.join();
    reaped_ = true;
    if (killed) ADD_FAILURE() << "the program did not end";
    status_ = killed ? -1 : decode(status);
    return status_;
  }

 private:
  static int decode(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  bool read_some() {
    if (out_ < 0) return false;
    char buffer[65536];
    const ssize_t n = ::read(out_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string output_;
  bool reaped_ = false;
  int status_ = -1;
};

}  // namespace child_process
