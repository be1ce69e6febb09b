// Runs the built program as a child process in a folder, with chosen standard input,
// environment and conditions, and collects its exit status and output.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace program_runner {

namespace fs = std::filesystem;

struct outcome {
  int status = -1;
  std::string out;
  std::string err;
};

inline int signal_named(const std::string& name) {
  if (name == "INT") return SIGINT;
  if (name == "QUIT") return SIGQUIT;
  if (name == "HUP") return SIGHUP;
  return SIGTERM;
}

inline outcome run_program(const fs::path& folder, const std::string& input,
                           const std::vector<std::string>& environment,
                           const std::set<std::string>& options) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) std::abort();
  int signal_number = 0;
  for (const auto& o : options)
    if (o.rfind("signal=", 0) == 0) signal_number = signal_named(o.substr(7));
  const pid_t child = fork();
  if (child == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      close(fd);
    close_range(3, ~0u, 0);  // nothing of the test process leaks into the program
    if (options.count("stdin-closed")) close(0);
    if (options.count("stdout-closed")) close(1);
    for (const auto& o : options) {
      if (o.rfind("nofile=", 0) == 0) {
        const rlimit limit{std::stoul(o.substr(7)), std::stoul(o.substr(7))};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(124);
      }
    }
    if (chdir(folder.c_str()) != 0) _exit(126);
    if (options.count("unprivileged")) {
      if (setgroups(0, nullptr) || setgid(65534) || setuid(65534)) _exit(125);
    }
    std::vector<char*> env;
    for (const auto& e : environment)
      env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    char* argv[] = {const_cast<char*>(REF2ZEM_BINARY), nullptr};
    execve(REF2ZEM_BINARY, argv, env.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  signal(SIGPIPE, SIG_IGN);
  if (!input.empty() && write(in_pipe[1], input.data(), input.size()) < 0) {
  }
  if (signal_number == 0) close(in_pipe[1]);

  outcome result;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  const auto start = std::chrono::steady_clock::now();
  bool signalled = false;
  int open_pipes = 2;
  while (open_pipes > 0) {
    const int ready = poll(fds, 2, 200);
    if (ready == 0 && signal_number != 0 && !signalled) {
      // Quiet for 200 ms: the program waits for its next reply.
      kill(child, signal_number);
      signalled = true;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP))) {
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
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) {
      kill(child, SIGKILL);
      ADD_FAILURE() << "timed out";
      break;
    }
  }
  if (signal_number != 0) close(in_pipe[1]);
  int wstatus = 0;
  waitpid(child, &wstatus, 0);
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return result;
}

}  // namespace program_runner
