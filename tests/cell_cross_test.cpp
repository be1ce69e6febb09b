// Number conversion, cell-list reads and the cell volume on their quick paths, against the C
// library, the general walk of the free form and the step-by-step volume.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "cell/cell_volume.h"
#include "formula/formula_text.h"
#include "cell_reads.h"
#include "cross_checks.h"
#include "textio/free_form.h"
#include "textio/layouts.h"
#include "textio/memory_io.h"
#include "textio/streams.h"


namespace ref2zem {
namespace {

using namespace cross_checks;
using six = std::array<float, 6>;

// Plain numbers and numbers with an 'e' exponent, against the C library's correctly
// rounded conversion to double, then rounded to single.
TEST(ConvertNumberFastPath, AgreesWithTheCLibrary) {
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

// Lines of six number tokens in every form, between every kind of separator: each item
// gets what convert_number gives its token, and the first token it rejects ends the run
// with that failure.
TEST(ReadCellValuesFastPath, TakesEachNumberAsConvertNumberDoes) {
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
      input += token;
      input += t == 5 ? (random() % 2 ? "\n" : " junk\n") : separators[random() % 7];
    }
    input += "next\n";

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
      read_cell_values(s, units::reference, values);
      next = std::string(s.read_record(units::reference));
    } catch (const run_ended& end) {
      status = end.status;
    }
    ASSERT_EQ(status, expected_status) << input;
    for (std::size_t t = 0; t < 6; ++t)
      ASSERT_EQ(std::bit_cast<std::uint32_t>(values[t]), std::bit_cast<std::uint32_t>(expected[t]))
          << input;
    if (status == 0) {
      ASSERT_EQ(next, "next") << input;
    }
  }
}

}  // namespace
}  // namespace ref2zem

namespace ref2zem {
namespace {

// Cell lists as the files hold them (plain numbers, one blank apart, over one or two lines)
// and, mixed in, every other item and separator of the free form, so that the quick scan
// both takes lists whole and hands over to the general walk at every kind of position.
class cell_list_source {
 public:
  explicit cell_list_source(unsigned seed) : random_(seed) {}

  std::string next() {
    const bool plain_only = random_() % 3 == 0;
    std::string list;
    const int items = 1 + static_cast<int>(random_() % (random_() % 8 == 0 ? 9 : 6));
    const int line_break = static_cast<int>(random_() % 7);
    if (random_() % 16 == 0) list += random_() % 2 ? "\n" : "  ";
    for (int i = 0; i < items; ++i) {
      list += plain_only || random_() % 4 != 0 ? plain_number() : other_item();
      if (i + 1 < items) {
        list += i + 1 == line_break ? "\n" : plain_only || random_() % 4 != 0 ? " " : separator();
      }
    }
    switch (random_() % 8) {
      case 0:
        break;  // the file ends right after the list
      case 1:
        list += "\n";
        break;
      case 2:
        list += " " + plain_number() + " junk\nnext\n";
        break;
      default:
        list += "\nnext\n";
        break;
    }
    return list;
  }

 private:
  std::string digits(std::size_t n) {
    std::string d;
    for (std::size_t i = 0; i < n; ++i)
      d += static_cast<char>('0' + random_() % 10);
    return d;
  }

  // 1 to 12 digits with and without a point, the point anywhere.
  std::string plain_number() {
    const std::size_t n = 1 + random_() % (random_() % 4 == 0 ? 12 : 7);
    std::string d = digits(n);
    if (random_() % 5 != 0) d.insert(random_() % (n + 1), 1, '.');
    return d;
  }

  std::string other_item() {
    switch (random_() % 14) {
      case 0:
        return "+-"[random_() % 2] + plain_number();
      case 1:
        return plain_number() + "eEdDqQ+-"[random_() % 8] + digits(random_() % 3);
      case 2:
        return std::to_string(random_() % 4) + "*" + (random_() % 2 ? plain_number() : "");
      case 3:
        return random_() % 2 ? "T" : ".f";
      case 4:
        return "'x'";
      case 5:
        return "(" + plain_number() + "," + plain_number() + ")";
      case 6:
        return ".";
      case 7:
        return "/";
      case 8:
        return plain_number() + "/";
      case 9:
        return plain_number() + ",";
      case 10: {  // a character no item may hold, inside or right after a number
        const char odd[] = {'\0', '\x80', '\xff', 'O', '*', ')', '\f', '\x1e', ':'};
        std::string d = plain_number();
        d.insert(random_() % (d.size() + 1), 1, odd[random_() % sizeof odd]);
        return d;
      }
      case 11:
        return plain_number() + "1E39";
      case 12:
        return ",";
      default:
        return digits(8 + random_() % 12);
    }
  }

  std::string separator() {
    const char* const separators[] = {"  ", "\t", ",", " , ", "\n", "\n\n", " \n ", "\r\n", ",\n"};
    return separators[random_() % 9];
  }

  std::mt19937 random_;
};

// The quick scan of the common line shape gives every item the same bits, ends the run with
// the same report, and leaves the file at the same record as the general walk.
TEST(ReadCellValuesFastPath, AgreesWithTheGeneralWalk) {
  cell_list_source lists(31u);
  int taken_whole = 0;
  for (int k = 0; k < 12000; ++k) {
    const std::string input = lists.next();
    const int status = testing_cells::expect_same_cell_read(input);
    if (::testing::Test::HasFailure()) return;
    if (status == 0) ++taken_whole;
  }
  // The lists must exercise the successful reads, not only the failures.
  EXPECT_GT(taken_whole, 2000);
}

}  // namespace
}  // namespace ref2zem

namespace ref2zem {
namespace {

// Cells of every kind, the right-angled, hexagonal and monoclinic ones that take the
// shortcuts most of all, with edges and angles that break them: the same volume bits and the
// same fault as the step-by-step computation.
TEST(CellVolumeFastPath, AgreesWithTheStepByStepComputation) {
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
    switch (k % 5) {  // the shapes with a shortcut, and one angle away from each
      case 0:
        cell[3] = cell[4] = 90.0f;
        if (random() % 2) cell[5] = random() % 2 ? 90.0f : 120.0f;
        break;
      case 1:
        cell[3] = cell[5] = 90.0f;
        break;
      case 2:
        cell[random() % 2 ? 3 : 5] = 90.0f;
        break;
      default:
        break;
    }
    const volume_result quick = compute_cell_volume(cell);
    const volume_result general = compute_cell_volume_general(cell);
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
