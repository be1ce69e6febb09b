// Runs the built program (or a set-up command) as a child process in a folder, with chosen
// standard input, environment and conditions, and collects its exit status and output.
// Programs are started with fork and execve on an argument vector: no shell ever reads a
// path, so folders with blanks, quotes or any other byte work alike.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace program_runner {

namespace fs = std::filesystem;

// The user and group an unprivileged run switches to (nobody, nogroup).
constexpr uid_t unprivileged_uid = 65534;
constexpr gid_t unprivileged_gid = 65534;

struct outcome {
  int status = -1;
  std::string out;
  std::string err;
  // Empty when the program was started; otherwise the step that failed in the child
  // before the program ran, e.g. "execve /x/ref2zem: Permission denied".
  std::string start_failure;
  int start_errno = 0;
  // Empty when the run went as asked; otherwise why it could not be (the test then
  // reports it as skipped).
  std::string not_possible;
};

inline int signal_named(const std::string& name) {
  if (name == "INT") return SIGINT;
  if (name == "QUIT") return SIGQUIT;
  if (name == "HUP") return SIGHUP;
  return SIGTERM;
}

// Whether process pid is blocked in a read of descriptor fd, which shows that it has taken
// all input given so far and waits for more: the kernel names the call a process sleeps
// in. Empty when the system does not show it (no /proc/PID/syscall, or no right to it).
inline std::optional<bool> waits_in_read(pid_t pid, int fd) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string number, first_argument;
  if (!(in >> number)) return std::nullopt;
  if (number == "running" || !(in >> first_argument)) return false;
  std::ostringstream expected_argument;
  expected_argument << "0x" << std::hex << fd;
  return number == std::to_string(SYS_read) && first_argument == expected_argument.str();
}

namespace detail {

// What a child reports through its status pipe when a step before exec fails.
struct start_report {
  int step;
  int error;
};

enum start_step { step_limit, step_identity, step_folder, step_exec };

// In the child: reports the failed step and its errno to the parent and ends.
[[noreturn]] inline void fail_start(int status_fd, int step) {
  const start_report report{step, errno};
  if (write(status_fd, &report, sizeof report) < 0) {
  }
  _exit(127);
}

// In the parent: the child's report, if any (the pipe closes at a successful exec).
inline void read_start_report(int status_fd, const fs::path& folder, const std::string& binary,
                              outcome& result) {
  start_report report{};
  ssize_t n;
  do
    n = read(status_fd, &report, sizeof report);
  while (n < 0 && errno == EINTR);
  close(status_fd);
  if (n != static_cast<ssize_t>(sizeof report)) return;
  static const char* const steps[] = {"setrlimit RLIMIT_NOFILE", "switching to uid 65534", "chdir ",
                                      "execve "};
  result.start_failure = steps[report.step];
  if (report.step == step_folder) result.start_failure += folder.string();
  if (report.step == step_exec) result.start_failure += binary;
  result.start_failure += std::string(": ") + std::strerror(report.error);
  result.start_errno = report.error;
}

}  // namespace detail

