/*
 * Passes each log line to the registered captures first and then, unless a capture, the echo flag
 * or the verbose flag mutes it, to stderr. Captures add themselves to one shared list on
 * construction and leave it on destruction, so the list holds pointers to living captures only.
 * The query methods scan what a capture has stored.
 */
#include "engine/core/Log.h"

#include <algorithm>
#include <cstdio>

namespace engine {

namespace {
// A local static is built on first use, so logging works even from another file's static
// initializers.
std::vector<LogCapture*>& Captures() {
  static std::vector<LogCapture*> captures;
  return captures;
}
bool g_echo    = true;
bool g_verbose = false;
}  // namespace

void SetLogEcho(bool echo) { g_echo = echo; }
void SetLogVerbose(bool verbose) { g_verbose = verbose; }

void WriteLog(LogLevel level, std::string_view message) {
  bool echo = g_echo;
  for (LogCapture* c : Captures()) {
    c->m_lines.push_back({level, std::string(message)});
    // One capture with echo off silences stderr for the line, whatever the others ask.
    if (!c->m_echo) echo = false;
  }
  if (level == LogLevel::DEBUG && !g_verbose) echo = false;
  if (echo) {
    const char* mark = level == LogLevel::ERROR ? "E " : level == LogLevel::DEBUG ? "d " : "  ";
    std::fprintf(stderr, "%s%.*s\n", mark, int(message.size()), message.data());
  }
}

void Log(std::string_view message) { WriteLog(LogLevel::MESSAGE, message); }
void LogError(std::string_view message) { WriteLog(LogLevel::ERROR, message); }
void LogDebug(std::string_view message) { WriteLog(LogLevel::DEBUG, message); }

LogCapture::LogCapture(bool echo) : m_echo(echo) { Captures().push_back(this); }

LogCapture::~LogCapture() {
  auto& c = Captures();
  c.erase(std::remove(c.begin(), c.end(), this), c.end());
}

bool LogCapture::Contains(std::string_view text) const { return Count(text) > 0; }

bool LogCapture::HasLine(std::string_view exact) const {
  return std::any_of(m_lines.begin(), m_lines.end(), [&](const LogLine& l) { return l.text == exact; });
}

size_t LogCapture::Count(std::string_view text) const {
  return size_t(std::count_if(m_lines.begin(), m_lines.end(),
                              [&](const LogLine& l) { return l.text.find(text) != std::string::npos; }));
}

}  // namespace engine
