// Runs the built program on every case folder of tests/e2e (see its README).
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "program_runner.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using program_runner::outcome;
using program_runner::run_program;

// Fixed at compile time, so the cases are found from any working directory when REF2ZEM_SOURCE_DIR
// is absolute. It stands above the suite's instantiation, which reads it through case_names.
const fs::path cases_folder = fs::path(REF2ZEM_SOURCE_DIR) / "tests" / "e2e";

// A file that cannot be opened gives an empty string, not an error. The cases rely on this: one
// without an options, stdin or env file simply has none, and a missing expect/stdout means that no
// output is expected. Binary mode keeps CR LF as it is.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The parent folders are made first because an ofstream creates only the file, and recorded names
// may include subfolders.
void write_file(const fs::path& path, const std::string& data) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  // The search goes on after the inserted text, so a replacement that contains the searched text
  // is not replaced again. The searched text must not be empty: it would be found at each position
  // and the loop would not end.
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

std::set<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  std::set<std::string> words;
  for (std::string w; in >> w;)
    words.insert(w);
  return words;
}

// Keys are paths relative to root, so a file of the run and its expectation in another folder get
// the same key. Folders leave no entry, so an empty one goes unnoticed.
std::map<std::string, std::string> files_below(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // is_regular_file follows links, so a link to a file needs the second test to be left out.
    if (entry.is_regular_file() && !entry.is_symlink())
      files[fs::relative(entry.path(), root).string()] = read_file(entry.path());
  }
  return files;
}

// Texts up to a call-stack header are compared exactly; the listing's rows by their form.
void expect_text(const std::string& expected, const std::string& actual, const std::string& what) {
  static const std::string header =
      "Image              PC        Routine            Line        Source             \r\n";
  const auto at = expected.find(header);
  if (at == std::string::npos) {
    EXPECT_EQ(actual, expected) << what;
    return;
  }
  // This must stop the function on a mismatch: if the actual text ends before the header does, the
  // substr below could start past its end and throw. The assertion leaves only this helper; the
  // calling test goes on.
  ASSERT_EQ(actual.substr(0, at + header.size()), expected.substr(0, at + header.size())) << what;
  // Addresses and names differ between builds, so only the columns are checked. getline removes
  // the line feed but leaves the carriage return, which the pattern therefore asks for.
  static const std::regex row("^.{17}  [0-9A-F]{8}  .{17}     Unknown  Unknown\r$");
  std::istringstream rows(actual.substr(at + header.size()));
  int count = 0;
  for (std::string line; std::getline(rows, line); ++count)
    EXPECT_TRUE(std::regex_match(line, row)) << "call-stack row: " << line;
  EXPECT_GE(count, 1);
  EXPECT_LE(count, 20);
}

class EndToEnd : public testing::TestWithParam<std::string> {};