// Runs binary (or, with a search, a program found on PATH) in folder with argv, the given
// bytes on standard input and the given environment (the test's own when empty).
// Options: unprivileged (run as uid/gid 65534; the folder is entered after the switch, so
// that the program sees what that user may reach), stdin-closed, stdout-closed, nofile=N,
// signal=INT|QUIT|HUP|TERM (sent once the program waits in a read of standard input with
// all the input taken; standard input stays open until then).
inline outcome run_program(const std::string& binary, const fs::path& folder,
                           const std::string& input, const std::vector<std::string>& environment,
                           const std::set<std::string>& options,
                           const std::vector<std::string>& arguments = {},
                           bool inherit_environment = false) {
  int in_pipe[2], out_pipe[2], err_pipe[2], status_pipe[2];
  if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe) || pipe2(status_pipe, O_CLOEXEC))
    std::abort();
  int signal_number = 0;
  long nofile = -1;
  for (const auto& o : options) {
    if (o.rfind("signal=", 0) == 0) signal_number = signal_named(o.substr(7));
    if (o.rfind("nofile=", 0) == 0) nofile = std::stol(o.substr(7));
  }
  const bool unprivileged = options.count("unprivileged") > 0;

  // Everything the child needs is made before the fork.
  std::vector<std::string> argument_texts = {binary};
  argument_texts.insert(argument_texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : argument_texts)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment_texts = environment;
  std::vector<char*> env;
  for (auto& e : environment_texts)
    env.push_back(e.data());
  env.push_back(nullptr);

  const pid_t child = fork();
  if (child == 0) {
    const int status_fd = status_pipe[1];
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // Nothing of the test process leaks into the program; the status pipe closes at exec.
    close_range(3, static_cast<unsigned>(status_fd) - 1, 0);
    close_range(static_cast<unsigned>(status_fd) + 1, ~0u, 0);
    if (options.count("stdin-closed")) close(0);
    if (options.count("stdout-closed")) close(1);
    if (nofile >= 0) {
      const rlimit limit{static_cast<rlim_t>(nofile), static_cast<rlim_t>(nofile)};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) detail::fail_start(status_fd, detail::step_limit);
    }
    if (unprivileged &&
        (setgroups(0, nullptr) || setgid(unprivileged_gid) || setuid(unprivileged_uid)))
      detail::fail_start(status_fd, detail::step_identity);
    if (chdir(folder.c_str()) != 0) detail::fail_start(status_fd, detail::step_folder);
    if (inherit_environment)
      execvp(argv[0], argv.data());
    else
      execve(argv[0], argv.data(), env.data());
    detail::fail_start(status_fd, detail::step_exec);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  close(status_pipe[1]);

  outcome result;
  detail::read_start_report(status_pipe[0], folder, binary, result);

  signal(SIGPIPE, SIG_IGN);
  if (!input.empty() && write(in_pipe[1], input.data(), input.size()) < 0) {
  }
  if (signal_number == 0) close(in_pipe[1]);

  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  // A guard against a program that never ends, far beyond any run's time: it fails the
  // test and never decides an outcome.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  bool signal_pending = signal_number != 0 && result.start_failure.empty();
  int open_pipes = 2;
  while (open_pipes > 0) {
    // While the signal waits for its moment, the child's state is looked at between
    // short waits for output.
    const int ready = poll(fds, 2, signal_pending ? 1 : 1000);
    if (signal_pending) {
      const std::optional<bool> waiting = waits_in_read(child, 0);
      siginfo_t ended{};
      if (!waiting &&
          waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          ended.si_pid == child) {
        signal_pending = false;  // the program ended without waiting: the outcome shows it
      } else if (!waiting) {
        result.not_possible =
            "the system does not show which call a process waits in (/proc/PID/syscall), "
            "so a signal cannot be timed to a waiting read";
        kill(child, SIGKILL);
        signal_pending = false;
      } else if (*waiting) {
        kill(child, signal_number);
        signal_pending = false;
      }
    }
    for (int i = 0; ready > 0 && i < 2; ++i) {
      if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
        char buffer[65536];
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n <= 0) {
          close(fds[i].fd);
          fds[i].fd = -1;
          --open_pipes;
        } else {
          (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
        }
      }
    }
    if (std::chrono::steady_clock::now() > give_up) {
      kill(child, SIGKILL);
      ADD_FAILURE() << binary << " did not end within two minutes";
      break;
    }
  }
  for (const auto& p : fds)
    if (p.fd >= 0) close(p.fd);
  if (signal_number != 0) close(in_pipe[1]);
  int wstatus = 0;
  while (waitpid(child, &wstatus, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return result;
}

// Runs a command found on PATH, with the test's environment, in folder; returns "" when
// it ended with status 0, otherwise what went wrong with its standard error.
inline std::string run_command(const fs::path& folder, const std::vector<std::string>& command) {
  const std::vector<std::string> arguments(command.begin() + 1, command.end());
  const outcome result = run_program(command.front(), folder, "", {}, {}, arguments, true);
  std::string words;
  for (const auto& c : command)
    words += (words.empty() ? "" : " ") + c;
  if (!result.start_failure.empty()) return words + ": " + result.start_failure;
  if (result.status != 0)
    return words + ": exit status " + std::to_string(result.status) + "\n" + result.err;
  return "";
}

// A fresh folder below the test's temporary folder (TMPDIR, or /tmp), removed with all it
// holds when the object goes, whether the test passed or not.
class scratch_folder {
 public:
  explicit scratch_folder(const std::string& prefix) {
    std::string name = (fs::path(testing::TempDir()) / (prefix + "-XXXXXX")).string();
    if (mkdtemp(name.data()) == nullptr) {
      ADD_FAILURE() << "mkdtemp " << name << ": " << std::strerror(errno);
      return;
    }
    path_ = name;
  }
  scratch_folder(const scratch_folder&) = delete;
  scratch_folder& operator=(const scratch_folder&) = delete;
  ~scratch_folder() {
    if (path_.empty()) return;
    std::error_code ignored;
    // A case may leave folders closed to their owner; open them so they can be emptied.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored))
      if (it->is_directory(ignored) && !it->is_symlink(ignored))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  bool made() const { return !path_.empty(); }

 private:
  fs::path path_;
};

}  // namespace program_runner
