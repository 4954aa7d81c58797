// The default scene on a headset: the test runtime behind the installed loader plays the head
// and the controllers, and the player's head, hands and laser follow them as they follow the
// simulated headset.

#include <cstdlib>

#include <gtest/gtest.h>

#include "core/director/ProcessState.h"
#include "core/save/SaveLoad.h"
#include "engine/app/CommandLine.h"
#include "engine/core/Core.h"
#include "engine/input/Input.h"
#include "engine/input/InputActions.h"
#include "engine/xr/TestRuntime.h"
#include "engine/xr/XR.h"

using namespace quom;

namespace {

namespace rt = quom_test_xr;

struct CanyonHeadsetTest : ::testing::Test {
  void SetUp() override {
    setenv("XR_RUNTIME_JSON", QUOM_TEST_XR_MANIFEST, 1);
    rt::Reset();
    ResetProcessState();
    engine::Input::Reset();
    engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
    SaveFiles::SetBaseFolder(::testing::TempDir() + "quom_canyon_headset_none");
  }
  void TearDown() override {
    ResetProcessState();
    engine::Input::Reset();
    rt::Reset();
    unsetenv("XR_RUNTIME_JSON");
  }
};

TEST_F(CanyonHeadsetTest, TheRuntimesControllerClicksTheKioskAndItsPosesReachThePlayer) {
  std::string text, error;
  ASSERT_TRUE(engine::ReadTextFile(engine::Content::Path("input/vr-laser-headset.json"), text));
  ASSERT_TRUE(rt::LoadScript(text, error)) << error;
  engine::LogCapture log;
  {
    engine::World world;
    int code = 0;
    std::string message;
    engine::CommandLine::Parse({"--controls", "VR"}, code, message);
    ASSERT_TRUE(engine::LoadScene("canyon"));
    world.RunFor(4.5f, 1.0f / 60);
    EXPECT_TRUE(log.HasLine("[XR] OpenXR runtime Quom Test Runtime, system Quom Test Headset"));
    EXPECT_FALSE(engine::XR::simulated());
    EXPECT_TRUE(log.HasLine("[DemoMenu] clicked Apple Button"));

    // The head and the left hand where the runtime puts them, in the player's own frame.
    rt::Pose head, left;
    head.position[0] = 0.2f, head.position[1] = 1.5f, head.position[2] = 0.1f;
    left.position[0] = -0.3f, left.position[1] = 1.0f, left.position[2] = 0.2f;
    rt::SetHeadPose(head, rt::Frame::GAME);
    rt::SetHandPose(rt::LEFT, left, left, rt::Frame::GAME);
    world.RunFor(0.1f, 1.0f / 60);
    // The head's pose driver reads the runtime's head; the hand's driver has moved its controller.
    engine::GameObject* camera = engine::GameObject::Find("Main Camera");
    engine::GameObject* hand   = engine::GameObject::Find("Left Controller");
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(hand, nullptr);
    auto* headDriver = camera->GetComponent<engine::TrackedPoseDriver>();
    ASSERT_TRUE(headDriver && headDriver->isActiveAndEnabled() && headDriver->positionAction());
    EXPECT_LT(engine::Vector3::Distance(headDriver->positionAction()->ReadValue<engine::Vector3>(), {0.2f, 1.5f, 0.1f}), 1e-4f);
    EXPECT_LT(engine::Vector3::Distance(hand->transform()->localPosition(), {-0.3f, 1.0f, 0.2f}), 1e-4f);
  }
  // The game's end ends the session.
  EXPECT_TRUE(log.HasLine("[XR] OpenXR session ended"));
  EXPECT_FALSE(rt::record().sessionLive);
  EXPECT_EQ(rt::MisuseList(), "");
}

}  // namespace
