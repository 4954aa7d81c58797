#pragma once
// Numbers in the props' log and summary lines: always "." and no grouping.

#include <charconv>
#include <string>

namespace quom::props_text {

// Two decimals ("2.50"); "?" for what does not print.
inline std::string Fixed2(float v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

// One decimal ("2.5"); "?" for what does not print.
inline std::string Fixed1(float v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

// The shortest text that reads back as the same float ("10", "0.25").
inline std::string Shortest(float v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

}  // namespace quom::props_text
