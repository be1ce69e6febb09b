/*
 * Builds the text of an edited record in the plainest way, one string for each field. flat_record
 * walks the edit list, passes each value to the function for its field and places the result at a
 * running column, while flat_length_bound walks the same list only to add up lengths. Numbers too
 * wide for their field, and values of the wrong kind, become asterisks; text too long is cut
 * instead.
 */
#include "edit_reference.h"

#include <cmath>
#include <cstdio>

namespace ref2zem::reference {

std::string fixed_field_text(float v, int w, int d) {
  const auto width = static_cast<std::size_t>(w);
  if (std::isnan(v) || std::isinf(v)) {
    std::string word = std::isnan(v) ? " NaN" : v < 0 ? " -Infinity" : " Infinity";
    // Pads on the right or cuts: width 12 gives " Infinity" and three blanks.
    word.resize(width, ' ');
    return word;
  }
  const double x = static_cast<double>(v);
  // A value of 10^w or more (exact in double up to 10^22) has more than w integer digits; one below
  // a quarter of the last decimal's unit rounds to zero. Both shortcuts only spare the conversion.
  if (w <= 22 && std::fabs(x) >= std::pow(10.0, w)) return std::string(width, '*');
  const bool rounds_to_zero = std::fabs(x) < 0.25 * std::pow(10.0, -d);
  // A float has at most 39 digits before the point, which leaves room for over 400 decimals.
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%.*f", d, rounds_to_zero ? 0.0 : x);
  std::string_view digits = buffer;
  bool negative = digits[0] == '-';
  if (negative) digits.remove_prefix(1);
  std::string text(digits);
  // With no decimals "%.*f" prints no point, but the field shows one: 5 becomes "5.".
  if (d == 0) text += '.';
  // With four decimals, -0.00004 prints as "-0.0000" and loses its sign here.
  if (text.find_first_not_of("0.") == std::string::npos) negative = false;  // no sign on zero
  // The 0 before the point is optional: shown only where the field has room for it.
  const bool zero_integer = text.rfind("0.", 0) == 0;
  const std::string sign = negative ? "-" : "";
  const std::string shortest = sign + (zero_integer ? text.substr(1) : text);
  if (shortest.size() > width) return std::string(width, '*');
  // With four decimals, 0.5 is "0.5000" in six columns but ".5000" in five; -0.5 in six is
  // "-.5000".
  const std::string shown = zero_integer && shortest.size() < width ? sign + text : shortest;
  return std::string(width - shown.size(), ' ') + shown;
}

std::string integer_field_text(std::int32_t v, int w) {
  char buffer[32];
  // The width is only a minimum for snprintf, so a longer result means overflow: 1234 in three
  // columns returns 4 and gives "***". The buffer holds widths up to 31.
  const int n = std::snprintf(buffer, sizeof buffer, "%*d", w, static_cast<int>(v));
  if (n > w) return std::string(static_cast<std::size_t>(w), '*');
  return buffer;
}

// Keeps the first w characters of a longer text and right-justifies a shorter one: "abc" is "ab"
// in two columns and "  abc" in five.
std::string text_field_text(std::string_view text, int w) {
  const auto width = static_cast<std::size_t>(w);
  if (text.size() >= width) return std::string(text.substr(0, width));
  return std::string(width - text.size(), ' ') + std::string(text);
}

std::size_t flat_length_bound(edit_list list, std::span<const edit_value> values) {
  std::size_t n = 0;
  std::size_t next = 0;
  for (const edit_item& item : list) {
    if (item.kind == edit_kind::literal_text) {
      n += item.text.size();
    } else if (item.kind == edit_kind::text_field && item.plain) {
      if (next < values.size() && values[next].kind == edit_value::kind_t::text)
        n += values[next].text_value.size();
    } else {
      // Blank skips count in full here, even at the end, where flat_record writes nothing for
      // them.
      n += static_cast<std::size_t>(item.width);
    }
    if (item.takes_value()) ++next;
  }
  return n;
}

std::string flat_record(edit_list list, std::span<const edit_value> values) {
  std::string record;
  std::size_t pos = 0;
  std::size_t next = 0;
  auto put = [&](const std::string& field) {
    if (field.empty()) return;
    // Fills the columns passed over by blank skips, which otherwise only move pos. So "ab", a skip
    // of 3 and "c" give "ab   c", but without the "c" the record stays "ab".
    if (record.size() < pos + field.size()) record.resize(pos + field.size(), ' ');
    record.replace(pos, field.size(), field);
    pos += field.size();
  };
  using kind = edit_value::kind_t;
  for (const edit_item& item : list) {
    if (item.kind == edit_kind::literal_text) {
      put(std::string(item.text));
      continue;
    }
    if (item.kind == edit_kind::blank_skip) {
      pos += static_cast<std::size_t>(item.width);
      continue;
    }
    // Once the values run out, items that need one are passed over, yet later literals are still
    // written.
    if (!item.takes_value() || next == values.size()) continue;
    const edit_value& v = values[next++];
    const auto stars = std::string(static_cast<std::size_t>(item.width), '*');
    switch (item.kind) {
      case edit_kind::text_field:
        if (v.kind != kind::text)
          put(stars);
        else
          put(item.plain ? std::string(v.text_value) : text_field_text(v.text_value, item.width));
        break;
      case edit_kind::integer_field:
        put(v.kind == kind::integer ? integer_field_text(v.integer_value, item.width) : stars);
        break;
      default:
        put(v.kind == kind::real ? fixed_field_text(v.real_value, item.width, item.decimals)
                                 : stars);
        break;
    }
  }
  return record;
}

}  // namespace ref2zem::reference
