#include "cell_reference.h"

#include <cmath>

namespace ref2zem::reference {

volume_result compute_cell_volume_general(const cell_parameters& p) {
  float cosine[3];
  float sine[3];
  float sum = -2.0f;     // becomes 1 - cos²alpha - cos²beta - cos²gamma
  float product = 2.0f;  // becomes 2 cos alpha cos beta cos gamma
  float lengths = 1.0f;  // becomes a b c
  for (int i = 0; i < 3; ++i) {
    const float angle = p[3 + i];
    const float c = angle - 90.0f == 0.0f
                        ? 0.0f
                        : static_cast<float>(std::cos(static_cast<double>(angle) * degree_factor));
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
  // The reciprocal-cell angles: for each angle k, with j and l the two others in cyclic
  // order, the quotient whose arc cosine must exist.
  for (int k = 0; k < 3; ++k) {
    const int j = (k + 1) % 3;
    const int l = (k + 2) % 3;
    const auto q = static_cast<float>((static_cast<double>(cosine[j]) * cosine[l] - cosine[k]) /
                                      (static_cast<double>(sine[j]) * sine[l]));
    if (!(q >= -1.0f && q <= 1.0f)) return {volume, cell_fault::acos_domain};
  }
  return {volume, cell_fault::none};
}

}  // namespace ref2zem::reference
