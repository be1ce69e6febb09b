// Helpers the cross-checks of the edit, formula-text and cell paths share: the record a
// walk of an edit list delivers, random texts, and reals that exercise fixed fields.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <string>

#include "textio/edit_list.h"
#include "textio/memory_io.h"
#include "textio/streams.h"

namespace ref2zem::cross_checks {

inline constexpr float infinity = std::numeric_limits<float>::infinity();

// What edited_write delivers to console output for one write, CR LF included.
inline std::string walked(edit_list list, std::span<const edit_value> values) {
  memory_io io;
  io.terminal = true;
  streams s(io);
  edited_write(s, units::console_output, list, values);
  return io.standard_output;
}

// Reals that exercise a fixed field: any bit pattern, values the field can show, exact
// halves at its decimals, and values next to its asterisk and zero thresholds.
class real_source {
 public:
  explicit real_source(unsigned seed) : random_(seed) {}

  float next(int w, int d) {
    switch (random_() % 6) {
      case 0:
        return std::bit_cast<float>(static_cast<std::uint32_t>(random_()));
      case 1: {
        const double top = std::pow(10.0, std::max(0, w - d - 1));
        return static_cast<float>(std::uniform_real_distribution<double>(-top / 10, top)(random_));
      }
      case 2: {
        const double step = std::ldexp(1.0, -(d + 1));
        const auto j = static_cast<long>(random_() % 200000) * 2 + 1;
        return static_cast<float>((random_() % 2 ? j : -j) * step);
      }
      case 3: {
        const double half_unit = 0.5 * std::pow(10.0, -d);
        const double thresholds[] = {std::pow(10.0, w - d - 1) - half_unit,
                                     -(std::pow(10.0, w - d - 2) - half_unit),
                                     std::pow(10.0, w - d) - half_unit, half_unit, -half_unit};
        float v = static_cast<float>(thresholds[random_() % 5]);
        for (int k = static_cast<int>(random_() % 64); k > 0; --k)
          v = std::nextafter(v, random_() % 2 ? infinity : -infinity);
        return v;
      }
      case 4:
        return std::ldexp(1.0f + static_cast<float>(random_() % 8388608) / 8388608.0f,
                          static_cast<int>(random_() % 189) - 149) *
               (random_() % 2 ? 1.0f : -1.0f);
      default: {
        // Values as the reference files hold them: a few decimals.
        const double v = static_cast<double>(random_() % 4000000) / 10000.0;
        return static_cast<float>(random_() % 8 ? v : -v);
      }
    }
  }

 private:
  std::mt19937 random_;
};

// Texts of every length up to past the record buffer's first size, with blanks and quotes.
inline std::string random_text(std::mt19937& random, std::size_t longest) {
  static constexpr char alphabet[] = "ab \";xyz0-.";
  std::string text(random() % (longest + 1), ' ');
  for (char& c : text)
    c = alphabet[random() % (sizeof alphabet - 1)];
  return text;
}

}  // namespace ref2zem::cross_checks
