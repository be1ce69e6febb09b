// The stream layer in process, on the in-memory file system.
#include "textio/streams.h"
#include "driver/setup.h"
#include "write_logging_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "doubles/memory_io.h"
#include "test_support.h"

namespace ref2zem {
namespace {

using test_support::set_pending_interrupt;

std::vector<std::string> read_all(memory_io& io, std::string content, std::size_t chunk) {
  io.files["/mem/ref"] = std::move(content);
  io.max_read = chunk;
  std::vector<std::string> records;
  run_with(io, [&](streams& s) {
    s.connect_stream(units::reference, "ref");
    std::string_view record;
    while (s.try_read_record(units::reference, record) == 0)
      records.emplace_back(record);
  });
  return records;
}

struct record_case {
  const char* name;
  std::string content;
  std::vector<std::string> records;
};

std::ostream& operator<<(std::ostream& out, const record_case& c) {
  return out << c.name;
}

class RecordReader : public testing::TestWithParam<record_case> {};

TEST_P(RecordReader, SplitsLinesTheSameAtEveryReadSize) {
  for (std::size_t chunk : {1, 2, 3, 7, 1 << 16}) {
    memory_io io;
    EXPECT_EQ(read_all(io, GetParam().content, chunk), GetParam().records) << "chunk " << chunk;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordReader,
    testing::Values(
        record_case{"Empty", "", {}}, record_case{"LfLines", "a\nbb\n\nc\n", {"a", "bb", "", "c"}},
        record_case{"CrLfLines", "a\r\nbb\r\n\r\nc\r\n", {"a", "bb", "", "c"}},
        record_case{"LastLineWithoutLf", "a\nlast", {"a", "last"}},
        record_case{"CrAtTheVeryEndStays", "a\nb\r", {"a", "b\r"}},
        record_case{"OnlyTheCrBeforeLfGoes", "a\r\r\nb", {"a\r", "b"}},
        record_case{"CtrlZLineEndsTheData", "a\n\x1a\nb\n", {"a"}},
        record_case{"CtrlZWithCrLf", "a\r\n\x1a\r\nb\r\n", {"a"}},
        record_case{"CtrlZInsideALineIsData", "a\x1a\n\x1a\x1a\n", {"a\x1a", "\x1a\x1a"}},
        record_case{"NulAndHighBytes", std::string("\0\xff\n", 3), {std::string("\0\xff", 2)}},
        record_case{"OneBlankLine", " \n", {" "}},
        record_case{"EmptyLinesFirst", "\n\r\n\n\rx\n", {"", "", "", "\rx"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A record whose line end lies at, just before or just after the end of the bytes one read
// can bring (64 KiB, the reader's first buffer): its CR and LF may come in different reads,
// and the records after it must follow whole.
struct boundary_case {
  const char* name;
  long offset;      // where the first line end ends, from 64 KiB
  const char* eol;  // the first line's end
};

std::ostream& operator<<(std::ostream& out, const boundary_case& c) {
  return out << c.name;
}

class RecordAtTheBufferEnd : public testing::TestWithParam<boundary_case> {};

TEST_P(RecordAtTheBufferEnd, ComesWholeAndSoDoTheNext) {
  const boundary_case& c = GetParam();
  const std::string eol = c.eol;
  const std::string first((1L << 16) + c.offset - static_cast<long>(eol.size()), 'a');
  for (const std::size_t chunk : {std::size_t{1} << 16, std::size_t{1} << 17}) {
    memory_io io;
    EXPECT_EQ(read_all(io, first + eol + "b\r\nc", chunk),
              (std::vector<std::string>{first, "b", "c"}))
        << "read size " << chunk;
    // The same line last, without a line end of its own after it: the data ends there.
    EXPECT_EQ(read_all(io, "x\n" + first.substr(2) + eol.substr(0, eol.size() - 1), chunk),
              (std::vector<std::string>{"x", first.substr(2) + eol.substr(0, eol.size() - 1)}))
        << "read size " << chunk;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordAtTheBufferEnd,
                         testing::Values(boundary_case{"LfTwoBefore", -2, "\n"},
                                         boundary_case{"LfLastByte", 0, "\n"},
                                         boundary_case{"LfFirstByteAfter", 1, "\n"},
                                         boundary_case{"CrLfTwoBefore", -2, "\r\n"},
                                         boundary_case{"CrLastByteLfAfter", 1, "\r\n"},
                                         boundary_case{"CrLfLastBytes", 0, "\r\n"},
                                         boundary_case{"CrLfAfter", 2, "\r\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The line-end search looks at the bytes of its range only: a line feed just outside the
// range is not found, whatever the range's length and where its first line feed lies (or
// none), across several 16-byte steps and every alignment.
TEST(FindLineFeed, FindsTheFirstLineFeedInsideTheRangeOnly) {
  for (std::size_t length = 0; length <= 50; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {  // at == length: no line feed inside
      for (std::size_t shift = 0; shift < 16; ++shift) {
        std::string bytes(shift, 'y');
        bytes += '\n';  // just before the range
        const std::size_t from = bytes.size();
        bytes.append(length, 'x');
        if (at < length) bytes[from + at] = '\n';
        if (at + 3 < length) bytes[from + at + 3] = '\n';  // a later one
        bytes += '\n';                                     // just after the range
        const char* const begin = bytes.data() + from;
        const char* const end = begin + length;
        const char* const found = std::find(begin, end, '\n');
        ASSERT_EQ(find_line_feed(begin, end), found == end ? nullptr : found)
            << "length " << length << ", line feed at " << at << ", shift " << shift;
      }
    }
  }
  // A range that ends where its allocation ends, so that the sanitizer build sees any read
  // past it.
  for (std::size_t length = 1; length <= 40; ++length) {
    const auto exact = std::make_unique<char[]>(length);
    std::fill_n(exact.get(), length, 'x');
    EXPECT_EQ(find_line_feed(exact.get(), exact.get() + length), nullptr) << length;
    exact[length - 1] = '\n';
    EXPECT_EQ(find_line_feed(exact.get(), exact.get() + length), exact.get() + length - 1)
        << length;
  }
}

TEST(RecordReader, LinesLongerThanTheBufferComeWhole) {
  memory_io io;
  const std::string longline(300000, 'x');
  EXPECT_EQ(read_all(io, "a\n" + longline + "\nb\n", 1 << 16),
            (std::vector<std::string>{"a", longline, "b"}));
  // The last line, without a line feed, as long as the grown buffer or the first one.
  const std::string fills_the_buffer((1 << 18) - 2, 'y');
  EXPECT_EQ(read_all(io, "a\n" + fills_the_buffer, 1 << 16),
            (std::vector<std::string>{"a", fills_the_buffer}));
  EXPECT_EQ(read_all(io, std::string(1 << 16, 'z'), 1 << 16),
            (std::vector<std::string>{std::string(1 << 16, 'z')}));
}

// Records that lie whole in the bytes already read are taken without the general path; the
// position must still belong to the right stream and connection, and an interrupt must still
// be acted on after the record being read.
TEST(RecordReader, BufferedRecordsFollowTheirStreamAcrossReconnection) {
  memory_io io;
  io.files["/mem/a"] = "a1\na2\na3\n";
  io.files["/mem/b"] = "b1\r\nb2\r\n";
  io.files["/mem/c"] = "c1\n\x1a\nc2\n";
  std::vector<std::string> records;
  const int status = run_with(io, [&](streams& s) {
    s.connect_stream(units::reference, "a");
    s.connect_stream(5, "b");
    records.emplace_back(s.read_record(units::reference));
    records.emplace_back(s.read_record(5));
    records.emplace_back(s.read_record(5));
    records.emplace_back(s.read_record(units::reference));
    s.disconnect_stream(units::reference);
    s.connect_stream(units::reference, "c");
    std::string_view record;
    while (s.try_read_record(units::reference, record) == 0)
      records.emplace_back(record);
    EXPECT_NE(s.try_read_record(units::reference, record), 0);  // the end stays
  });
  EXPECT_EQ(status, -1);
  EXPECT_EQ(records, (std::vector<std::string>{"a1", "b1", "b2", "a2", "c1"}));
}

// Each stream keeps its own read position, whatever is read from the others in between.
TEST(RecordReader, EveryStreamKeepsItsOwnPosition) {
  struct read_step {
    int unit;
    const char* record;
  };
  const read_step steps[] = {{25, "a1"}, {25, "a2"}, {5, "b1"},  {25, "a3"}, {25, "a4"},
                             {5, "b2"},  {5, "b3"},  {25, "a5"}, {5, "b4"}};
  for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 16}) {
    memory_io io;
    io.files["/mem/a"] = "a1\na2\na3\na4\na5\n";
    io.files["/mem/b"] = "b1\r\nb2\r\nb3\r\nb4\r\n";
    io.max_read = chunk;
    std::vector<std::string> expected, records;
    const int status = run_with(io, [&](streams& s) {
      s.connect_stream(units::reference, "a");
      s.connect_stream(5, "b");
      for (const read_step& step : steps) {
        expected.emplace_back(step.record);
        records.emplace_back(s.read_record(step.unit));
      }
    });
    EXPECT_EQ(status, -1);
    EXPECT_EQ(records, expected) << "reads of " << chunk << " bytes";
  }
}

TEST(RecordReader, AnInterruptIsActedOnAfterABufferedRecord) {
  memory_io io;
  io.files["/mem/ref"] = "one\ntwo\nthree\n";
  std::vector<std::string> records;
  const int status = run_with(io, [&](streams& s) {
    s.connect_stream(units::reference, "ref");
    records.emplace_back(s.read_record(units::reference));
    set_pending_interrupt(SIGINT);
    records.emplace_back(s.read_record(units::reference));
    ADD_FAILURE() << "the run went on";
  });
  set_pending_interrupt(0);
  EXPECT_EQ(status, 130);
  EXPECT_EQ(records, (std::vector<std::string>{"one"}));
}

struct integer_case {
  const char* name;
  std::string line;
  int status;  // -1: converted
  std::int32_t value;
};

std::ostream& operator<<(std::ostream& out, const integer_case& c) {
  return out << c.name;
}

class ReadInteger : public testing::TestWithParam<integer_case> {};

TEST_P(ReadInteger, FollowsTheIntegerRule) {
  const auto& c = GetParam();
  memory_io io;
  io.standard_input = c.line + "\n";
  std::int32_t value = 0;
  const int status =
      run_with(io, [&](streams& s) { value = read_integer(s, units::console_input); });
  EXPECT_EQ(status, c.status);
  if (c.status == -1) {
    EXPECT_EQ(value, c.value);
  }
  if (c.status == 64) {
    EXPECT_EQ(io.standard_error.substr(0, io.standard_error.find('\n') + 1),
              "pelvan: severe (64): input conversion error, unit -4, file CONIN$\r\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadInteger,
    testing::Values(integer_case{"Plain", "12", -1, 12},
                    integer_case{"LeadingBlanks", "  7", -1, 7},
                    integer_case{"BlanksBetween", "1 2", -1, 12},
                    integer_case{"Negative", "-5", -1, -5}, integer_case{"Plus", "+5", -1, 5},
                    integer_case{"CommaEndsField", "12,34", -1, 12},
                    integer_case{"Empty", "", -1, 0}, integer_case{"SignAlone", "-", -1, 0},
                    integer_case{"Lowest", "-2147483648", -1, INT32_MIN},
                    integer_case{"Highest", "2147483647", -1, INT32_MAX},
                    integer_case{"OnlyTwelveCharacters", "1234567890123", 64, 0},
                    integer_case{"TwelveThenJunk", "000000000012x", -1, 12},
                    integer_case{"TooLarge", "2147483648", 64, 0},
                    integer_case{"Point", "12.5", 64, 0}, integer_case{"Letters", "abc", 64, 0},
                    integer_case{"Tab", "\t1", 64, 0}, integer_case{"SecondSign", "+-1", 64, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadInteger, EndOfInputIsReport24OnTheConsole) {
  memory_io io;
  EXPECT_EQ(run_with(io, [](streams& s) { read_integer(s, units::console_input); }), 24);
  EXPECT_EQ(io.standard_error.substr(0, io.standard_error.find('\n') + 1),
            "pelvan: severe (24): end-of-file during read, unit -4, file CONIN$\r\n");
}

TEST(ReadLine, FillsAndCutsTheText) {
  memory_io io;
  io.standard_input = "no\nn\n n\nlonger than four\n";
  run_with(io, [](streams& s) {
    fixed_text<4> t;
    s.read_line(units::console_input, t);
    EXPECT_EQ(t.view(), "no  ");
    s.read_line(units::console_input, t);
    EXPECT_EQ(t.view(), "n   ");
    s.read_line(units::console_input, t);
    EXPECT_EQ(t.view(), " n  ");
    s.read_line(units::console_input, t);
    EXPECT_EQ(t.view(), "long");
  });
}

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
  EXPECT_EQ(mem.standard_error.substr(0, mem.standard_error.find("Image")),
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
  EXPECT_EQ(io.standard_error.substr(0, io.standard_error.find("Image")),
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
  return {status, mem.standard_output,
          mem.standard_error.substr(0, mem.standard_error.find("Image")), mem.files, mem.calls};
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

TEST(Reading, StatusReturningReadIsQuietOnlyForTheEndAndAFailedFirstUse) {
  memory_io io;  // no duxa.25
  std::string_view record;
  EXPECT_EQ(run_with(io, [&](streams& s) { EXPECT_NE(s.try_read_record(25, record), 0); }), -1);
  EXPECT_TRUE(io.files.empty());
  EXPECT_EQ(io.standard_error, "");

  memory_io mem;
  mem.files["/mem/duxa.25"] = "title\nmore\n";
  faulty_io broken(mem);
  broken.fail(faulty_io::operation::read, 1, EIO);
  int status = -1;
  try {
    streams s(broken);
    s.try_read_record(25, record);
  } catch (const run_ended& end) {
    status = end.status;
  }
  EXPECT_EQ(status, 39);
  EXPECT_EQ(mem.standard_error.substr(0, mem.standard_error.find("Image")),
            "pelvan: Input/output error\r\n"
            "pelvan: severe (39): error during read, unit 25, file /mem/duxa.25\r\n");
}

TEST(Reading, FirstUseOfAMissingDefaultFileIsReport29) {
  memory_io io;
  io.environment["DUXA25"] = "/mem/missing/in.ref";
  EXPECT_EQ(run_with(io, [](streams& s) { s.read_record(25); }), 29);
  EXPECT_EQ(io.standard_error.substr(0, io.standard_error.find("\r\n") + 2),
            "pelvan: severe (29): file not found, unit 25, file /mem/missing/in.ref\r\n");
}

struct name_case {
  const char* name;
  std::string given;
  std::string path;
  std::string folder;  // the current folder; empty when it was removed and has no name
};

std::ostream& operator<<(std::ostream& out, const name_case& c) {
  return out << c.name;
}

class NameResolution : public testing::TestWithParam<name_case> {};

TEST_P(NameResolution, TrimsAndMakesAbsolute) {
  memory_io io;
  io.folder = GetParam().folder;
  streams s(io);
  EXPECT_EQ(s.resolve_name(GetParam().given), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NameResolution,
    testing::Values(name_case{"Relative", "a.ref", "/mem/a.ref", "/mem"},
                    name_case{"BlanksAround", "  a b.ref   ", "/mem/a b.ref", "/mem"},
                    name_case{"EmbeddedBlanksStay", "ab     .txt", "/mem/ab     .txt", "/mem"},
                    name_case{"TrailingZeroBytes", std::string("a\0\0 ", 4), "/mem/a", "/mem"},
                    name_case{"DotsFolded", "./x/../y//z/", "/mem/y/z", "/mem"},
                    name_case{"UpFromTheFolder", "../up/f", "/up/f", "/mem"},
                    name_case{"Absolute", "/tmp/../etc/./f", "/etc/f", "/mem"},
                    name_case{"AboveRoot", "/../../f", "/f", "/mem"},
                    name_case{"Empty", "", "/mem", "/mem"},
                    name_case{"RelativeInARemovedFolder", "w.ref", "w.ref", ""},
                    name_case{"DotsFoldedInARemovedFolder", "./x/../y//z/", "y/z", ""},
                    name_case{"UpFromARemovedFolderStays", "../../a/../b", "../../b", ""},
                    name_case{"EmptyInARemovedFolder", "  ", ".", ""},
                    name_case{"AbsoluteInARemovedFolder", "/a/./b/", "/a/b", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NameResolution, AZeroByteInsideTheNameIsReport43) {
  memory_io io;
  EXPECT_EQ(run_with(io, [](streams& s) { s.connect_stream(27, std::string("ab\0cd", 5)); }), 43);
  EXPECT_EQ(io.standard_error.substr(0, io.standard_error.find("\r\n") + 2),
            "pelvan: severe (43): file name specification error, unit 27, file /mem/ab\r\n");
  EXPECT_TRUE(io.files.empty());
}

TEST(Reports, GoToTheFileDuxa0NamesAfterAllPendingOutput) {
  memory_io io;
  io.environment["DUXA0"] = "reports.log";
  io.files["/mem/reports.log"] = "earlier\r\n";
  EXPECT_EQ(run_with(io,
                     [](streams& s) {
                       s.write_record(27, "first");
                       s.write_record(27, "second");  // still buffered
                       s.write_record(units::console_output, "echo");
                       s.fail(25, messages::syntax_error);
                     }),
            59);
  EXPECT_EQ(io.files["/mem/duxa.27"], "first\r\nsecond\r\n");
  EXPECT_EQ(io.standard_output, "echo\r\n");
  EXPECT_EQ(io.standard_error, "");
  const std::string& log = io.files["/mem/reports.log"];
  EXPECT_EQ(log.substr(0, log.find("Image")),
            "earlier\r\npelvan: severe (59): list-directed I/O syntax error, unit 25, file "
            "/mem/duxa.25\r\n");
}

TEST(Reports, CallStackListingHasItsHeaderAndRows) {
  memory_io io;
  run_with(io, [](streams& s) { s.fail(25, messages::end_of_file); });
  const std::string& e = io.standard_error;
  const auto header = e.find("Image              PC        Routine            Line        Source");
  ASSERT_NE(header, std::string::npos);
  const auto rows = e.substr(e.find("\r\n", header) + 2);
  EXPECT_FALSE(rows.empty());
  std::size_t count = 0;
  for (std::size_t at = 0; at < rows.size(); at = rows.find("\r\n", at) + 2) {
    const std::string row = rows.substr(at, rows.find("\r\n", at) - at);
    EXPECT_EQ(row.size() >= 17 + 2 + 8 + 2 + 17 + 2 + 10 + 2, true) << row;
    EXPECT_EQ(row.substr(17, 2), "  ");
    EXPECT_EQ(row.substr(27, 2), "  ");
    EXPECT_EQ(row.substr(46, 2), "  ");
    EXPECT_EQ(row.substr(48, 10), "   Unknown");
    EXPECT_EQ(row.substr(58), "  Unknown");
    ++count;
  }
  EXPECT_LE(count, 20u);
}

TEST(Reports, MathFailureStartsWithALineEnd) {
  memory_io io;
  EXPECT_EQ(run_with(io, [](streams& s) { s.math_failure("acos"); }), 3);
  EXPECT_EQ(io.standard_error.substr(0, io.standard_error.find("Image")),
            "\r\nrun-time error M6201: MATH\r\n- acos: DOMAIN error\r\n");
}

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
