#pragma once
// What the XR suites share: the XR layer on the test runtime (selected for the loader through
// its manifest), reset before and after each test, and frames run until the session is focused.

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/World.h"
#include "engine/input/InputActions.h"
#include "engine/xr/TestRuntime.h"
#include "engine/xr/XR.h"

namespace engine {

class XRSessionTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("XR_RUNTIME_JSON", QUOM_TEST_XR_MANIFEST, 1);
    quom_test_xr::Reset();
    XR::Reset();
    InputControls::Reset();
  }
  void TearDown() override {
    XR::Reset();
    InputControls::Reset();
    quom_test_xr::Reset();
    unsetenv("XR_RUNTIME_JSON");
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world.StepFrame(1.0f / 60);
  }
  // Starts the XR layer and runs frames until the runtime gives the game its focus.
  void StartFocused() {
    XR::Start();
    for (int i = 0; i < 10 && !XR::sessionFocused(); ++i) Frames(1);
    ASSERT_TRUE(XR::sessionFocused()) << quom_test_xr::CallList() << " / " << quom_test_xr::MisuseList();
  }
  World world;
};

}  // namespace engine
