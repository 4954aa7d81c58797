#pragma once
// Reading the publisher server's answers: the ad status, the build's record (game version and
// ad-test flag), and dotted version comparison. The answers come from outside: every form of
// text gives a defined result.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quom {

// Without the white space (spaces, tabs, line breaks) around it.
std::string_view TrimSpace(std::string_view text);

// The ad status: the trimmed body as a whole number that fits 32 bits (an optional sign, then
// digits); -1 for anything else.
int32_t ParseAdStatus(std::string_view body);

// The build's record "version,flag": items are split at "," and kept in place; an item "null"
// (or empty) stands for an absent one; the flag is a boolean word in any case, anything else
// reads false; items after the second are ignored.
struct ServerInfo {
  std::optional<std::string> gameVersion;
  std::optional<bool>        isAdTest;
};
ServerInfo ParseServerInfo(std::string_view body);

// Dotted versions compared part by part as whole numbers: 3 when either is missing or a part is
// not a whole number, 2 when the part counts differ, 1 / -1 when the first is greater / smaller
// at the first differing part, 0 when equal.
int CompareAppVersion(const std::optional<std::string>& first, const std::optional<std::string>& second);

}  // namespace quom
