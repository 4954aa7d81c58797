/*
 * Reports the build's version, ends the process, and checks web addresses and opens them through a
 * child process. Exit and open requests go to a replaceable handler when one is set and to the
 * real service otherwise. OpenURL checks the address first, so a handler never receives a refused
 * one.
 */
#include "engine/platform/Platform.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "engine/core/Log.h"
#include "engine/render/Graphics.h"

extern char** environ;

namespace engine {

namespace {
std::function<void(int)>                s_exit;
std::function<bool(const std::string&)> s_openURL;
}  // namespace

const std::string& Platform::ApplicationVersion() {
  static const std::string version = QUOM_VERSION;
  return version;
}

void Platform::ExitProcess(int code) {
  // A handler may return, and then so does ExitProcess; callers can't count on the code after the
  // call being unreachable.
  if (s_exit) {
    s_exit(code);
    return;
  }
  // _Exit runs no destructors or atexit handlers and may leave buffered output unwritten, so the
  // streams are flushed by hand.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

bool Platform::IsWebAddress(const std::string& address) {
  const bool scheme = address.rfind("https://", 0) == 0 || address.rfind("http://", 0) == 0;
  if (!scheme || address.size() > 2048) return false;
  // Reading bytes as unsigned puts non-ASCII ones above 0x7f, where they are refused; as signed
  // values they could be negative.
  for (unsigned char c : address)
    if (c <= 0x20 || c >= 0x7f || c == '"' || c == '\'' || c == '\\' || c == '`') return false;
  return true;
}

bool Platform::OpenURL(const std::string& address) {
  if (!IsWebAddress(address)) {
    LogError("[Platform] Refused to open \"" + address + "\": not a web address");
    return false;
  }
  if (s_openURL) return s_openURL(address);
  if (!Graphics::windowed()) {
    Log("[Platform] Open URL (no window): " + address);
    return false;
  }
  // The address goes to the opener as one argument, never through a shell.
  const char* argv[] = {"xdg-open", address.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
    LogError("[Platform] Could not start the browser for " + address);
    return false;
  }
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();  // the opener exits soon; reap it
  Log("[Platform] Open URL: " + address);
  // True means the opener was started, not that a page was shown.
  return true;
}

void Platform::SetExitHandler(std::function<void(int)> handler) { s_exit = std::move(handler); }
void Platform::SetOpenURLHandler(std::function<bool(const std::string&)> handler) { s_openURL = std::move(handler); }

void Platform::Reset() {
  s_exit    = {};
  s_openURL = {};
}

}  // namespace engine
