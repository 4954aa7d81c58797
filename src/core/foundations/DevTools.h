#pragma once
// Developer helpers. LogExtended gathers short messages per calling method and writes them
// as one line when asked, dropping a line that repeats the last one sent from that method.

#include <source_location>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quom {

class DevTools {
public:
  // Tag that opens every LogExtended line (a few letters and a comma).
  static constexpr std::string_view kLogTag = "DEV,";

  // Appends msg (when not empty) to the calling method's pending text, ", " between parts.
  // With send and something pending, writes "DEV," + method + ": " + pending, unless that
  // equals the last line sent from the method and ignoreDoublePosts is false.
  static void LogExtended(std::string_view msg, bool send = false, bool ignoreDoublePosts = false,
                          std::source_location caller = std::source_location::current());

  // "Player::PointAt" from a compiler's function signature ("void quom::Player::PointAt(int)").
  static std::string MethodName(std::string_view signature);

  // Pending text per method name, and under "dblchk_" + method the last line sent.
  static inline std::unordered_map<std::string, std::string> logBuffer;

  static void Reset() { logBuffer.clear(); }
};

}  // namespace quom
