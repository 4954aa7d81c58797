/*
 * Collects message parts in logBuffer under a name cut from the caller's signature, then joins
 * them into one log line on send. Overloads share one entry, since the parameter list is cut off.
 */
#include "core/foundations/DevTools.h"

#include "engine/core/Log.h"

namespace quom {

std::string DevTools::MethodName(std::string_view signature) {
  // Cut the parameter list at the first '(' outside template brackets, then the return type
  // at the last space outside them.
  int    depth = 0;
  size_t end   = signature.size();
  for (size_t i = 0; i < signature.size(); ++i) {
    const char c = signature[i];
    if (c == '<') ++depth;
    else if (c == '>') --depth;
    else if (c == '(' && depth == 0) {
      end = i;
      break;
    }
  }
  std::string_view head = signature.substr(0, end);
  depth                 = 0;
  size_t start          = 0;
  // Read backwards, '>' opens a bracket and '<' closes it, so spaces inside a templated return
  // type are passed over. "void quom::Player::PointAt" stops at index 4, giving start 5.
  for (size_t i = head.size(); i-- > 0;) {
    const char c = head[i];
    if (c == '>') ++depth;
    else if (c == '<') --depth;
    else if (c == ' ' && depth == 0) {
      start = i + 1;
      break;
    }
  }
  std::string name(head.substr(start));
  constexpr std::string_view ns = "quom::";
  if (name.compare(0, ns.size(), ns) == 0) name.erase(0, ns.size());
  return name.empty() ? std::string(signature) : name;
}

void DevTools::LogExtended(std::string_view msg, bool send, bool ignoreDoublePosts, std::source_location caller) {
  const std::string key     = MethodName(caller.function_name());
  std::string&      pending = logBuffer[key];
  if (!msg.empty()) {
    if (!pending.empty()) pending += ", ";
    pending += msg;
  }
  if (!send || pending.empty()) return;

  // This lookup may insert and rehash, but pending stays valid because unordered_map never moves
  // its elements.
  std::string& lastSent = logBuffer["dblchk_" + key];
  if (!ignoreDoublePosts && pending == lastSent) {
    // A dropped repeat is cleared too, or it would prefix the next message.
    pending.clear();
    return;
  }
  engine::LogDebug(std::string(kLogTag) + key + ": " + pending);
  lastSent = pending;
  pending.clear();
}

}  // namespace quom
