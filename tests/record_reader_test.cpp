// Reading records: line ends across reads and buffers, each stream's own position, the
// status-returning read and the first use of a missing file, on the in-memory file system.
#include "textio/record_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "doubles/memory_io.h"
#include "test_support.h"
#include "textio/streams.h"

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

// The reader's one search for a line end returns the first line feed of its range and looks
// at no byte outside it: a line feed just before or just after the range is not found,
// whatever the range's length, where its first line feed lies (or none) and the range's
// alignment. The search is the C library's today; the check holds any faster form of it to
// the same contract.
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

// Past the bytes read, the buffer holds bytes of earlier reads, line feeds among them, which
// a search that looks past the bytes read must not take: lines of every length from 0 to
// 70, over several buffer fills, come out the same whatever the size of the reads.
TEST(RecordReader, LineFeedsPastTheBytesReadAreNotTaken) {
  std::string content;
  std::vector<std::string> lines;
  for (std::size_t i = 0; content.size() < 300'000; ++i) {
    lines.emplace_back((i * 7) % 71, static_cast<char>('a' + i % 26));
    content += lines.back() + "\n";
  }
  for (const std::size_t chunk : {1, 3, 13, 4096, 1 << 16}) {
    memory_io io;
    EXPECT_EQ(read_all(io, content, chunk), lines) << "reads of " << chunk << " bytes";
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
  EXPECT_EQ(test_support::report_head(mem.standard_error),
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

}  // namespace
}  // namespace ref2zem
