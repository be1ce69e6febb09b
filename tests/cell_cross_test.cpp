// Number conversion, cell-list reads and the cell volume on random input, against the C
// library, a model of what each item of a list does, and the step-by-step volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cell/cell_volume.h"
#include "cell_reads.h"
#include "cross_checks.h"
#include "doubles/memory_io.h"
#include "reference/cell_reference.h"
#include "textio/free_form.h"
#include "textio/streams.h"

namespace ref2zem {
namespace {

using namespace cross_checks;
using testing_cells::six;

// Plain numbers and numbers with an 'e' exponent, against the C library's correctly
// rounded conversion to double, then rounded to single.
TEST(ConvertNumberCrossCheck, AgreesWithTheCLibrary) {
  std::mt19937 random(23u);
  for (int k = 0; k < 400000; ++k) {
    std::string token;
    if (random() % 3 == 0) token += random() % 2 ? '-' : '+';
    const std::size_t integer_digits = random() % (k % 7 == 0 ? 25 : 8);
    const std::size_t fraction_digits = random() % (k % 5 == 0 ? 30 : 8);
    for (std::size_t i = 0; i < integer_digits; ++i)
      token += static_cast<char>('0' + random() % 10);
    if (fraction_digits > 0 || random() % 2) token += '.';
    for (std::size_t i = 0; i < fraction_digits; ++i)
      token += static_cast<char>('0' + random() % 10);
    if (integer_digits + fraction_digits == 0) continue;
    if (k % 4 == 0) token += "e" + std::to_string(static_cast<int>(random() % 90) - 45);
    const double reference = std::strtod(token.c_str(), nullptr);
    const number_result r = convert_number(token);
    if (std::fabs(reference) > 3.4028234663852886e38) {
      ASSERT_EQ(r.status, number_status::conversion_error) << token;
      continue;
    }
    ASSERT_EQ(r.status, number_status::ok) << token;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(r.value),
              std::bit_cast<std::uint32_t>(static_cast<float>(reference)))
        << token;
  }
}

// Reads one list from input after its first skipped records, which must end with a record
// "next": each of the six items gets what convert_number gives its token, and the first token
// it rejects ends the run with that failure.
::testing::AssertionResult reads_as_its_tokens(const std::string& input,
                                               const std::vector<std::string>& tokens,
                                               int skipped) {
  six expected = {0, 0, 0, 0, 0, 0};
  int expected_status = 0;
  for (std::size_t t = 0; t < 6 && expected_status == 0; ++t) {
    const number_result r = convert_number(tokens[t]);
    if (r.status == number_status::syntax_error) expected_status = messages::syntax_error;
    if (r.status == number_status::conversion_error) expected_status = messages::conversion_error;
    if (r.status == number_status::ok) expected[t] = r.value;
  }

  memory_io io;
  io.files["/mem/ref"] = input;
  six values = {0, 0, 0, 0, 0, 0};
  int status = 0;
  std::string next;
  try {
    streams s(io);
    s.connect_stream(units::reference, "ref");
    for (int k = 0; k < skipped; ++k)
      s.read_record(units::reference);
    read_cell_values(s, units::reference, values);
    next = std::string(s.read_record(units::reference));
  } catch (const run_ended& end) {
    status = end.status;
  }
  if (status != expected_status)
    return ::testing::AssertionFailure()
           << "status " << status << ", expected " << expected_status << " for " << input;
  if (status != 0) return ::testing::AssertionSuccess();
  for (std::size_t t = 0; t < 6; ++t)
    if (std::bit_cast<std::uint32_t>(values[t]) != std::bit_cast<std::uint32_t>(expected[t]))
      return ::testing::AssertionFailure() << "item " << t + 1 << ": " << values[t] << ", expected "
                                           << expected[t] << " of " << input;
  if (next != "next")
    return ::testing::AssertionFailure() << "next record \"" << next << "\" after " << input;
  return ::testing::AssertionSuccess();
}

// Lines of six number tokens in every form, between every kind of separator: each item
// gets what convert_number gives its token, and the first token it rejects ends the run
// with that failure.
TEST(ReadCellValuesCrossCheck, TakesEachNumberAsConvertNumberDoes) {
  std::mt19937 random(29u);
  auto digits = [&](std::size_t n) {
    std::string d;
    for (std::size_t i = 0; i < n; ++i)
      d += static_cast<char>('0' + random() % 10);
    return d;
  };
  const char* const separators[] = {" ", "\t", ",", " , ", "\n", "  \n\n ", ",\n"};
  for (int k = 0; k < 20000; ++k) {
    std::string input;
    std::vector<std::string> tokens;
    for (int t = 0; t < 6; ++t) {
      std::string token;
      if (random() % 4 == 0) token += "+-"[random() % 2];
      token += digits(random() % (random() % 10 == 0 ? 24 : 4));
      if (random() % 2) token += '.' + digits(random() % (random() % 10 == 0 ? 26 : 5));
      switch (random() % 12) {
        case 0:
          token += "eEdDqQ"[random() % 6] + digits(random() % 3);
          break;
        case 1:
          token += "+-"[random() % 2] + digits(random() % 3);
          break;
        case 2:
          token += "O.+-"[random() % 4] + digits(random() % 2);  // faults of every kind
          break;
        default:
          break;
      }
      if (token.empty()) token = "0";
      tokens.push_back(token);
      input.append(token).append(t == 5 ? (random() % 2 ? "\n" : " junk\n")
                                        : separators[random() % 7]);
    }
    input += "next\n";

    ASSERT_TRUE(reads_as_its_tokens(input, tokens, 0));
  }
}

}  // namespace
}  // namespace ref2zem

