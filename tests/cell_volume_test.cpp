// The unit-cell volume: exact single-precision results and the two checks that end the run.
#include "cell/cell_volume.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include "doubles/memory_io.h"
#include "reference/cell_reference.h"
#include "textio/streams.h"

namespace ref2zem {
namespace {

// The constant is the single that the decimal 0.01745328 gives, exactly
// 0.0174532793462276458740234375, a little below pi/180.
TEST(DegreeFactor, IsTheSingleOfItsDecimal) {
  EXPECT_EQ(std::bit_cast<std::uint32_t>(degree_factor), 0x3C8EFA2Eu);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(degree_factor),
            std::bit_cast<std::uint32_t>(std::strtof("0.01745328", nullptr)));
  EXPECT_EQ(static_cast<double>(degree_factor), 0.0174532793462276458740234375);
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

void expect_volume(const volume_case& c, const volume_result& r) {
  EXPECT_EQ(r.fault, c.fault);
  if (c.fault == cell_fault::none) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(r.volume), std::bit_cast<std::uint32_t>(c.volume))
        << r.volume << " expected " << c.volume;
  }
}

TEST_P(CellVolume, GivesTheExactSingleOrTheFault) {
  const volume_case& c = GetParam();
  const cell_parameters before = c.cell;
  expect_volume(c, compute_cell_volume(c.cell));
  EXPECT_EQ(std::memcmp(c.cell.data(), before.data(), sizeof before), 0);  // NaN too
}

// The reference the random cells are checked against gives the same.
TEST_P(CellVolume, ReferenceGivesTheSame) {
  expect_volume(GetParam(), reference::compute_cell_volume_general(GetParam().cell));
}

// The volumes were computed once apart from this program, following the steps with every
// rounding (single for the cosines, sines, sum and products, double for the rest). Beside the
// commonest cells, cells one angle away from them: right-angled and hexagonal cells take
// their angle terms ready-made, so any other cell must not.
INSTANTIATE_TEST_SUITE_P(
    Cases, CellVolume,
    testing::Values(
        volume_case{"CubeRightAngles", {10, 10, 10, 90, 90, 90}, 1000.0f, cell_fault::none},
        volume_case{"BoxRightAngles", {2, 3, 4, 90, 90, 90}, 24.0f, cell_fault::none},
        volume_case{"NegativeEdge", {-10, 10, 10, 90, 90, 90}, -1000.0f, cell_fault::none},
        volume_case{"ZeroEdge", {0, 10, 10, 90, 90, 90}, 0.0f, cell_fault::none},
        // 1732.05237; the factor pi/180 would give 0x1.b1034p+10 (1732.0508).
        volume_case{"Hexagonal", {10, 10, 20, 90, 90, 120}, 0x1.b1035ap+10f, cell_fault::none},
        volume_case{"HexagonalNegativeEdge",
                    {10, -10, 20, 90, 90, 120},
                    -0x1.b1035ap+10f,
                    cell_fault::none},
        volume_case{
            "CalciumPhosphate", {9.5f, 9.5f, 6.9f, 90, 90, 120}, 0x1.0da5eap+9f, cell_fault::none},
        volume_case{"Monoclinic",
                    {10.7525f, 11.8963f, 18.1524f, 90, 103.137f, 90},
                    0x1.1aa64ep+11f,
                    cell_fault::none},
        volume_case{"Triclinic",
                    {5.299f, 9.181f, 14.050f, 90.06f, 90.30f, 90.00f},
                    0x1.55c31ep+9f,
                    cell_fault::none},
        volume_case{
            "Rhombohedral", {7.5f, 7.5f, 7.5f, 80, 80, 80}, 0x1.94a68ap+8f, cell_fault::none},
        volume_case{"GammaSixty", {3, 3, 5, 90, 90, 60}, 0x1.37c4dep+5f, cell_fault::none},
        volume_case{
            "NegativeAngles", {10, 10, 10, -90, 90, -120}, 0x1.b1035ap+9f, cell_fault::none},
        volume_case{"RightWithAlphaOff", {10, 10, 10, 95, 90, 90}, 0x1.f218fp+9f, cell_fault::none},
        volume_case{"RightWithBetaOff", {10, 10, 10, 90, 95, 90}, 0x1.f218fp+9f, cell_fault::none},
        volume_case{"RightWithGammaOff", {10, 10, 10, 90, 90, 95}, 0x1.f218fp+9f, cell_fault::none},
        volume_case{
            "HexagonalWithAlphaOff", {10, 10, 20, 100, 90, 120}, 0x1.a83824p+10f, cell_fault::none},
        volume_case{
            "HexagonalWithBetaOff", {10, 10, 20, 90, 100, 120}, 0x1.a83826p+10f, cell_fault::none},
        // gamma one unit in the last place below 120.
        volume_case{"HexagonalWithGammaABitOff",
                    {10, 10, 20, 90, 90, 0x1.dffffep+6f},
                    0x1.b1035cp+10f,
                    cell_fault::none},
        volume_case{
            "MonoclinicWithAlphaOff", {10, 10, 10, 91, 100, 90}, 0x1.ec53ap+9f, cell_fault::none},
        volume_case{
            "MonoclinicWithGammaOff", {10, 10, 10, 90, 100, 91}, 0x1.ec53ap+9f, cell_fault::none},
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
