/*
 * Reads the short text answers of the ad server and compares dotted version numbers. TrimSpace,
 * Split and WholeNumber do the shared work: strict pieces from which the parsers build a status or
 * a record. Bad input is reported through the result, as -1, an unset field or a special code.
 */
#include "mobile/ServerAnswers.h"

#include <charconv>
#include <limits>
#include <vector>

#include "mobile/AdTypes.h"

namespace quom {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A whole number in 32 bits: an optional sign and at least one digit, nothing else.
std::optional<int32_t> WholeNumber(std::string_view text) {
  const bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  // from_chars takes a minus but no plus, so the plus is removed by hand. This test then refuses a
  // lone "+" and a double sign such as "+-5".
  if (text.empty() || (plus && text.front() == '-')) return std::nullopt;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up: "12a" stops at the "a" and is refused.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Reading into 64 bits lets 2147483648 be read and then refused here, not cut to 32 bits.
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return int32_t(value);
}

// Gives at least one part, and keeps empty ones: "" gives one empty part, "1..2" gives "1", "" and
// "2". The parts point into the caller's text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t end = text.find(at, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

std::string_view TrimSpace(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

int32_t ParseAdStatus(std::string_view body) { return WholeNumber(TrimSpace(body)).value_or(-1); }

// "1.2, true" gives version "1.2" and a flag read from "true". An empty or "null" item leaves its
// field unset, so ",true" sets just the flag; items past the second are ignored.
ServerInfo ParseServerInfo(std::string_view body) {
  ServerInfo info;
  const std::vector<std::string_view> items = Split(TrimSpace(body), ',');
  for (size_t i = 0; i < items.size() && i < 2; ++i) {
    const std::string_view item = TrimSpace(items[i]);
    if (item.empty() || item == "null") continue;
    if (i == 0) {
      info.gameVersion = std::string(item);
    } else {
      bool flag = false;
      ParseBoolWord(item, flag);
      info.isAdTest = flag;
    }
  }
  return info;
}

// Returns 1, -1 or 0 for newer, older or equal, 2 when the numbers of parts differ, and 3 when a
// version is absent or has a part that is no whole number. Parts compare as numbers and the first
// difference decides: "1.10" against "1.9" gives 1, "1.0" against "1.0.0" gives 2.
int CompareAppVersion(const std::optional<std::string>& first, const std::optional<std::string>& second) {
  if (!first || !second) return 3;
  std::vector<int32_t> a, b;
  for (std::string_view part : Split(*first, '.')) {
    auto n = WholeNumber(part);
    if (!n) return 3;
    a.push_back(*n);
  }
  for (std::string_view part : Split(*second, '.')) {
    auto n = WholeNumber(part);
    if (!n) return 3;
    b.push_back(*n);
  }
  if (a.size() != b.size()) return 2;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
  return 0;
}

}  // namespace quom