namespace ref2zem {
namespace {

// Random lists made of items whose effect is known on its own: numbers (their values from
// the C library), nulls, truth values, repeats, pairs and a closing slash, between every kind
// of separator and over several lines. The read must give each item what it says, keep the
// rest, and leave the file at the record after the list.
class list_model {
 public:
  explicit list_model(unsigned seed) : random_(seed) {}

  struct list {
    std::string text;
    six values;
  };

  list next() {
    list out{"", testing_cells::previous_values};
    std::size_t item = 0;
    bool last_null = false;
    if (random_() % 8 == 0) out.text += random_() % 2 ? "\n  \n" : " ";
    while (item < 6) {
      const unsigned kind = random_() % 10;
      // A comma after a value only separates: a null needs one before it and one after it
      // (the read's start counts as one).
      if (item > 0) out.text += separator(last_null || kind == 0 || random_() % 6 == 0);
      if (random_() % 16 == 0) {  // a slash ends the list; the rest keeps its values
        out.text += "/";
        last_null = false;
        break;
      }
      last_null = false;
      switch (kind) {
        case 0:
          last_null = true;
          ++item;
          break;
        case 1: {
          const bool is_true = random_() % 2;
          const char* const forms[] = {"", ".", ""};
          out.text += forms[random_() % 3];
          out.text += is_true ? "Tt"[random_() % 2] : "Ff"[random_() % 2];
          if (random_() % 2) out.text += random_() % 2 ? "RUE." : "x*5";
          out.values[item++] = is_true ? -1.0f : 0.0f;
          break;
        }
        case 2: {  // r copies, or r nulls
          const std::size_t count = 1 + random_() % 7;
          out.text += std::to_string(count) + "*";
          if (random_() % 3 == 0) {
            item = std::min<std::size_t>(6, item + count);
          } else {
            const float v = number(out.text);
            for (std::size_t k = 0; k < count && item < 6; ++k)
              out.values[item++] = v;
          }
          break;
        }
        case 3: {
          out.text += random_() % 2 ? "(" : "( ";
          const float v = number(out.text);
          out.text += random_() % 2 ? "," : " ,\n ";
          std::string dropped;
          number(dropped);
          out.text += dropped + (random_() % 2 ? ")" : " )");
          out.values[item++] = v;
          break;
        }
        default:
          out.values[item++] = number(out.text);
          break;
      }
    }
    if (last_null) out.text += ",";
    out.text += random_() % 3 == 0 ? " 1 2 junk\nnext\n" : "\nnext\n";
    return out;
  }