// A case is prepared in a scratch folder, run there, and its status, output, error text and
// remaining files are compared with the expect folder. The scratch path is turned into @DIR@
// before anything is compared or recorded.
TEST_P(EndToEnd, Case) {
  const fs::path dir = cases_folder / GetParam();
  const std::set<std::string> options = words_of(read_file(dir / "options"));
#ifdef REF2ZEM_SANITIZED
  // The sanitizer runtime itself needs descriptors (and fails in its own checks without).
  for (const auto& o : options)
    if (o.rfind("nofile=", 0) == 0) GTEST_SKIP() << "SKIPPED: descriptor limits need a plain build";
#endif
  const bool unprivileged = options.count("unprivileged") > 0;
  if (unprivileged && geteuid() != 0)
    GTEST_SKIP() << "SKIPPED: switching to an unprivileged user needs root";
  program_runner::scratch_folder top("ref2zem-e2e");
  ASSERT_TRUE(top.made());
  // The run's folder is open to every user, as an unprivileged run writes there.
  const fs::path scratch = top.path() / "run";
  fs::create_directory(scratch);
  const auto open_to_all = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec;
  // Set explicitly, as the umask may have narrowed the new folders. Other users may only enter and
  // read the top folder, so an unprivileged run can write in its run folder but not replace the
  // program's copy beside it.
  fs::permissions(top.path(), open_to_all);
  fs::permissions(scratch, fs::perms::all);
  std::string binary = REF2ZEM_BINARY;
  if (unprivileged) {
    // The build folder may be closed to other users (a clone in a 0700 home, a umask of
    // 077): that user runs a copy of the program beside its folder.
    const fs::path copy = top.path() / "bin" / "ref2zem";
    fs::create_directory(copy.parent_path());
    fs::copy_file(REF2ZEM_BINARY, copy);
    fs::permissions(copy.parent_path(), open_to_all);
    fs::permissions(copy, open_to_all);
    binary = copy.string();
  }
  // The scratch folder exists already, so the contents of files land directly in it. The setup
  // script comes afterwards and can change what was copied; with -e it stops at its first failing
  // command.
  if (fs::exists(dir / "files")) fs::copy(dir / "files", scratch, fs::copy_options::recursive);
  if (fs::exists(dir / "setup")) {
    const std::string failure =
        program_runner::run_command(scratch, {"sh", "-e", (dir / "setup").string()});
    ASSERT_EQ(failure, "") << "the case's setup failed";
  }
  // The list starts with PATH alone and takes the case's own lines from env, where @DIR@ stands
  // for a scratch path the case cannot know beforehand.
  std::vector<std::string> environment = {"PATH=/usr/bin:/bin"};
  std::istringstream env_lines(read_file(dir / "env"));
  for (std::string line; std::getline(env_lines, line);)
    if (!line.empty()) environment.push_back(replace_all(line, "@DIR@", scratch.string()));

  const outcome result =
      run_program(binary, scratch, read_file(dir / "stdin"), environment, options);
  if (!result.not_possible.empty()) GTEST_SKIP() << "SKIPPED: " << result.not_possible;
  if (unprivileged && result.start_errno == EACCES)
    GTEST_SKIP() << "SKIPPED: uid " << program_runner::unprivileged_uid
                 << " cannot reach the scratch folder (" << result.start_failure
                 << "): the temporary folder " << testing::TempDir()
                 << " or one above it is closed to that user; set TMPDIR to a folder it may "
                    "enter to run this case";
  ASSERT_EQ(result.start_failure, "") << "the program could not be started";
  // The reverse of the replacement made for env: with a scratch folder /tmp/x/run, the output
  // "/tmp/x/run/table" becomes "@DIR@/table", which a stored expectation can match.
  const std::string out = replace_all(result.out, scratch.string(), "@DIR@");
  const std::string err = replace_all(result.err, scratch.string(), "@DIR@");
  auto files =
      options.count("ignore-files") ? std::map<std::string, std::string>() : files_below(scratch);
  for (auto& [name, data] : files)
    data = replace_all(data, scratch.string(), "@DIR@");

  const fs::path expect = dir / "expect";
  // Setting the variable to any value, even an empty one, records instead of comparing. The old
  // folder is removed first so that files no longer produced do not stay expected, and the skip
  // keeps a recording from counting as a pass.
  if (std::getenv("REF2ZEM_E2E_RECORD")) {
    fs::remove_all(expect);
    write_file(expect / "status", std::to_string(result.status) + "\n");
    write_file(expect / "stdout", out);
    write_file(expect / "stderr", err);
    fs::create_directories(expect / "files");
    for (const auto& [name, data] : files)
      write_file(expect / "files" / name, data);
    GTEST_SKIP() << "recorded";
  }
  EXPECT_EQ(std::to_string(result.status) + "\n", read_file(expect / "status")) << "exit status";
  EXPECT_EQ(out, read_file(expect / "stdout")) << "standard output";
  expect_text(read_file(expect / "stderr"), err, "standard error");
  if (!options.count("ignore-files")) {
    // A missing folder means that no files are expected; iterating over it would throw.
    const auto expected_files = fs::exists(expect / "files") ? files_below(expect / "files")
                                                             : std::map<std::string, std::string>();
    for (const auto& [name, data] : expected_files) {
      // Stops at the first missing file, so the lookup below finds an existing entry and does not
      // add an empty one. The second loop checks the other direction, for files nobody expected.
      ASSERT_TRUE(files.count(name)) << "missing file " << name;
      expect_text(data, files[name], "file " + name);
    }
    for (const auto& [name, data] : files)
      EXPECT_TRUE(expected_files.count(name)) << "unexpected file " << name;
  }
}

