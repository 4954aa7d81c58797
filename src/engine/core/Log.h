#pragma once
// The engine log, written to stderr and to any capture sinks (tests read them). Developer lines
// (per-tick traces, stand-ins' details) are captured always but printed only when verbose.

#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { MESSAGE, ERROR, DEBUG };

void Log(std::string_view message);
void LogError(std::string_view message);
void LogDebug(std::string_view message);

struct LogLine {
  LogLevel    level;
  std::string text;
};

// Collects every line logged while it exists (nested captures all see the lines).
class LogCapture {
public:
  explicit LogCapture(bool echo = false);
  ~LogCapture();
  LogCapture(const LogCapture&)            = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogLine>& lines() const { return m_lines; }
  bool Contains(std::string_view text) const;          // any line containing text
  bool HasLine(std::string_view exact) const;          // a line equal to exact
  size_t Count(std::string_view text) const;           // lines containing text
  void Clear() { m_lines.clear(); }

private:
  friend void WriteLog(LogLevel, std::string_view);
  std::vector<LogLine> m_lines;
  bool                 m_echo;
};

// Silences stderr output (captures still record); used by the headless tests.
void SetLogEcho(bool echo);
// Prints developer lines too (--verbose).
void SetLogVerbose(bool verbose);

}  // namespace engine
