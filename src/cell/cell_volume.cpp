#include "cell/cell_volume.h"

#include <cmath>

#include "textio/streams.h"

namespace ref2zem {

namespace {

// An angle of exactly 90 degrees gets an exact zero; the test is made in single precision.
float cosine_of(float angle) {
  if (angle - 90.0f == 0.0f) return 0.0f;
  return static_cast<float>(std::cos(static_cast<double>(angle) * degree_factor));
}

// The arc cosine of q is defined only for -1 <= q <= 1; an infinity or a NaN fails too.
bool outside_acos_domain(double numerator, double denominator) {
  const float q = static_cast<float>(numerator / denominator);
  return !(q >= -1.0f && q <= 1.0f);
}

// What the volume takes from the angles: the square root of the radicand, or the fault.
struct angle_terms {
  double root;
  cell_fault fault;
};

// The angle part of the volume, every step rounded as the table expects: the running sum
// 1 - cos²alpha - cos²beta - cos²gamma, the running product 2 cos alpha cos beta cos gamma,
// the radicand, and for each angle k, with j and l the two others in cyclic order, the
// check that the cosine of the corresponding reciprocal-cell angle exists.
angle_terms terms_of(float alpha, float beta, float gamma) {
  const float cosine[3] = {cosine_of(alpha), cosine_of(beta), cosine_of(gamma)};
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
  bool degenerate = false;
  for (int k = 0; k < 3; ++k) {
    const int j = (k + 1) % 3;
    const int l = (k + 2) % 3;
    const double numerator = static_cast<double>(cosine[j]) * cosine[l] - cosine[k];
    const double denominator = static_cast<double>(sine[j]) * sine[l];
    if (outside_acos_domain(numerator, denominator)) degenerate = true;
  }
  return {std::sqrt(radicand), degenerate ? cell_fault::acos_domain : cell_fault::none};
}

// The commonest cells, all angles right or a hexagonal gamma of 120, take their terms from
// here, computed once when the program starts. With every cell computed step by step, a
// conversion takes 1.093 and 1.067 times as long on the real-shaped input, 1.026 and 1.001
// on the synthetic one (median of 41 rounds' ratios, two runs: make bench BENCH_SCALING=0
// BENCH_OUTPUTS=null BENCH_RUNS=41
// BENCH_VARIANT=bench/variants/every-cell-step-by-step.patch).
const angle_terms right_angled = terms_of(90.0f, 90.0f, 90.0f);
const angle_terms hexagonal = terms_of(90.0f, 90.0f, 120.0f);

}  // namespace

volume_result compute_cell_volume(const cell_parameters& p) {
  float lengths = 1.0f;  // becomes a b c
  for (int i = 0; i < 3; ++i)
    lengths = static_cast<float>(static_cast<double>(lengths) * p[i]);
  const bool right_alpha_beta = p[3] == 90.0f && p[4] == 90.0f;
  const angle_terms terms = right_alpha_beta && p[5] == 90.0f    ? right_angled
                            : right_alpha_beta && p[5] == 120.0f ? hexagonal
                                                                 : terms_of(p[3], p[4], p[5]);
  if (terms.fault == cell_fault::sqrt_domain) return {0.0f, cell_fault::sqrt_domain};
  return {static_cast<float>(terms.root * lengths), terms.fault};
}

}  // namespace ref2zem
