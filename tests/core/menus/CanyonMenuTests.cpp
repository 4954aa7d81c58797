// The default scene driven as a player would: walk the stand-in into the kiosk's volume with
// the keys, look at the panel and click it open, use its buttons, tabs and paged list with
// the mouse, walk out again; the hints on the way, and a prop's own, fire once.

#include <cmath>

#include "MenuTestKit.h"

#include "core/director/GameSettings.h"
#include "core/menus/TutorialManager.h"
#include "core/items/Item.h"
#include "core/standins/DemoTabMenu.h"
#include "engine/app/InputScript.h"
#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "player/PlayerHandState.h"

namespace quom::test {
namespace {

class CanyonMenuTest : public ::testing::Test {
protected:
  void SetUp() override {
    engine::AudioSystem::SetDeviceDisabled(true);
    engine::SetLogEcho(false);
    engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
    ResetProcessState();
    engine::Physics::ResetSettings();
    engine::Input::Reset();
    engine::Random::InitState(7);
    world = std::make_unique<engine::World>();
  }
  void TearDown() override {
    world.reset();
    ResetProcessState();
    engine::Input::Reset();
  }
  void Frame(int frames = 1) {
    for (int i = 0; i < frames; ++i) world->StepFrame(engine::Time::fixedDeltaTime());
  }
  void Hold(engine::KeyCode key, float seconds) {
    engine::Input::SetKey(key, true);
    Frame(int(seconds / engine::Time::fixedDeltaTime() + 0.5f));
    engine::Input::SetKey(key, false);
    Frame();
  }
  // One mouse move that turns the head by about yawDegrees, then the turn settles (one look
  // increment turns the head by 2.5 times its size over the following steps).
  void Look(float yawDegrees) {
    const GameSettings* s = GameDirector::settings.Get();
    // A pitched head turns slower about its own axis.
    const float k        = 1 - 0.5f * std::fabs(GameDirector::player->head()->forward().y);
    const float perPixel = (s ? s->mouseSensitivity() : 70) * engine::Time::fixedDeltaTime() * 0.01f * 2.5f * k;
    engine::InputScript script;
    std::string error;
    const std::string delta = std::to_string(yawDegrees / perPixel);
    ASSERT_TRUE(script.Parse("[{\"t\": " + std::to_string(engine::Time::time()) + ", \"path\": \"<Mouse>/delta\", \"value\": [" +
                                 delta + ", 0]}]",
                             error))
        << error;
    engine::InputScript::Install(std::move(script));
    Frame(30);
  }
  void Click(const engine::Vector2& screen) {
    engine::Input::SetMousePosition(screen);
    Frame();
    engine::Input::SetMouseButton(0, true);
    Frame();
    engine::Input::SetMouseButton(0, false);
    Frame();
  }
  static engine::Vector2 ScreenOf(const char* objectName) {
    engine::GameObject* go = engine::GameObject::Find(objectName);
    EXPECT_NE(go, nullptr) << objectName;
    if (!go) return {};
    engine::Canvas::ForceUpdateCanvases();
    engine::Vector3 c[4];
    go->GetComponent<engine::RectTransform>()->GetWorldCorners(c);
    engine::Vector3 s = engine::Camera::main()->WorldToScreenPoint((c[0] + c[2]) * 0.5f);
    return {s.x, s.y};
  }
  static std::string TextOf(const char* objectName) {
    engine::GameObject* go = engine::GameObject::Find(objectName, true);
    engine::Text* t = go ? go->GetComponent<engine::Text>() : nullptr;
    return t ? t->text() : std::string("<missing>");
  }
  std::unique_ptr<engine::World> world;
};

TEST_F(CanyonMenuTest, ThePlayerWalksInOpensUsesAndLeavesTheKioskMenu) {
  engine::LogCapture log;
  ASSERT_TRUE(engine::LoadScene("canyon"));
  EXPECT_EQ(log.Count("[Content]"), 0u);
  GameDirector* director = GameDirector::instance.Get();
  ASSERT_NE(director, nullptr);
  ASSERT_NE(GameDirector::player.Get(), nullptr);
  auto* kiosk = engine::GameObject::Find("Menu Kiosk")->GetComponent<DemoTabMenu>();
  ASSERT_NE(kiosk, nullptr);
  // The first start opens the book after half a second; the pause action closes it again.
  Frame(40);
  ASSERT_TRUE(director->IsAnyUIMenuActive());
  GameDirector::player->TogglePauseMenu();
  Frame(60);
  EXPECT_EQ(director->controlsAllowed(), GameDirector::ControlsAllowed::ALL);

  // Walk left past the hint volume into the kiosk's volume, turn to the panel, click.
  Hold(engine::KeyCode::A, 3.0f);
  EXPECT_TRUE(kiosk->IsWatching());
  EXPECT_EQ(log.Count("[HUD] 左边的小卖部"), 1u) << "the hint volume posts to the HUD";
  Look(-90);
  EXPECT_FALSE(director->IsAnyUIMenuActive());
  Click({5, 5});
  ASSERT_TRUE(director->isUIMenuActive(kiosk)) << "the grip released while looking at the panel opens it";
  EXPECT_TRUE(log.HasLine("[DemoMenu] opened"));
  EXPECT_EQ(director->controlsAllowed(), GameDirector::ControlsAllowed::NONE);
  Frame(40);  // the head eases onto the kiosk's viewing pose

  // Hover and click a button of the first tab.
  engine::Input::SetMousePosition(ScreenOf("Apple Button"));
  Frame();
  EXPECT_TRUE(engine::GameObject::Find("Apple Button")->GetComponent<engine::Button>()->isPointerInside());
  Click(ScreenOf("Apple Button"));
  EXPECT_TRUE(log.HasLine("[DemoMenu] clicked Apple Button"));
  EXPECT_EQ(TextOf("Status"), "已选择: 苹果") << "the caption the player reads, not the object's name";

  // The list tab comes up behind the spinner; its tooltip shows while hovered.
  engine::Input::SetMousePosition(ScreenOf("List Tab Button"));
  Frame();
  EXPECT_TRUE(engine::GameObject::Find("List Tab Button")->transform()->Find("Tooltip")->gameObject()->activeSelf());
  Click(ScreenOf("List Tab Button"));
  EXPECT_TRUE(engine::GameObject::Find("Loading Spinner", true)->activeSelf());
  EXPECT_FALSE(engine::GameObject::Find("List Tab", true)->activeSelf());
  Frame(30);
  EXPECT_FALSE(engine::GameObject::Find("Loading Spinner", true)->activeSelf());
  EXPECT_TRUE(engine::GameObject::Find("List Tab", true)->activeSelf());
  EXPECT_FALSE(engine::GameObject::Find("Items Tab", true)->activeSelf());
  EXPECT_EQ(TextOf("Page Label"), "页数 1/3");
  EXPECT_EQ(TextOf("Entry 1"), "第一项：苹果");
  Click(ScreenOf("Right Page Button"));
  EXPECT_EQ(TextOf("Page Label"), "页数 2/3");
  EXPECT_EQ(TextOf("Entry 1"), "第四项：鸡蛋");

  // An open menu holds the controls: the walking keys do nothing until it is closed.
  const engine::Vector3 atKiosk = GameDirector::player->transform()->position();
  Hold(engine::KeyCode::S, 0.5f);
  EXPECT_LT((GameDirector::player->transform()->position() - atKiosk).magnitude(), 0.01f);
  Click(ScreenOf("Close Button"));
  EXPECT_FALSE(director->IsAnyUIMenuActive());
  EXPECT_TRUE(log.HasLine("[DemoMenu] closed"));
  EXPECT_EQ(director->controlsAllowed(), GameDirector::ControlsAllowed::ALL);

  // Step back out of the volume: the watch ends.
  Hold(engine::KeyCode::S, 1.6f);
  EXPECT_FALSE(kiosk->IsWatching());

  // A prop asks for its own hint: the soap, taken up twice, shows it once.
  Item* soap = nullptr;
  world->ForEachObject([&](engine::GameObject* go) {
    if (!soap && go->name().rfind("Soap_", 0) == 0) soap = go->GetComponent<Item>();
  });
  ASSERT_NE(soap, nullptr);
  PlayerHandState* hand = GameDirector::player->rightPlayerHandState();
  for (int i = 0; i < 2; ++i) {
    hand->GrabItemRigidBody(soap);
    ASSERT_EQ(hand->heldItem.Get(), soap);
    Frame(30);
    hand->AttemptDrop();
    Frame(30);
  }
  EXPECT_EQ(log.Count("[Hint] Press MOUSE to make your hands soapy."), 1u);
  EXPECT_EQ(log.Count("[HUD] 左边的小卖部"), 1u) << "the hint volume posts to the HUD";
}

}  // namespace
}  // namespace quom::test
