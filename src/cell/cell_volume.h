// The volume of the unit cell from its three edge lengths and three angles in degrees, with
// the checks that end the run on an impossible or flat cell.
#pragma once

#include <array>

#include "textio/streams.h"

namespace ref2zem {

/// a, b, c (edge lengths) and alpha, beta, gamma (degrees), in that order.
using cell_parameters = std::array<float, 6>;

enum class cell_fault { none, sqrt_domain, acos_domain };

struct volume_result {
  float volume;
  cell_fault fault;
};

/// The factor that turns degrees into radians for every cosine: the single-precision value
/// 0.01745328 (bits 3C8EFA2E), slightly below pi/180.
inline constexpr float degree_factor = 0.01745328f;

/// The volume with every intermediate rounded as the table expects; when a fault is set, the
/// volume is what was computed before the check failed (0 for sqrt_domain).
volume_result compute_cell_volume(const cell_parameters& p);

/// The volume, or the end of the run through the math failure report ("sqrt" for a negative
/// radicand, "acos" for a degenerate cell). Inline, so that compute_cell_volume is the one
/// call of the entry loop into the volume.
inline float cell_volume(streams& s, const cell_parameters& p) {
  const volume_result result = compute_cell_volume(p);
  if (result.fault == cell_fault::sqrt_domain) s.math_failure("sqrt");
  if (result.fault == cell_fault::acos_domain) s.math_failure("acos");
  return result.volume;
}

}  // namespace ref2zem
