// Naming a connection: trimming, absolute names and a name that holds a zero byte.
#include "textio/connections.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "doubles/memory_io.h"
#include "textio/streams.h"

namespace ref2zem {
namespace {

struct name_case {
  const char* name;
  std::string given;
  std::string path;
  std::string folder;  // the current folder; empty when it was removed and has no name
};

// googletest prints a parameter through this operator when a case fails, so the report shows the
// case name.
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

// With folder "/mem", "./x/../y//z/" loses the dot, the x that ".." cancels and the extra slashes,
// giving "/mem/y/z". With no folder to put in front, the same text gives "y/z", and the two
// leading ".." of "../../a/../b" stay because no known folder can absorb them. TrailingZeroBytes
// passes the length 4, as the literal alone would end at its first zero byte.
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
  // The length 5 carries the zero byte and "cd" into the string. The expected 43 is the status the
  // run ends with.
  EXPECT_EQ(run_with(io, [](streams& s) { s.connect_stream(27, std::string("ab\0cd", 5)); }), 43);
  // Just the first line is compared, up to and including its CR LF; the path in it stops before
  // the zero byte.
  EXPECT_EQ(io.standard_error.substr(0, io.standard_error.find("\r\n") + 2),
            "pelvan: severe (43): file name specification error, unit 27, file /mem/ab\r\n");
  EXPECT_TRUE(io.files.empty());
}

}  // namespace
}  // namespace ref2zem
