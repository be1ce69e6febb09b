// Records built in place (begin_record, end_record) at the edges of the output block.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "doubles/memory_io.h"
#include "doubles/write_logging_io.h"
#include "textio/streams.h"

namespace ref2zem {
namespace {

constexpr std::size_t block = 4096;

struct block_edge {
  const char* name;
  std::size_t pending;  // bytes pending before the record, its line end included
  long past_block;      // where the record and its line end end, from the block's size
};

std::ostream& operator<<(std::ostream& out, const block_edge& c) {
  return out << c.name;
}

// What the files hold and which writes delivered it, in their order.
struct delivery {
  std::string table;
  std::string log;
  std::vector<std::pair<int, std::size_t>> sizes;
  bool operator==(const delivery&) const = default;
};

// A first record (delivered at once), records that leave `pending` bytes pending, the record
// under test, the first record of another file (delivered at once, so that the order of the
// writes shows when the block was written), one more record, and the end of the run.
delivery deliver(const block_edge& edge, bool in_place) {
  write_logging_io io;
  {
    streams s(io, block);
    s.connect_stream(units::table, "table");
    s.connect_stream(units::error_log, "log");
    s.write_record(units::table, "first");
    for (std::size_t left = edge.pending; left > 0;) {
      const std::size_t n = std::min<std::size_t>(left, 1000);
      s.write_record(units::table, std::string(n - 2, 'f'));
      left -= n;
    }
    const auto size = static_cast<std::size_t>(static_cast<long>(block) + edge.past_block -
                                               static_cast<long>(edge.pending) - 2);
    const std::string record(size, 'r');
    if (in_place) {
      char* at = s.begin_record(units::table, size + 7);
      std::memset(at, 'j', size + 7 + streams::record_slack);  // the slack is writable
      std::memcpy(at, record.data(), size);
      s.end_record(size);
    } else {
      s.write_record(units::table, record);
    }
    s.write_record(units::error_log, "other");
    s.write_record(units::table, "last");
    s.disconnect_stream(units::table);
    s.disconnect_stream(units::error_log);
  }
  return {io.files["/mem/table"], io.files["/mem/log"], io.calls};
}

class RecordAtBlockEdge : public testing::TestWithParam<block_edge> {};

TEST_P(RecordAtBlockEdge, IsDeliveredAsWriteRecordDoes) {
  EXPECT_EQ(deliver(GetParam(), true), deliver(GetParam(), false));
}

INSTANTIATE_TEST_SUITE_P(
    Edges, RecordAtBlockEdge,
    testing::Values(block_edge{"OneShortOfTheBlock", 3000, -1},
                    block_edge{"FillsTheBlock", 3000, 0}, block_edge{"OnePastTheBlock", 3000, 1},
                    block_edge{"FillsAnEmptyBlock", 0, 0}, block_edge{"OnePastAnEmptyBlock", 0, 1},
                    block_edge{"LongerThanTheBlock", 2000, 3000},
                    block_edge{"LongerThanTheBlockWithNothingPending", 0, 5000}),
    [](const testing::TestParamInfo<block_edge>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ref2zem
