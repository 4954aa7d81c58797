// The test runtime behind the installed loader: the loader finds it through its manifest and
// the XR layer's probe reads its name, or finds nothing when the runtime refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <openxr/openxr.h>

#include "engine/xr/TestRuntime.h"
#include "engine/xr/XRPrivate.h"

namespace engine {
namespace {

namespace rt = quom_test_xr;

class TestRuntimeProbe : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("XR_RUNTIME_JSON", QUOM_TEST_XR_MANIFEST, 1);
    rt::Reset();
  }
  void TearDown() override {
    rt::Reset();
    unsetenv("XR_RUNTIME_JSON");
  }
};

TEST_F(TestRuntimeProbe, TheLoaderFindsTheRuntimeAndItsHeadsetOrNothing) {
  struct Case {
    const char* what;
    int32_t     instanceResult;
    bool        hasHeadset;
    bool        found;
  };
  const Case cases[] = {
      {"a runtime with a headset", XR_SUCCESS, true, true},
      {"no headset plugged in", XR_SUCCESS, false, false},
      {"a refused instance", XR_ERROR_RUNTIME_FAILURE, true, false},
  };
  for (const Case& c : cases) {
    rt::Reset();
    rt::config().instanceResult = c.instanceResult;
    rt::config().hasHeadset     = c.hasHeadset;
    std::string name;
    EXPECT_EQ(ProbeOpenXRRuntime(name), c.found) << c.what;
    EXPECT_EQ(name, c.found ? "Quom Test Runtime" : "") << c.what;
    // Whatever it found, the probe leaves no instance behind and broke no rule of the API.
    EXPECT_FALSE(rt::record().instanceLive) << c.what;
    EXPECT_EQ(rt::MisuseList(), "") << c.what;
  }
}

TEST_F(TestRuntimeProbe, AManifestNamingNoLibraryFindsNothing) {
  setenv("XR_RUNTIME_JSON", "/nonexistent/quom_runtime.json", 1);
  std::string name;
  EXPECT_FALSE(ProbeOpenXRRuntime(name));
  EXPECT_EQ(rt::record().calls.size(), 0u);
}

}  // namespace
}  // namespace engine
