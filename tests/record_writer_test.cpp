// Writing records: the cut of an existing file, the shared console buffer, first use, a
// failed write, and the paired and in-place writes against write_record, on the in-memory
// file system.
#include "textio/record_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "doubles/memory_io.h"
#include "doubles/write_logging_io.h"
#include "test_support.h"
#include "textio/streams.h"

namespace ref2zem {
namespace {

using test_support::set_pending_interrupt;

TEST(Writing, CutsAnExistingFileAtTheFirstRecordOnly) {
  memory_io io;
  std::string old;
  for (int i = 0; i < 1000; ++i)
    old += "old line " + std::to_string(i) + "\r\n";
  io.files["/mem/t.txt"] = old;
  io.files["/mem/u.txt"] = old;
  EXPECT_EQ(run_with(io,
                     [](streams& s) {
                       s.connect_stream(27, "t.txt");
                       s.connect_stream(26, "u.txt");  // connected, never written
                       s.write_record(27, "one");
                       s.write_record(27, "two");
                       s.stop_run();
                     }),
            0);
  EXPECT_EQ(io.files["/mem/t.txt"], "one\r\ntwo\r\n");
  EXPECT_EQ(io.files["/mem/u.txt"], old);
  EXPECT_EQ(io.standard_output, "");
  EXPECT_EQ(io.standard_error, "");
  EXPECT_EQ(io.open_descriptors(), 0u);
}

TEST(Writing, ConsoleOutputAndStream6ShareOneOrderedBuffer) {
  memory_io io;
  run_with(io, [](streams& s) {
    s.write_record(units::console_output, "a");
    s.write_record(6, "b");
    s.write_record(units::console_output, "prompt:", false);
    s.write_record(6, "c");
    s.stop_run();
  });
  EXPECT_EQ(io.standard_output, "a\r\nb\r\nprompt:c\r\n");
}

TEST(Writing, FirstUseCreatesDefaultFilesOrTheNamedOnes) {
  memory_io io;
  io.environment["DUXA27"] = "  tab.txt  ";
  run_with(io, [](streams& s) {
    s.write_record(26, "log");
    s.write_record(27, "table");
    s.stop_run();
  });
  EXPECT_EQ(io.files["/mem/duxa.26"], "log\r\n");
  EXPECT_EQ(io.files["/mem/tab.txt"], "table\r\n");
}

TEST(Writing, AFailedWriteIsReport38WithTheSystemText) {
  memory_io mem;
  faulty_io io(mem);
  io.fail(faulty_io::operation::write, 2, ENOSPC);
  int status = -1;
  try {
    streams s(io);
    s.connect_stream(27, "t.txt");
    s.write_record(27, "first");  // delivered at once
    s.write_record(27, "second");
    s.stop_run();  // the final flush meets the full disk
  } catch (const run_ended& end) {
    status = end.status;
  }
  EXPECT_EQ(status, 38);
  EXPECT_EQ(mem.files["/mem/t.txt"], "first\r\n");
  EXPECT_EQ(test_support::report_head(mem.standard_error),
            "pelvan: No space left on device\r\n"
            "pelvan: severe (38): error during write, unit 27, file /mem/t.txt\r\n");
}

TEST(Writing, AReadOnlyConnectionFailsAtItsFirstRecord) {
  memory_io io;
  io.files["/mem/t.txt"] = "keep\r\n";
  io.read_only.insert("/mem/t.txt");
  EXPECT_EQ(run_with(io,
                     [](streams& s) {
                       s.connect_stream(27, "t.txt");
                       s.write_record(27, "x");
                     }),
            38);
  EXPECT_EQ(io.files["/mem/t.txt"], "keep\r\n");
  EXPECT_EQ(test_support::report_head(io.standard_error),
            "pelvan: Bad file descriptor\r\n"
            "pelvan: severe (38): error during write, unit 27, file /mem/t.txt\r\n");
}

// Output blocks of the writing scripts: small, so that a few records cross a block's end.
constexpr std::size_t test_block = 1 << 16;

// One step of a writing script: records for a unit, and an interrupt that arrives before.
struct write_step {
  int unit;
  std::string first;
  std::string second;  // written right after first when paired
  bool paired;
  bool in_place;  // first through begin_record and end_record
  int interrupt;
  // Paired records joined with their line ends, for unit and then for second_unit.
  bool joined = false;
  int second_unit = 0;
};

std::vector<write_step> random_script(std::mt19937& random, int steps) {
  static constexpr int script_units[] = {units::console_output, units::diagnostics,
                                         units::error_log, units::table};
  std::vector<write_step> script;
  for (int i = 0; i < steps; ++i) {
    write_step step;
    step.unit = script_units[random() % 4];
    auto text = [&] {
      // Mostly short records, some long enough to fill the 64 KiB block in a few steps.
      const std::size_t n = random() % 8 == 0 ? random() % 30000 : random() % 300;
      std::string t(n, ' ');
      for (char& c : t)
        c = static_cast<char>('a' + random() % 26);
      return t;
    };
    step.first = text();
    step.second = text();
    step.paired = random() % 2 == 0;
    step.in_place = !step.paired && random() % 2 == 0;
    step.interrupt = random() % 200 == 0 ? SIGINT : 0;
    // Chosen from the texts, so that the other steps stay as they were.
    step.joined = step.paired && (step.first.size() + step.second.size()) % 2 == 0;
    step.second_unit = script_units[step.first.size() % 4];
    script.push_back(std::move(step));
  }
  return script;
}

struct script_outcome {
  int status;
  std::string standard_output;
  std::string standard_error;
  std::map<std::string, std::string> files;
  std::vector<std::pair<int, std::size_t>> calls;
  bool operator==(const script_outcome&) const = default;
};

// Runs the script with write_record only, or with the paired and in-place writes where the
// script asks for them; a write failure may be injected.
script_outcome run_script(const std::vector<write_step>& script, bool terminal, bool fast,
                          int failing_write) {
  write_logging_io mem;
  mem.terminal = terminal;
  mem.files["/mem/log"] = std::string(100000, 'o');  // cut at the first record
  faulty_io io(mem);
  if (failing_write > 0) io.fail(faulty_io::operation::write, failing_write, ENOSPC);
  set_pending_interrupt(0);
  int status = -1;
  try {
    streams s(io, test_block);
    s.connect_stream(units::error_log, "log");
    s.connect_stream(units::table, "table");
    for (const write_step& step : script) {
      if (step.interrupt != 0) set_pending_interrupt(step.interrupt);
      if (step.joined && fast) {
        // The joined bytes, and the bytes past them that the first move reads.
        std::string bytes = step.first + "\r\n" + step.second + "\r\n";
        const std::size_t size = bytes.size();
        bytes.resize(std::max(size, streams::joined_head), 'p');
        s.write_joined_records(step.unit, step.second_unit, {bytes.data(), size},
                               step.first.size());
      } else if (step.joined) {
        s.write_record(step.unit, step.first);
        s.write_record(step.unit, step.second);
        s.write_record(step.second_unit, step.first);
        s.write_record(step.second_unit, step.second);
      } else if (step.paired) {
        s.write_record(step.unit, step.first);
        s.write_record(step.unit, step.second);
      } else if (step.in_place && fast) {
        char* at = s.begin_record(step.unit, step.first.size() + 5);
        std::fill_n(at, step.first.size() + 5 + streams::record_slack, 'j');  // slack is writable
        std::copy(step.first.begin(), step.first.end(), at);
        s.end_record(step.first.size());
      } else {
        s.write_record(step.unit, step.first);
      }
    }
    s.stop_run();
  } catch (const run_ended& end) {
    status = end.status;
  }
  set_pending_interrupt(0);
  // The report's call-stack listing names the routines, so standard error is compared up to it.
  std::erase_if(mem.calls, [](const auto& call) { return call.first == 2; });
  return {status, mem.standard_output, test_support::report_head(mem.standard_error), mem.files,
          mem.calls};
}

// Joined records for two units and records built in place are delivered exactly as
// write_record delivers them: the same bytes in the same write calls, the first record
// at once, a terminal at once, the block's flushes, the cut of an existing file, interrupts and a
// failing write.
TEST(Writing, PairedAndInPlaceRecordsAreDeliveredAsWriteRecordDoes) {
  std::mt19937 random(41u);
  for (int k = 0; k < 300; ++k) {
    const std::vector<write_step> script =
        random_script(random, 1 + static_cast<int>(random() % 60));
    const bool terminal = k % 3 == 0;
    const int failing_write = k % 4 == 1 ? 1 + static_cast<int>(random() % 12) : 0;
    const script_outcome expected = run_script(script, terminal, false, failing_write);
    const script_outcome fast = run_script(script, terminal, true, failing_write);
    ASSERT_EQ(fast.status, expected.status) << k;
    ASSERT_EQ(fast.calls, expected.calls) << k;
    ASSERT_TRUE(fast == expected) << k;
  }
}

// Joined records for units not yet connected: each is connected on first use, as
// write_record connects it, and both records reach it; then the next joined records join
// the pending output.
TEST(Writing, JoinedRecordsConnectAUnitOnFirstUse) {
  std::string bytes = "first\r\nsecond\r\n";
  const std::size_t size = bytes.size();
  bytes.resize(std::max(size, streams::joined_head), 'p');
  auto outcome = [&](bool joined) {
    memory_io io;
    const int status = run_with(io, [&](streams& s) {
      for (int k = 0; k < 2; ++k) {
        if (joined) {
          s.write_joined_records(units::table, units::error_log, {bytes.data(), size}, 5);
        } else {
          for (int unit : {units::table, units::error_log}) {
            s.write_record(unit, "first");
            s.write_record(unit, "second");
          }
        }
      }
      s.stop_run();
    });
    return std::tuple(status, io.files, io.standard_output, io.standard_error);
  };
  const auto expected = outcome(false);
  EXPECT_EQ(outcome(true), expected);
  EXPECT_EQ(std::get<0>(expected), 0);
  EXPECT_EQ(std::get<1>(expected).at("/mem/duxa.27"), "first\r\nsecond\r\nfirst\r\nsecond\r\n");
}

// Joined records for two units that are not two separate pending outputs, or for a unit
// outside the usual numbers: each unit in turn receives both records, as write_record
// delivers them, on every call, the first included.
TEST(Writing, JoinedRecordsForUnitsSharingOrOutsideTheUsualOnesComeInTurn) {
  struct unit_pair {
    const char* name;
    int first;
    int second;
  };
  const unit_pair pairs[] = {
      {"ConsoleOutputAndStream6ShareOnePendingOutput", units::console_output, units::diagnostics},
      {"Stream6AndConsoleOutput", units::diagnostics, units::console_output},
      {"OneUnitTwice", units::error_log, units::error_log},
      {"AUnitBeyondTheUsualNumbersFirst", 40, units::error_log},
      {"AUnitBeyondTheUsualNumbersSecond", units::error_log, 40},
      {"ANegativeUnitBeyondTheUsualNumbers", -7, units::table},
  };
  std::string bytes = "heading\r\npair line\r\n";
  const std::size_t size = bytes.size();
  bytes.resize(std::max(size, streams::joined_head), 'p');
  for (const unit_pair& pair : pairs) {
    auto outcome = [&](bool joined) {
      memory_io io;
      const int status = run_with(io, [&](streams& s) {
        s.connect_stream(units::error_log, "log");
        s.connect_stream(units::table, "table");
        s.connect_stream(40, "forty");
        s.connect_stream(-7, "minus seven");
        for (int k = 0; k < 3; ++k) {
          if (joined) {
            s.write_joined_records(pair.first, pair.second, {bytes.data(), size}, 7);
          } else {
            for (int unit : {pair.first, pair.second}) {
              s.write_record(unit, "heading");
              s.write_record(unit, "pair line");
            }
          }
        }
        s.stop_run();
      });
      return std::tuple(status, io.files, io.standard_output, io.standard_error);
    };
    const auto expected = outcome(false);
    EXPECT_EQ(outcome(true), expected) << pair.name;
    EXPECT_EQ(std::get<0>(expected), 0) << pair.name;
  }
}

}  // namespace
}  // namespace ref2zem
