/*
 * Fetches a file or an HTTP address on a detached thread and hands the outcome over through one
 * atomic flag. Get checks the address first; a rejected one comes back as a request that is
 * already done and carries an error. Otherwise the worker fills the shared State, and the
 * accessors return placeholders until done is set. An empty error text is what marks success, so
 * each failure path has to set one.
 */
#include "engine/io/Request.h"

#include <httplib.h>

#include <atomic>
#include <cmath>
#include <system_error>
#include <thread>

#include "engine/core/Files.h"

namespace engine {

// The worker writes the result fields, then raises done; the main thread reads them only after
// it saw done. Both sides hold the state, so whichever ends last frees it.
struct Request::State {
  std::atomic<bool> done{false};
  std::string       body;
  std::string       error;
  int               status = 0;
};

namespace {

// Raised before the thread starts and lowered after done is set, so a finished request may still
// be counted for a moment.
std::atomic<int> g_workers{0};

// Bytes a request path may carry as they are (everything else must come encoded).
bool PlainPathByte(unsigned char c) { return c > 0x20 && c < 0x7f && c != '"' && c != '\\'; }

// Compares whole segments between slashes: "a/../b" matches, "a..b" does not. The last segment is
// checked too, because its end falls back to the path's size.
bool HasClimbStep(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

void SplitSeconds(double seconds, time_t& sec, time_t& usec) {
  // NaN, infinity, zero and negatives become 5 seconds, and the cap comes before the cast to
  // time_t. For example, 2.25 splits into 2 seconds and 250000 microseconds.
  if (!std::isfinite(seconds) || seconds <= 0) seconds = 5;
  if (seconds > 3600) seconds = 3600;
  sec  = time_t(seconds);
  usec = time_t((seconds - double(sec)) * 1e6);
}

void ReadFile(const std::string& path, const RequestOptions& options, Request::State& out) {
  std::string error;
  if (!ReadTextFile(path, out.body, options.maxBodyBytes, &error)) {
    out.body.clear();
    out.error = path + ": " + error;
  }
}

std::string DescribeHttpError(httplib::Error e) {
  switch (e) {
    case httplib::Error::Connection: return "could not connect (refused, unreachable or timed out)";
    case httplib::Error::Read: return "the answer did not come in time or was cut off";
    case httplib::Error::Write: return "the request could not be sent";
    case httplib::Error::ConnectionTimeout: return "the connection timed out";
    case httplib::Error::SSLConnection:
    case httplib::Error::SSLServerVerification: return "the secure connection failed";
    default: return "failed (" + httplib::to_string(e) + ")";
  }
}

void FetchHttp(const std::string& url, const RequestOptions& options, Request::State& out) {
  // scheme://host[:port] and the path that follows it.
  const size_t hostStart = url.find("://") + 3;
  const size_t pathStart = url.find('/', hostStart);
  const std::string origin = url.substr(0, pathStart);
  const std::string path   = pathStart == std::string::npos ? "/" : url.substr(pathStart);
  if (origin.size() <= hostStart) {
    out.error = "no host in the address";
    return;
  }
  httplib::Client client(origin);
  if (!client.is_valid()) {
    out.error = "the address is not usable";
    return;
  }
  time_t sec = 0, usec = 0;
  SplitSeconds(options.connectTimeoutSeconds, sec, usec);
  client.set_connection_timeout(sec, usec);
  SplitSeconds(options.readTimeoutSeconds, sec, usec);
  client.set_read_timeout(sec, usec);
  client.set_write_timeout(sec, usec);
  client.set_url_encode(false);  // the caller encoded the path
  client.set_keep_alive(false);
  // A redirect is therefore not fetched; its 3xx status ends as an error below.
  client.set_follow_location(false);

  bool overCap = false;
  auto result = client.Get(path, [&](const char* data, size_t length) {
    // Tested before appending, so the body never grows past the cap. Returning false makes the
    // client abort and report a failure of its own, which is why overCap is checked before result.
    if (out.body.size() + length > options.maxBodyBytes) {
      overCap = true;
      return false;
    }
    out.body.append(data, length);
    return true;
  });
  if (overCap) {
    out.body.clear();
    out.error = "the answer is larger than " + std::to_string(options.maxBodyBytes) + " bytes";
    return;
  }
  if (!result) {
    out.body.clear();
    out.error = DescribeHttpError(result.error());
    return;
  }
  // Stored before the range check, so a caller can still read a status such as 404 after the body
  // is dropped.
  out.status = result->status;
  if (result->status < 200 || result->status > 299) {
    out.body.clear();
    out.error = "the server answered with status " + std::to_string(result->status);
  }
}

}  // namespace

Request::Request(std::string url) : m_url(std::move(url)), m_state(std::make_shared<State>()) {}
Request::~Request() = default;

std::shared_ptr<Request> Request::Get(std::string url, const RequestOptions& options) {
  auto request = std::make_shared<Request>(std::move(url));
  std::shared_ptr<State> state = request->m_state;
  const std::string& u = request->m_url;
  // Finishes the request on the calling thread. It is used only where no worker runs, so nothing
  // else writes the state.
  auto fail = [&](std::string why) {
    state->error = std::move(why);
    state->done.store(true, std::memory_order_release);
    return request;
  };

  const bool file = u.rfind("file://", 0) == 0;
  const bool http = u.rfind("http://", 0) == 0 || u.rfind("https://", 0) == 0;
  if (!file && !http) return fail("not an http(s):// or file:// address");
  if (http) {
    // The whole address is tested, host and query included. A '%' passes, so encoded text gets
    // through.
    for (unsigned char c : u)
      if (!PlainPathByte(c)) return fail("the address holds a byte that must be encoded");
  } else {
    if (u.size() == 7) return fail("no file path in the address");
    if (HasClimbStep(std::string_view(u).substr(7))) return fail("the file path climbs out with \"..\"");
  }

  try {
    g_workers.fetch_add(1);
    // The lambda owns copies of the address, the options and the state pointer, so the caller may
    // drop the Request while the detached thread still runs.
    std::thread([state, url = u, options, file] {
      if (file) ReadFile(url.substr(7), options, *state);
      else FetchHttp(url, options, *state);
      // The release store pairs with the acquire load in IsDone: a thread that sees true also sees
      // the body, error and status written before it.
      state->done.store(true, std::memory_order_release);
      g_workers.fetch_sub(1);
    }).detach();
  } catch (const std::system_error& e) {
    // The thread never started, so its own decrement will not run and the count is taken back
    // here.
    g_workers.fetch_sub(1);
    return fail(std::string("no worker thread: ") + e.what());
  }
  return request;
}

bool Request::IsDone() const { return m_state->done.load(std::memory_order_acquire); }

bool Request::succeeded() const { return IsDone() && m_state->error.empty(); }

const std::string& Request::text() const {
  // Static, because the accessor returns a reference that must outlive the call.
  static const std::string kNone;
  return IsDone() ? m_state->body : kNone;
}

const std::string& Request::error() const {
  static const std::string kPending = "still running";
  return IsDone() ? m_state->error : kPending;
}

int Request::runningWorkers() { return g_workers.load(); }

int Request::status() const { return IsDone() ? m_state->status : 0; }

std::string PercentEncodeSegment(std::string_view text) {
  static const char* kHex = "0123456789ABCDEF";
  // A segment of dots alone would be read as a path step, so its dots are encoded as well: ".."
  // becomes "%2E%2E", while "a.b" stays as it is.
  const bool onlyDots = !text.empty() && text.find_first_not_of('.') == std::string_view::npos;
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    const bool plain = !onlyDots && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                     c == '-' || c == '_' || c == '.' || c == '~');
    if (plain) {
      out.push_back(char(c));
    } else {
      out.push_back('%');
      // The high four bits come first, then the low four: a space, 0x20, gives "%20". Text is
      // handled byte by byte, so a multi-byte UTF-8 character yields one triplet per byte.
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace engine
