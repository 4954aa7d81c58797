#pragma once
// Window tests need a display (DISPLAY or WAYLAND_DISPLAY). scripts/test.sh runs the suites
// under a virtual one and sets QUOM_REQUIRE_DISPLAY, so there a missing display fails the test
// instead of skipping it.

#include <gtest/gtest.h>

#include <cstdlib>

namespace quom::test {
inline bool HaveDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}
inline bool DisplayRequired() {
  const char* r = std::getenv("QUOM_REQUIRE_DISPLAY");
  return r && *r && *r != '0';
}
}  // namespace quom::test

#define QUOM_NEED_DISPLAY()                                                                   \
  do {                                                                                        \
    if (!::quom::test::HaveDisplay()) {                                                       \
      if (::quom::test::DisplayRequired()) FAIL() << "no display, and the run requires one"; \
      GTEST_SKIP() << "no display";                                                           \
    }                                                                                         \
  } while (0)