 private:
  std::string digits(std::size_t n) {
    std::string d;
    for (std::size_t i = 0; i < n; ++i)
      d += static_cast<char>('0' + random_() % 10);
    return d;
  }

  // Appends a number token and returns its value: the C library's double, rounded to single.
  // The exponent letters D and Q and the exponent written as a bare sign read as E does.
  float number(std::string& text) {
    std::string token;
    if (random_() % 5 == 0) token += "+-"[random_() % 2];
    const std::size_t integer = random_() % (random_() % 8 == 0 ? 22 : 5);
    const std::size_t fraction = random_() % (random_() % 8 == 0 ? 22 : 6);
    token += digits(integer);
    if (fraction > 0 || integer == 0 || random_() % 4 == 0) token += '.';
    token += digits(fraction);
    if (integer + fraction == 0) token += '0';
    std::string as_c = token;
    if (random_() % 5 == 0) {
      // Up to 10^37 in all: the list never holds a number beyond the single range.
      const std::string exponent = std::to_string(static_cast<int>(random_() % 37) - 20);
      const char letter = "eEdDqQ+"[random_() % 7];
      if (letter == '+') {  // 1.5+3, 1.5-3
        token += (exponent[0] == '-' ? "" : "+") + exponent;
      } else {
        token += letter + exponent;
      }
      as_c += "e" + exponent;
    }
    text += token;
    return static_cast<float>(std::strtod(as_c.c_str(), nullptr));
  }

  // Blanks, tabs and line ends, with one comma when with_comma or now and then.
  std::string separator(bool with_comma) {
    const char* const plain[] = {" ", " ", " ", "  ", "\t", "\n", " \n\n ", "\r\n"};
    const char* const comma[] = {",", " , ", ",\n", "\n,", "\t,\t"};
    if (with_comma) return comma[random_() % 5];
    return plain[random_() % 8];
  }

  std::mt19937 random_;
};

// A record of plain numbers read in one step divides the integer of a token's digits by 10
// to its decimals in single precision: for every integer below 2^24 and 0 to 7 decimals that
// gives the double quotient rounded to single, which the item walk gives.
TEST(ReadCellValuesCrossCheck, SingleQuotientsOfShortNumbersAreTheDoubleOnesRounded) {
  const float single_powers[8] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
  const double double_powers[8] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
  for (int d = 0; d < 8; ++d) {
    std::uint64_t mismatches = 0;
    std::uint32_t first = 0;
    for (std::uint32_t m = 0; m < (1u << 24); ++m) {
      const float single = static_cast<float>(m) / single_powers[d];
      const auto from_double = static_cast<float>(static_cast<double>(m) / double_powers[d]);
      if (std::bit_cast<std::uint32_t>(single) != std::bit_cast<std::uint32_t>(from_double) &&
          mismatches++ == 0)
        first = m;
    }
    EXPECT_EQ(mismatches, 0u) << "first " << first << " / 10^" << d;
  }
}

// Lists of short numbers of digits and points alone, between blanks and tabs, on lines of
// every length around 64 characters and with up to eight numbers, after a line of digits
// (whose bytes lie just before the list's first): each item gets what convert_number gives
// its token, and the first token it rejects ends the run with that failure.
TEST(ReadCellValuesCrossCheck, ListsOfDigitsAndPointsReadAsConvertNumberReadsEachToken) {
  std::mt19937 random(43u);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  for (int k = 0; k < 10000; ++k) {
    std::string input = std::string(pick(12), '7') + "\n";
    std::vector<std::string> tokens;
    std::size_t on_line = 0;
    const std::size_t per_line = 1 + pick(8);
    while (tokens.size() < 6) {
      std::string token;
      const std::size_t length = 1 + pick(pick(4) == 0 ? 10 : 8);
      for (std::size_t i = 0; i < length; ++i)
        token += pick(6) == 0 ? '.' : static_cast<char>('0' + pick(10));
      tokens.push_back(token);
      input += std::string(pick(3) == 0 ? pick(4) : 0, ' ') + (pick(8) == 0 ? "\t" : "") + token;
      input += ++on_line % per_line == 0 ? (pick(4) == 0 ? "  \n" : "\n") : (pick(3) ? " " : "  ");
    }
    // Numbers past the sixth, on the sixth's line, are skipped.
    if (input.back() != '\n') input += pick(2) ? "1.2.3 99999999\n" : "\n";
    input += "next\n";

    ASSERT_TRUE(reads_as_its_tokens(input, tokens, 1));
  }
}

TEST(ReadCellValuesCrossCheck, RandomListsReadAsTheirItemsSay) {
  list_model lists(31u);
  for (int k = 0; k < 20000; ++k) {
    const list_model::list l = lists.next();
    const testing_cells::cell_read out = testing_cells::read_cells(l.text);
    ASSERT_EQ(out.status, 0) << ::testing::PrintToString(l.text);
    ASSERT_EQ(out.lists.size(), 1u);
    for (std::size_t i = 0; i < 6; ++i)
      ASSERT_EQ(std::bit_cast<std::uint32_t>(out.lists[0][i]),
                std::bit_cast<std::uint32_t>(l.values[i]))
          << "item " << i + 1 << " of " << ::testing::PrintToString(l.text);
    ASSERT_EQ(out.next, "next") << ::testing::PrintToString(l.text);
  }
}

}  // namespace
}  // namespace ref2zem

