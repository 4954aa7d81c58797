// The eyes on a runtime's GL session (the test runtime, through the game's headless EGL
// context): the main camera drawn from each eye into the runtime's swapchains, and the formats
// the runtime refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <openxr/openxr.h>

#include "engine/core/Core.h"
#include "engine/input/InputActions.h"
#include "engine/render/Render.h"
#include "engine/xr/SessionTestKit.h"

namespace engine {
namespace {

namespace rt = quom_test_xr;

constexpr int64_t kSRGBA8 = 0x8C43, kRGBA8 = 0x8058;
constexpr uint32_t kRed = 0xFF0000FF, kBlack = 0x000000FF;

class OpenXRRenderTest : public XRSessionTest {
protected:
  static void SetUpTestSuite() { ASSERT_TRUE(Graphics::InitHeadless(64, 64)); }
  static void TearDownTestSuite() { Graphics::Shutdown(); }

  void SetUp() override {
    ASSERT_TRUE(Graphics::ready());
    XRSessionTest::SetUp();
    RenderSettings::Reset();
    world.GetOrCreateSystem<RenderSystem>();
    // The player's head is far from the stage's origin in the world, turned a quarter to the
    // right; a red quad stands two metres ahead of it.
    GameObject* head = GameObject::Create("Main Camera");
    head->transform()->SetPosition({10, 0, 0});
    head->transform()->SetRotation(Quaternion::Euler(0, 90, 0));
    cam = head->AddComponent<Camera>();
    cam->m_clearFlags      = CameraClearFlags::SOLID_COLOR;
    cam->m_backgroundColor = Color::black();
    GameObject* quad = GameObject::Create("Quad");
    quad->transform()->SetPosition({12, 0, 0});
    quad->transform()->SetRotation(Quaternion::Euler(0, 90, 0));
    quad->transform()->SetLocalScale({1, 1, 1});
    quad->AddComponent<MeshFilter>()->SetSharedMesh(Mesh::Find("Quad"));
    auto* r = quad->AddComponent<MeshRenderer>();
    auto  m = Material::Create("Unlit");
    m->SetColor(Color(1, 0, 0, 1));
    r->SetSharedMaterial(m);
  }
  Camera* cam = nullptr;
};

TEST_F(OpenXRRenderTest, EachEyeSeesWhatIsAheadOfTheHeadFromItsOwnPlace) {
  StartFocused();
  EXPECT_EQ(rt::record().graphics, "egl");
  const uint64_t submitted = rt::record().layersSubmitted;
  Frames(2);
  EXPECT_EQ(rt::record().layersSubmitted, submitted + 2);
  EXPECT_EQ(rt::record().swapchainFormats, (std::vector<int64_t>{kSRGBA8, kSRGBA8}));
  EXPECT_EQ(rt::record().eyeCentre[0], kRed);
  EXPECT_EQ(rt::record().eyeCentre[1], kRed);
  // The views go back with the poses and angles the runtime gave: the eyes either side of
  // the head, in its own frame.
  EXPECT_NEAR(rt::record().viewPose[0].position[0], -0.032f, 1e-5f);
  EXPECT_NEAR(rt::record().viewPose[1].position[0], 0.032f, 1e-5f);
  EXPECT_NEAR(rt::record().viewPose[0].position[1], 1.6f, 1e-5f);
  EXPECT_FLOAT_EQ(rt::record().viewFov[0][0], -0.9f);
  // The drawing of the eyes leaves the camera its own view.
  EXPECT_NEAR(cam->worldToCameraMatrix().MultiplyPoint3x4({12, 0, 0}).z, 2.0f, 1e-4f);

  // The head turns away in the room: the eyes follow it and see the background.
  rt::Pose away;
  away.position[1] = 1.6f;
  away.rotation[1] = 1, away.rotation[3] = 0;  // half a turn about up
  rt::SetHeadPose(away, rt::Frame::GAME);
  // The game's head follows the runtime's (a tracked-pose driver would); here it stays, so
  // only the eyes' offsets from the head count and they still see the quad.
  Frames(1);
  EXPECT_EQ(rt::record().eyeCentre[0], kRed);
  cam->transform()->SetRotation(Quaternion::Euler(0, -90, 0));
  Frames(1);
  EXPECT_EQ(rt::record().eyeCentre[0], kBlack);
  EXPECT_EQ(rt::MisuseList(), "");
}

TEST_F(OpenXRRenderTest, ARefusedSwapchainFormatGivesWayToTheNextOrToTheSimulatedHeadset) {
  rt::config().refusedFormats = {kSRGBA8};
  StartFocused();
  Frames(1);
  EXPECT_EQ(rt::record().swapchainFormats, (std::vector<int64_t>{kRGBA8, kRGBA8}));
  EXPECT_EQ(rt::record().eyeCentre[1], kRed);
  EXPECT_EQ(rt::MisuseList(), "");

  XR::Reset();
  rt::Reset();
  rt::config().refusedFormats = {kSRGBA8, kRGBA8};
  LogCapture log;
  XR::Start();
  Frames(2);
  EXPECT_TRUE(XR::simulated());
  EXPECT_EQ(log.Count("[XR]"), 1u);
  EXPECT_TRUE(log.Contains("no swapchain in a format the game draws")) << (log.lines().empty() ? "" : log.lines()[0].text);
  EXPECT_FALSE(rt::record().instanceLive);
  EXPECT_EQ(rt::MisuseList(), "");
}

}  // namespace
}  // namespace engine
