#pragma once
// Everything the process writes to stderr while one of these exists lands in a file; text()
// ends the capture and returns it.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace quom::test {

class StderrCapture {
public:
  StderrCapture() {
    m_file = ::mkstemp(m_path);
    if (m_file < 0) return;
    std::fflush(stderr);
    m_saved = ::dup(2);
    ::dup2(m_file, 2);
  }
  ~StderrCapture() { text(); }
  StderrCapture(const StderrCapture&)            = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  std::string text() {
    if (m_file >= 0) {
      std::fflush(stderr);
      ::dup2(m_saved, 2);
      ::close(m_saved);
      ::close(m_file);
      m_file = -1;
      std::ifstream in(m_path);
      std::stringstream all;
      all << in.rdbuf();
      m_text = all.str();
      ::unlink(m_path);
    }
    return m_text;
  }

private:
  char        m_path[32] = "/tmp/quom_stderr_XXXXXX";
  int         m_file     = -1;
  int         m_saved    = -1;
  std::string m_text;
};

}  // namespace quom::test
