// The unit-cell volume: exact single-precision results and the two checks that end the run.
#include "cell/cell_volume.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <ostream>
#include <string>

#include "textio/memory_io.h"
#include "textio/streams.h"

namespace ref2zem {
namespace {

TEST(DegreeFactor, IsTheSingleBelowPiOver180) {
  EXPECT_EQ(std::bit_cast<std::uint32_t>(degree_factor), 0x3C8EFA2Eu);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(static_cast<float>(std::numbers::pi / 180)), 0x3C8EFA35u);
}

struct volume_case {
  const char* name;
  cell_parameters cell;
  float volume;  // compared bit for bit when fault is none
  cell_fault fault;
};

void PrintTo(const volume_case& c, std::ostream* os) {
  *os << c.name;
}

class CellVolume : public testing::TestWithParam<volume_case> {};

TEST_P(CellVolume, GivesTheExactSingleOrTheFault) {
  const volume_case& c = GetParam();
  const cell_parameters before = c.cell;
  const volume_result r = compute_cell_volume(c.cell);
  EXPECT_EQ(r.fault, c.fault);
  if (c.fault == cell_fault::none) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(r.volume), std::bit_cast<std::uint32_t>(c.volume))
        << r.volume << " expected " << c.volume;
  }
  EXPECT_EQ(std::memcmp(c.cell.data(), before.data(), sizeof before), 0);  // NaN too
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CellVolume,
    testing::Values(
        volume_case{"CubeRightAngles", {10, 10, 10, 90, 90, 90}, 1000.0f, cell_fault::none},
        volume_case{"BoxRightAngles", {2, 3, 4, 90, 90, 90}, 24.0f, cell_fault::none},
        volume_case{"NegativeEdge", {-10, 10, 10, 90, 90, 90}, -1000.0f, cell_fault::none},
        volume_case{"ZeroEdge", {0, 10, 10, 90, 90, 90}, 0.0f, cell_fault::none},
        // 1732.05237 is the single 0x1.b1035ap+10; pi/180 would give 1732.0508.
        volume_case{"Hexagonal", {10, 10, 20, 90, 90, 120}, 0x1.b1035ap+10f, cell_fault::none},
        volume_case{
            "CalciumPhosphate", {9.5f, 9.5f, 6.9f, 90, 90, 120}, 0x1.0da5eap+9f, cell_fault::none},
        // Flat in exact arithmetic, but the rounded cosines leave a small positive radicand.
        volume_case{"FlatCellNotZero", {10, 10, 10, 60, 60, 120}, 0x1.618dacp-3f, cell_fault::none},
        volume_case{"OverflowingEdgesGiveInfinity",
                    {1e20f, 1e20f, 1e20f, 90, 90, 90},
                    INFINITY,
                    cell_fault::none},
        volume_case{"NegativeRadicand", {10, 10, 10, 150, 150, 150}, 0, cell_fault::sqrt_domain},
        volume_case{
            "StraightAngleZeroDenominator", {10, 10, 10, 90, 90, 180}, 0, cell_fault::acos_domain},
        volume_case{"ZeroAngles", {10, 10, 10, 0, 0, 0}, 0, cell_fault::acos_domain},
        volume_case{
            "NearStraightAngle", {10, 10, 10, 90, 90, 179.995f}, 0, cell_fault::acos_domain},
        // Only an angle of exactly 90 gets cosine 0: two computed cosines near 0 with a
        // straight third angle make the radicand negative instead of zero.
        volume_case{"NinetyAndABitIsComputed",
                    {10, 10, 10, 90.00001f, 90.00001f, 180},
                    0,
                    cell_fault::sqrt_domain},
        volume_case{"NaNAngle", {10, 10, 10, NAN, 90, 90}, 0, cell_fault::acos_domain}),
    [](const auto& info) { return std::string(info.param.name); });

// The hexagonal cell step by step with the exact factor pi/180 instead: the factor alone
// moves the volume from 1732.0524 to 1732.0508.
TEST(CellVolume, ExactPiOver180WouldGiveAnotherVolume) {
  const float exact_factor = static_cast<float>(std::numbers::pi / 180);
  const float c = static_cast<float>(std::cos(120.0 * exact_factor));
  const double d = 1.0 - static_cast<double>(c) * c;
  const float sum = static_cast<float>(d);  // -2 + 1 + 1 + d, the first two steps exact
  const float product = 0.0f;
  const float volume = static_cast<float>(std::sqrt(static_cast<double>(product) + sum) * 2000.0f);
  EXPECT_NEAR(volume, 1732.0508f, 0.0001f);
  EXPECT_NEAR(compute_cell_volume({10, 10, 20, 90, 90, 120}).volume, 1732.0524f, 0.0001f);
}

struct failure_case {
  const char* name;
  cell_parameters cell;
  const char* report_start;
};

void PrintTo(const failure_case& c, std::ostream* os) {
  *os << c.name;
}

class CellVolumeFailure : public testing::TestWithParam<failure_case> {};

TEST_P(CellVolumeFailure, EndsTheRunWithTheMathReport) {
  const failure_case& c = GetParam();
  memory_io io;
  int status = -1;
  try {
    streams s(io);
    cell_volume(s, c.cell);
  } catch (const run_ended& end) {
    status = end.status;
  }
  EXPECT_EQ(status, 3);
  EXPECT_EQ(io.standard_error.substr(0, std::string(c.report_start).size()), c.report_start);
  EXPECT_EQ(io.standard_output, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CellVolumeFailure,
    testing::Values(failure_case{"Sqrt",
                                 {10, 10, 10, 150, 150, 150},
                                 "\r\nrun-time error M6201: MATH\r\n- sqrt: DOMAIN error\r\n"},
                    failure_case{"Acos",
                                 {10, 10, 10, 90, 90, 180},
                                 "\r\nrun-time error M6201: MATH\r\n- acos: DOMAIN error\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CellVolume, ReturnsTheVolumeWithoutReport) {
  memory_io io;
  streams s(io);
  EXPECT_EQ(cell_volume(s, {2, 3, 4, 90, 90, 90}), 24.0f);
  EXPECT_EQ(io.standard_error, "");
}

}  // namespace
}  // namespace ref2zem
