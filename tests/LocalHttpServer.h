/*
 * Binds a loopback port in the constructor and serves it from a background thread. Each GET is
 * recorded, handled, held if asked, then answered. Test and server threads share the target list
 * and the release flag under one mutex. Release is one-way: once called, later holds pass straight
 * through.
 */
#pragma once
// A small HTTP server on 127.0.0.1 for tests of the web requests: one handler answers every
// GET, the raw request targets are kept in arrival order, and a handler may hold its answer
// until the test lets it go.

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quom::test {

class LocalHttpServer {
public:
  struct Answer {
    int         status = 200;
    std::string body;
    bool        hold = false;  // wait for Release() before answering
  };
  using Handler = std::function<Answer(const std::string& target)>;

  explicit LocalHttpServer(Handler handler) : m_handler(std::move(handler)) {
    m_server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      Answer a;
      {
        // Recorded before the handler runs, so a test can see a held request in targets() while it
        // waits.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_targets.push_back(req.target);
      }
      // Called without the lock, so a handler may itself use targets() or Release() without
      // deadlock.
      a = m_handler(req.target);
      if (a.hold) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate covers a Release() that came before the wait; after ten seconds the answer
        // goes out anyway.
        m_released.wait_for(lock, std::chrono::seconds(10), [this] { return m_release; });
      }
      res.status = a.status;
      res.set_content(a.body, "text/plain");
    });
    m_port   = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // Waits up to about two seconds for the thread to start serving.
    for (int i = 0; i < 2000 && !m_server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LocalHttpServer() {
    // Must come before the join, or a held answer could keep the server thread busy until its wait
    // times out.
    Release();
    m_server.stop();
    if (m_thread.joinable()) m_thread.join();
  }
  LocalHttpServer(const LocalHttpServer&)            = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  std::string address() const { return "http://127.0.0.1:" + std::to_string(m_port); }
  int         port() const { return m_port; }
  std::vector<std::string> targets() const {
    // Returns a copy, so the caller can walk it while requests still arrive.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_targets;
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_release = true;
    }
    m_released.notify_all();
  }

private:
  Handler                  m_handler;
  httplib::Server          m_server;
  int                      m_port = -1;
  std::thread              m_thread;
  mutable std::mutex       m_mutex;
  std::condition_variable  m_released;
  bool                     m_release = false;
  std::vector<std::string> m_targets;
};

// A port nothing listens on (bound once, then closed).
inline int ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family      = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Zero lets the system pick a free port, which getsockname then reads back; if either call
  // fails, port 1 is returned.
  addr.sin_port        = 0;
  socklen_t length     = sizeof(addr);
  int port = 1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

}  // namespace quom::test
