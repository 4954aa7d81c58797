#pragma once
// Requests that complete later: HTTP(S) GETs and whole-file reads ("file://" + path), done on a
// worker thread. A routine waits for one with `co_await request` and reads the result on the
// main thread once it is done:
//
//   auto r = engine::Request::Get(address + "/game/getInfo/" + engine::PercentEncodeSegment(id));
//   co_await r;
//   if (r->succeeded()) Use(r->text()); else LogError(r->error());
//
// Nothing waits for a request that is still running when its owner goes: the worker keeps its
// own share of the result and drops it when it ends.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Routine.h"

namespace engine {

struct RequestOptions {
  double connectTimeoutSeconds = 5;                 // > 0; HTTP only
  double readTimeoutSeconds    = 5;                 // > 0; HTTP only, per read
  size_t maxBodyBytes          = size_t(64) << 20;  // a larger answer or file fails the request
};

class Request final : public PendingRequest {
public:
  // "http://host[:port]/path", "https://..." or "file://" + a file path (relative paths from the
  // working folder). The path part must already be encoded: raw spaces and control or non-ASCII
  // bytes are refused, as is a file path with a ".." folder step.
  static std::shared_ptr<Request> Get(std::string url, const RequestOptions& options = {});

  bool IsDone() const override;
  // Done without an error: an HTTP answer of status 2xx within the body cap, or a whole file.
  bool               succeeded() const;
  const std::string& url() const { return m_url; }
  // Valid once done.
  const std::string& text() const;   // the body or the file's bytes
  const std::string& error() const;  // empty on success
  int                status() const; // the HTTP status, 0 for files and when no answer came

  // Workers still running, also those whose request nobody holds any more.
  static int runningWorkers();

  struct State;
  explicit Request(std::string url);
  ~Request() override;

private:
  std::string            m_url;
  std::shared_ptr<State> m_state;
};

// Percent-encodes text as one path segment: every byte but letters, digits and "-_.~" becomes
// %XX, and a segment of only dots is encoded whole, so the text can neither add nor climb a
// folder ("a/../b c" -> "a%2F..%2Fb%20c", ".." -> "%2E%2E").
std::string PercentEncodeSegment(std::string_view text);

}  // namespace engine
