#pragma once
// Application services the game asks of the desktop: the application version, ending the
// process and opening a web address in the system browser. Tests and headless runs replace
// what must not really happen.

#include <functional>
#include <string>

namespace engine {

class Platform {
public:
  // The application version ("0.1.0"), the project's version in the build.
  static const std::string& ApplicationVersion();
  // Ends the process at once with the code (after flushing the log). Replaceable for tests.
  static void ExitProcess(int code);
  // Opens an http(s) address in the system browser; other addresses are refused (logged). A run
  // without a window (headless, tests) only logs it. False when nothing was opened.
  static bool OpenURL(const std::string& address);
  // True for "http://" or "https://" followed by printable characters without spaces or quotes.
  static bool IsWebAddress(const std::string& address);

  // Replacements; an empty function puts the real service back.
  static void SetExitHandler(std::function<void(int)> handler);
  static void SetOpenURLHandler(std::function<bool(const std::string&)> handler);
  static void Reset();
};

}  // namespace engine
