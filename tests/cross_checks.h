// Helpers the cross-checks of the edit, formula-text and cell paths share: the record a
// walk of an edit list delivers, random texts, reals that exercise fixed fields, and a run
// over every binary32 bit pattern spread over all cores.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "doubles/memory_io.h"
#include "reference/edit_walk.h"
#include "textio/edit_list.h"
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

// Calls check(v) for every one of the 2^32 bit patterns, spread over all cores; check
// returns an empty string when v passes, else a description of the fault. The first few
// faults are reported as failures of the calling test.
template <class Check>
void check_all_bit_patterns(Check check) {
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  constexpr std::uint64_t patterns = std::uint64_t{1} << 32;
  constexpr std::size_t most_reported = 20;
  std::mutex faults_lock;
  std::vector<std::string> faults;
  std::uint64_t fault_count = 0;
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      const std::uint64_t first = patterns * t / threads;
      const std::uint64_t last = patterns * (t + 1) / threads;
      std::uint64_t found = 0;
      std::vector<std::string> mine;
      for (std::uint64_t bits = first; bits < last; ++bits) {
        std::string fault = check(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
        if (fault.empty()) continue;
        if (++found <= most_reported) mine.push_back(std::move(fault));
      }
      const std::lock_guard<std::mutex> hold(faults_lock);
      fault_count += found;
      for (std::string& fault : mine)
        if (faults.size() < most_reported) faults.push_back(std::move(fault));
    });
  for (std::thread& worker : workers)
    worker.join();
  for (const std::string& fault : faults)
    ADD_FAILURE() << fault;
  EXPECT_EQ(fault_count, 0u) << "bit patterns that fail";
}

}  // namespace ref2zem::cross_checks
