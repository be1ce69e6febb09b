#include "cell/cell_volume.h"

#include <cmath>

#include "textio/streams.h"

namespace ref2zem {

namespace {

// The cosine of an angle known not to be exactly 90 degrees.
float computed_cosine(float angle) {
  return static_cast<float>(std::cos(static_cast<double>(angle) * degree_factor));
}

// An angle of exactly 90 degrees gets an exact zero; the test is made in single precision.
float cosine_of(float angle) {
  if (angle - 90.0f == 0.0f) return 0.0f;
  return computed_cosine(angle);
}

// The arc cosine of q is defined only for -1 <= q <= 1; an infinity or a NaN fails too.
bool outside_acos_domain(double numerator, double denominator) {
  const float q = static_cast<float>(numerator / denominator);
  return !(q >= -1.0f && q <= 1.0f);
}

// For each angle k, with j and l the two others in cyclic order, the cosine of the
// corresponding reciprocal-cell angle must exist; true when one does not.
[[gnu::always_inline]] inline bool reciprocal_angle_missing(const float (&cosine)[3],
                                                            const float (&sine)[3]) {
  bool degenerate = false;
  for (int k = 0; k < 3; ++k) {
    const int j = (k + 1) % 3;
    const int l = (k + 2) % 3;
    const double numerator = static_cast<double>(cosine[j]) * cosine[l] - cosine[k];
    const double denominator = static_cast<double>(sine[j]) * sine[l];
    if (outside_acos_domain(numerator, denominator)) degenerate = true;
  }
  return degenerate;
}

}  // namespace

volume_result compute_cell_volume_general(const cell_parameters& p) {
  float cosine[3];
  float sine[3];
  float sum = -2.0f;     // becomes 1 - cos²alpha - cos²beta - cos²gamma
  float product = 2.0f;  // becomes 2 cos alpha cos beta cos gamma
  float lengths = 1.0f;  // becomes a b c
  for (int i = 0; i < 3; ++i) {
    const float c = cosine_of(p[3 + i]);
    cosine[i] = c;
    const double d = 1.0 - static_cast<double>(c) * c;
    sum = static_cast<float>(sum + d);
    sine[i] = static_cast<float>(std::sqrt(d));
    product = static_cast<float>(static_cast<double>(product) * c);
    lengths = static_cast<float>(static_cast<double>(lengths) * p[i]);
  }
  const double radicand = static_cast<double>(product) + static_cast<double>(sum);
  if (radicand < 0.0) return {0.0f, cell_fault::sqrt_domain};
  const float volume = static_cast<float>(std::sqrt(radicand) * lengths);
  return {volume,
          reciprocal_angle_missing(cosine, sine) ? cell_fault::acos_domain : cell_fault::none};
}

namespace {

// What the volume takes from the angles: the square root of the radicand, or the fault.
struct angle_terms {
  double root;
  cell_fault fault;
};

// The angle part of compute_cell_volume_general from the three cosines, in the same
// operations; the edge lengths of 1 leave the root as the volume's factor unrounded. Inlined
// with some cosines the constant 0, the compiler drops only the steps it can do exactly on
// the constants (no fast-math), so the result keeps every rounding.
[[gnu::always_inline]] inline angle_terms terms_of_cosines(float c0, float c1, float c2) {
  const float cosine[3] = {c0, c1, c2};
  float sine[3];
  float sum = -2.0f;
  float product = 2.0f;
  for (int i = 0; i < 3; ++i) {
    const float c = cosine[i];
    const double d = 1.0 - static_cast<double>(c) * c;
    sum = static_cast<float>(sum + d);
    sine[i] = static_cast<float>(std::sqrt(d));
    product = static_cast<float>(static_cast<double>(product) * c);
  }
  const double radicand = static_cast<double>(product) + static_cast<double>(sum);
  if (radicand < 0.0) return {0.0, cell_fault::sqrt_domain};
  return {std::sqrt(radicand),
          reciprocal_angle_missing(cosine, sine) ? cell_fault::acos_domain : cell_fault::none};
}

angle_terms terms_of(float alpha, float beta, float gamma) {
  return terms_of_cosines(cosine_of(alpha), cosine_of(beta), cosine_of(gamma));
}

// The commonest cells, all angles right or a hexagonal gamma of 120: their terms once, when
// the program starts.
const angle_terms right_angled = terms_of(90.0f, 90.0f, 90.0f);
const angle_terms hexagonal = terms_of(90.0f, 90.0f, 120.0f);

}  // namespace

volume_result compute_cell_volume(const cell_parameters& p) {
  float lengths = 1.0f;  // becomes a b c
  for (int i = 0; i < 3; ++i)
    lengths = static_cast<float>(static_cast<double>(lengths) * p[i]);
  angle_terms terms;
  if (p[3] == 90.0f && p[4] == 90.0f && p[5] == 90.0f) {
    terms = right_angled;
  } else if (p[3] == 90.0f && p[4] == 90.0f && p[5] == 120.0f) {
    terms = hexagonal;
  } else if (p[3] == 90.0f && p[5] == 90.0f) {
    // Monoclinic: cosine_of gives 0 for both, and beta is not 90 (the first test).
    terms = terms_of_cosines(0.0f, computed_cosine(p[4]), 0.0f);
  } else {
    terms = terms_of(p[3], p[4], p[5]);
  }
  if (terms.fault == cell_fault::sqrt_domain) return {0.0f, cell_fault::sqrt_domain};
  return {static_cast<float>(terms.root * lengths), terms.fault};
}

float cell_volume(streams& s, const cell_parameters& p) {
  const volume_result result = compute_cell_volume(p);
  if (result.fault == cell_fault::sqrt_domain) s.math_failure("sqrt");
  if (result.fault == cell_fault::acos_domain) s.math_failure("acos");
  return result.volume;
}

}  // namespace ref2zem