std::vector<std::string> case_names() {
  std::vector<std::string> names;
  if (fs::exists(cases_folder))
    for (const auto& entry : fs::directory_iterator(cases_folder))
      if (entry.is_directory()) names.push_back(entry.path().filename().string());
  // Directory iteration has no set order; sorting keeps the order of the tests stable.
  std::sort(names.begin(), names.end());
  return names;
}

// Googletest accepts only letters, digits and underscores here, so "a-b" becomes "a_b". Folder
// names must still differ after this change, as test names have to be unique.
INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, testing::ValuesIn(case_names()), [](const auto& info) {
  std::string name = info.param;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

// A program that cannot be started is reported with the failed step and the system's
// reason, never as a bare exit status.
struct start_case {
  const char* name;
  const char* program;  // below the scratch folder; "ref2zem" is the built program
  const char* folder;   // below the scratch folder
  const char* step;     // the report's first words
  const char* failed;   // the path the report names, below the scratch folder
  int error;
};

// Googletest calls this to show the parameter; without it the struct would be printed as raw
// bytes.
void PrintTo(const start_case& c, std::ostream* os) {
  *os << c.name;
}

class StartFailure : public testing::TestWithParam<start_case> {};

TEST_P(StartFailure, NamesTheStepAndTheReason) {
  const start_case& c = GetParam();
  program_runner::scratch_folder scratch("ref2zem-start");
  ASSERT_TRUE(scratch.made());
  const fs::path root = scratch.path();
  fs::create_directory(root / "run");
  write_file(root / "plain-file", "#!/bin/sh\nexit 0\n");
  // Without any execute bit execve fails with EACCES even for root, so this case gives the same
  // result for every user.
  fs::permissions(root / "plain-file", fs::perms::owner_read | fs::perms::owner_write);
  const std::string program = std::string(c.program) == "ref2zem" ? std::string(REF2ZEM_BINARY)
                                                                  : (root / c.program).string();
  const outcome result = run_program(program, root / c.folder, "", {}, {});
  // The whole report is compared: the step, the full path, a colon and the system's text for the
  // error, as in "execve <root>/missing/ref2zem: " followed by the text for ENOENT.
  EXPECT_EQ(result.start_failure,
            std::string(c.step) + (root / c.failed).string() + ": " + std::strerror(c.error));
  EXPECT_EQ(result.start_errno, c.error);
  EXPECT_EQ(result.out, "");
}

// Each case breaks one thing only: the execve cases use the existing run folder, and the chdir
// cases use the built program, so the reported step is unambiguous.
INSTANTIATE_TEST_SUITE_P(Runner, StartFailure,
                         testing::Values(start_case{"MissingProgram", "missing/ref2zem", "run",
                                                    "execve ", "missing/ref2zem", ENOENT},
                                         start_case{"ProgramNotExecutable", "plain-file", "run",
                                                    "execve ", "plain-file", EACCES},
                                         start_case{"MissingFolder", "ref2zem", "gone", "chdir ",
                                                    "gone", ENOENT},
                                         start_case{"FolderIsAFile", "ref2zem", "plain-file",
                                                    "chdir ", "plain-file", ENOTDIR}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