namespace ref2zem {
namespace {

// Cells of every kind, the right-angled and hexagonal ones that take their angle terms
// ready-made most of all, with edges and angles that break them: the same volume bits and
// the same fault as the step-by-step computation.
TEST(CellVolumeCrossCheck, AgreesWithTheStepByStepComputation) {
  std::mt19937 random(37u);
  const float special_angles[] = {90.0f,
                                  120.0f,
                                  60.0f,
                                  0.0f,
                                  180.0f,
                                  -90.0f,
                                  270.0f,
                                  std::nextafter(90.0f, 0.0f),
                                  std::nextafter(90.0f, 180.0f),
                                  std::nextafter(120.0f, 0.0f),
                                  std::numeric_limits<float>::quiet_NaN(),
                                  infinity,
                                  -infinity};
  auto any_float = [&] { return std::bit_cast<float>(static_cast<std::uint32_t>(random())); };
  auto angle = [&] {
    switch (random() % 4) {
      case 0:
      case 1:
        return special_angles[random() % std::size(special_angles)];
      case 2:
        return std::uniform_real_distribution<float>(0.0f, 180.0f)(random);
      default:
        return random() % 8 == 0 ? any_float()
                                 : static_cast<float>(random() % 180000) / 1000.0f;  // 3 decimals
    }
  };
  auto length = [&] {
    switch (random() % 6) {
      case 0:
        return any_float();
      case 1:
        return special_angles[random() % std::size(special_angles)];  // zero, NaN, infinities
      default:
        return std::uniform_real_distribution<float>(0.5f, 60.0f)(random);
    }
  };
  int faults = 0;
  for (int k = 0; k < 300000; ++k) {
    cell_parameters cell = {length(), length(), length(), angle(), angle(), angle()};
    switch (k % 4) {  // the cells with ready-made terms, and one angle away from them
      case 0:
        cell[3] = cell[4] = 90.0f;
        if (random() % 2) cell[5] = random() % 2 ? 90.0f : 120.0f;
        break;
      case 1:
        cell[3] = cell[4] = cell[5] = 90.0f;
        cell[3 + random() % 3] = random() % 2 ? 120.0f : angle();
        break;
      default:
        break;
    }
    const volume_result quick = compute_cell_volume(cell);
    const volume_result general = reference::compute_cell_volume_general(cell);
    ASSERT_EQ(quick.fault, general.fault) << cell[0] << " " << cell[1] << " " << cell[2] << " "
                                          << cell[3] << " " << cell[4] << " " << cell[5];
    if (general.fault != cell_fault::none) ++faults;
    if (general.fault == cell_fault::sqrt_domain) continue;  // no volume to compare
    // Which NaN a product of two NaNs gives depends on the operand order the compiler picks;
    // the table shows every NaN alike.
    if (std::isnan(general.volume)) {
      ASSERT_TRUE(std::isnan(quick.volume));
      continue;
    }
    ASSERT_EQ(std::bit_cast<std::uint32_t>(quick.volume),
              std::bit_cast<std::uint32_t>(general.volume))
        << cell[0] << " " << cell[1] << " " << cell[2] << " " << cell[3] << " " << cell[4] << " "
        << cell[5];
  }
  EXPECT_GT(faults, 1000);
  EXPECT_LT(faults, 250000);
}

}  // namespace
}  // namespace ref2zem

