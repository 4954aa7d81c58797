#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "UITestUtil.h"
#include "engine/input/Input.h"
#include "engine/render/Render.h"

using namespace engine;

namespace {

// The panel under test: a window at a fixed place with a label, a button and a checkbox.
struct ToolPanel {
  int  clicks = 0;
  bool flag   = false;
  void Draw() {
    if (ImmediateGui::Begin("Tools")) {
      ImmediateGui::Text("frame tools");
      if (ImmediateGui::Button("Step")) ++clicks;
      ImmediateGui::Checkbox("Flag", &flag);
    }
    ImmediateGui::End();
  }
};

TEST(ImmediateGui, PanelsBuildWidgetsAndTakeClicks) {
  World world;
  ToolPanel panel;
  CallbackKey key = ImmediateGui::AddPanel([&] { panel.Draw(); });
  const Vector2 screen(640, 360);
  ImmediateGui::FeedMouse({-100, -100}, false);
  ImmediateGui::RunFrame(1.0f / 60, screen);  // a new window sizes itself before it shows
  ImmediateGui::RunFrame(1.0f / 60, screen);
  EXPECT_GT(ImmediateGui::lastVertexCount(), 0);

  // Find the button by clicking down the window's first column until a click lands.
  // The default window opens at (60, 60) from the top-left; start below its title bar (a
  // double click there would fold the window).
  bool clicked = false;
  for (float y = 84; y < 160 && !clicked; y += 4) {
    Vector2 p(80, screen.y - y);
    ImmediateGui::FeedMouse(p, false);
    ImmediateGui::RunFrame(1.0f / 60, screen);
    ImmediateGui::FeedMouse(p, true);
    ImmediateGui::RunFrame(1.0f / 60, screen);
    ImmediateGui::FeedMouse(p, false);
    ImmediateGui::RunFrame(1.0f / 60, screen);
    clicked = panel.clicks > 0;
  }
  EXPECT_EQ(panel.clicks, 1);

  // Widgets outside a panel function do nothing.
  EXPECT_FALSE(ImmediateGui::Button("Step"));
  ImmediateGui::RemovePanel(key);
  ImmediateGui::RunFrame(1.0f / 60, screen);
  EXPECT_EQ(ImmediateGui::lastVertexCount(), 0);
  ImmediateGui::Shutdown();
}

TEST(ImmediateGui, AnInvisibleButtonTakesOnlyAPressBegunOnItAndLabelsDrawChineseInTheUIFont) {
  World world;
  bool show = false;
  int  presses = 0;
  CallbackKey key = ImmediateGui::AddPanel([&] {
    if (show && ImmediateGui::InvisibleButton("##probe", ImmediateGui::Rect{100, 100, 200, 100})) ++presses;
    ImmediateGui::Label(ImmediateGui::Rect{0, 0, 640, 80}, "视频加载失败!!", 40, Color(1, 1, 1, 1));
  });
  const Vector2 screen(640, 360);
  const Vector2 inside(150, screen.y - 150);  // the GUI's y runs down from the top
  auto frame = [&](bool down) {
    ImmediateGui::FeedMouse(inside, down);
    ImmediateGui::RunFrame(1.0f / 60, screen);
  };
  frame(true);  // pressed before the button was there
  show = true;
  frame(true);
  frame(false);
  EXPECT_EQ(presses, 0);
  frame(true);
  frame(false);
  EXPECT_EQ(presses, 1);
  ImmediateGui::FeedMouse(Vector2(10, 10), true);  // pressed elsewhere, let go on it
  ImmediateGui::RunFrame(1.0f / 60, screen);
  frame(false);
  EXPECT_EQ(presses, 1);
  frame(false);
  EXPECT_TRUE(ImmediateGui::HasGlyph(0x89C6)) << "视, asked for by the label";
  EXPECT_FALSE(ImmediateGui::HasGlyph(0x732B)) << "猫 was never asked for";
  ImmediateGui::RemovePanel(key);
  ImmediateGui::Shutdown();
}

// Runs an action once, in the game's update of the next frame (after the frame read its input).
class OnNextUpdate : public Component {
public:
  std::function<void()> action;
  void Update() override {
    if (action) std::exchange(action, nullptr)();
  }
};

TEST(ImmediateGui, AFirstPanelThatAppearsUnderAHeldButtonIsNotPressedByItsRelease) {
  World world;
  Input::Reset();
  int  presses = 0;
  const Vector2 screen = UISystem::ScreenSize();
  const ImmediateGui::Rect all{0, 0, screen.x, screen.y};
  auto frame = [&](bool down) {
    Input::BeginFrame();
    Input::SetMousePosition(screen * 0.5f);
    Input::SetMouseButton(0, down);
    world.StepFrame(1.0f / 60);
  };
  CallbackKey key;
  GameObject::Create("Opener")->AddComponent<OnNextUpdate>()->action = [&] {
    key = ImmediateGui::AddPanel([&] {
      if (ImmediateGui::InvisibleButton("##whole", all)) ++presses;
    });
  };
  frame(true);  // held before the GUI had anything to show; the panel comes in this frame
  frame(true);
  frame(true);
  frame(false);
  EXPECT_EQ(presses, 0) << "the press began before the panel came";
  frame(true);
  frame(false);
  EXPECT_EQ(presses, 1);
  ImmediateGui::RemovePanel(key);
  ImmediateGui::Shutdown();
  Input::Reset();
}

TEST(ImmediateGui, DrawsOverTheMainCameraImageAndNotAfterItsLastPanelWent) {
  if (!Graphics::ready() && !Graphics::InitHeadless(320, 180)) GTEST_SKIP() << "no GL context here";
  World world;
  auto* cam = GameObject::Create("Main Camera")->AddComponent<Camera>();
  cam->m_mainCamera = true;
  cam->m_clearFlags = CameraClearFlags::SOLID_COLOR;
  cam->m_backgroundColor = Color(0, 1, 0, 1);
  ToolPanel panel;
  CallbackKey key = ImmediateGui::AddPanel([&] { panel.Draw(); });
  world.StepFrame(1.0f / 60);
  world.StepFrame(1.0f / 60);
  Texture2D shot(1, 1, TextureFormat::RGB24, false);
  ASSERT_TRUE(Graphics::ReadScreen(shot));
  int green = 0, other = 0;
  for (const Color32& c : shot.GetPixels32()) (c == Color32(0, 255, 0, 255) ? green : other)++;
  EXPECT_GT(green, shot.width() * shot.height() / 2);  // the camera image is still there
  EXPECT_GT(other, 2000);                              // and the window covers part of it
  // Once the last panel is gone, a screenshot's redraw of the last frame adds nothing.
  ImmediateGui::RemovePanel(key);
  world.StepFrame(1.0f / 60);
  cam->Render();
  ImmediateGui::RedrawLastFrame();
  ASSERT_TRUE(Graphics::ReadScreen(shot));
  other = 0;
  for (const Color32& c : shot.GetPixels32()) other += c != Color32(0, 255, 0, 255);
  EXPECT_EQ(other, 0) << "the closed window came back";
  ImmediateGui::Shutdown();
}

}  // namespace