namespace ref2zem {
namespace {

// Every finite single written as snprintf's "%.9g" gives it (a plain number from 1e-4 to
// below 1e9, an exponent form elsewhere) and read six to a line: each item is the C library's
// double of its text, rounded to single. The 2^32 patterns are spread over all cores.
TEST(DISABLED_ReadCellValuesExhaustive, EveryFiniteSingleReadsAsTheCLibraryConvertsIt) {
  constexpr std::uint64_t patterns = std::uint64_t{1} << 32;
  constexpr std::uint64_t chunk = 6 * 20000;  // patterns per file
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::atomic<std::uint64_t> next_chunk{0};
  std::atomic<std::uint64_t> mismatches{0};
  std::mutex first_mismatch_lock;
  std::string first_mismatch;
  const auto work = [&] {
    std::vector<std::string> tokens;
    std::vector<float> expected;
    for (;;) {
      const std::uint64_t begin = next_chunk.fetch_add(chunk);
      if (begin >= patterns) return;
      const std::uint64_t end = std::min(patterns, begin + chunk);
      tokens.clear();
      expected.clear();
      std::string text;
      for (std::uint64_t bits = begin; bits < end; ++bits) {
        const float f = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        if (!std::isfinite(f)) continue;
        char token[32];
        std::snprintf(token, sizeof token, "%.9g", static_cast<double>(f));
        const double value = std::strtod(token, nullptr);
        // The largest single written so is a little beyond it, which is a conversion error.
        if (std::fabs(value) > static_cast<double>(FLT_MAX)) continue;
        tokens.emplace_back(token);
        expected.push_back(static_cast<float>(value));
        text += token;
        text += tokens.size() % 6 == 0 ? '\n' : ' ';
      }
      while (tokens.size() % 6 != 0) {  // the last line filled up with zeros
        tokens.emplace_back("0");
        expected.push_back(0.0f);
        text += tokens.size() % 6 == 0 ? "0\n" : "0 ";
      }
      memory_io io;
      io.files["/mem/ref"] = std::move(text);
      std::vector<six> lists;
      try {
        streams s(io);
        s.connect_stream(units::reference, "ref");
        six values{};
        while (lists.size() < tokens.size() / 6) {
          read_cell_values(s, units::reference, values);
          lists.push_back(values);
        }
      } catch (const run_ended&) {
        mismatches.fetch_add(1);  // the first token of the list that failed shows it
        const std::lock_guard<std::mutex> lock(first_mismatch_lock);
        first_mismatch = tokens[lists.size() * 6];
        continue;
      }
      for (std::size_t line = 0; line < lists.size(); ++line) {
        const six& values = lists[line];
        for (std::size_t i = 0; i < 6; ++i) {
          const std::size_t k = line * 6 + i;
          if (std::bit_cast<std::uint32_t>(values[i]) == std::bit_cast<std::uint32_t>(expected[k]))
            continue;
          if (mismatches.fetch_add(1) == 0) {
            const std::lock_guard<std::mutex> lock(first_mismatch_lock);
            first_mismatch = tokens[k];
          }
        }
      }
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t)
    pool.emplace_back(work);
  for (std::thread& t : pool)
    t.join();
  EXPECT_EQ(mismatches.load(), 0u) << "the first: " << first_mismatch;
}

}  // namespace
}  // namespace ref2zem
