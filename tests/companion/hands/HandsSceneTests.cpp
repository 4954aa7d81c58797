// The default scene played by content/input/present.json: the player selects her with a short point, takes
// the duck from the crate and the donut from the floor and holds both out to her after her sit-and-stand demo.
// She takes the donut into her preferred hand, the hold IK carries it to its hold pose, the duck goes into her
// other hand, and offered the hat with both hands full she searches with a question mark. The player, now before
// her, sees the donut and the duck in her hands (a headless render).
#include "companion/CompanionTestKit.h"

#include <string>
#include <utility>

#include "companion/Companion.h"
#include "companion/hands/CompanionHandState.h"
#include "companion/look/SpeechBubbleDisplay.h"
#include "core/items/ItemsTestKit.h"
#include "engine/animation/Animator.h"
#include "engine/app/InputScript.h"
#include "engine/input/Input.h"
#include "engine/render/Render.h"
#include "player/ObjectFingerPointer.h"
#include "player/Player.h"
#include "player/PlayerHandState.h"

namespace quom::test {
namespace {

using A = CompanionAnimations::Animation;

class HandsSceneTest : public DefaultSceneTest {
protected:
  static constexpr int kShotWidth = 320, kShotHeight = 180;

  void SetUp() override {
    DefaultSceneTest::SetUp();
    engine::Input::Reset();
  }
  void TearDown() override {
    engine::InputScript::Uninstall();
    engine::Input::Reset();
    DefaultSceneTest::TearDown();
    engine::Graphics::Shutdown();  // after the world, whose meshes and textures it held
  }
  // Steps frames until done() holds or the game time reaches limit; whether done() held.
  template <class F>
  bool StepUntil(F done, float limit) {
    while (!done() && engine::Time::time() < limit) world->StepFrame(1.0f / 60);
    return done();
  }
  // How many pixels of the shot pass the colour test, and their mean column (-1 for none).
  static std::pair<int, float> CountPixels(const engine::Texture2D& shot, bool (*test)(const engine::Color&)) {
    int n = 0;
    float columns = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if (test(shot.GetPixel(x, y))) {
          ++n;
          columns += float(x);
        }
    return {n, n ? columns / float(n) : -1};
  }
  Item* SceneItem(Item::Type type, const std::string& prefix) {
    Item* found = nullptr;
    world->ForEachObject([&](engine::GameObject* go) {
      Item* i = go->GetComponent<Item>();
      if (i && i->settings() && i->settings()->itemType == type && go->name().rfind(prefix, 0) == 0) found = i;
    });
    return found;
  }
};

TEST_F(HandsSceneTest, ThePresentScriptGivesHerTheDonutAndTheDuckAndTheHatFindsBothHandsFull) {
  ASSERT_TRUE(engine::LoadScene("canyon"));
  engine::InputScript script;
  std::string error;
  ASSERT_TRUE(script.Load(engine::Content::Path("input/present.json"), error)) << error;
  engine::InputScript::Install(std::move(script));
  engine::LogCapture log;
  Item* donut = SceneItem(Item::Type::DONUT, "Donut");
  Item* duck  = SceneItem(Item::Type::DUCKY, "Crate duck");
  Item* hat   = SceneItem(Item::Type::HAT, "Hat");
  ASSERT_TRUE(donut && duck && hat);
  Player* player = GameDirector::player.Get();
  ASSERT_NE(player, nullptr);

  auto holder = [](Item* item) { return dynamic_cast<CompanionHandState*>(item->mainOccupyState()); };
  ASSERT_TRUE(StepUntil([&] { return holder(donut) != nullptr; }, 10.5f)) << "she took the donut";
  EXPECT_GT(engine::Time::time(), 8.4f) << "after she stood up again";
  Companion* her = GameDirector::FirstRegisteredCompanion();
  ASSERT_NE(her, nullptr);
  ASSERT_EQ(player->objectFingerPointer()->selectedCompanions.size(), 1u);
  EXPECT_EQ(player->objectFingerPointer()->selectedCompanions[0].Get(), her) << "the short point selected her";
  EXPECT_EQ(duck->mainOccupyState(), player->leftPlayerHandState()) << "the duck is still held out to her";
  CompanionHandState* first = holder(donut);
  const ArmIK&        arm   = first->holdArmIK();
  const auto&         s     = *donut->settings();
  const float taken = (arm.WorldToHoldSpace(arm.hand->position()) - s.IKHoldTarget).magnitude();
  const float start = engine::Time::time();
  StepUntil([] { return false; }, start + 0.5f);  // the carry takes 0.5 s
  // About 2 cm here: her gaze turns her upper body, which moves the hold space under the hand.
  const float held = (arm.WorldToHoldSpace(arm.hand->position()) - s.IKHoldTarget).magnitude();
  EXPECT_GT(taken, 0.1f) << "her hand starts where it took the donut";
  EXPECT_LT(held, 0.05f) << "the arm carried the donut to its hold pose";
  EXPECT_EQ(her->animator()->GetLayerWeight(first->GetAnimatorHandLayer()), 1);

  ASSERT_NE(holder(duck), nullptr) << "she took the duck";
  EXPECT_NE(holder(duck), first) << "into her other hand";

  EXPECT_TRUE(StepUntil([&] { return log.Contains("both hands full"); }, 13.6f)) << "the hat is offered";
  EXPECT_EQ(hat->mainOccupyState(), player->rightPlayerHandState()) << "the hat stays with the player";
  ASSERT_TRUE(StepUntil([&] { return her->currentAnim() == A::STAND_SEARCH_RIGHT; }, 13.9f)) << "before the ball throw";
  StepUntil([] { return false; }, engine::Time::time() + 0.1f);
  EXPECT_TRUE(her->m_speechBubbleDisplay->gameObject()->activeSelf()) << "the question mark";
  const std::string summary = her->Summary();
  EXPECT_NE(summary.find((first->rightSide() ? "right hand " : "left hand ") + donut->gameObject()->name()),
            std::string::npos)
      << summary;
  EXPECT_NE(summary.find(duck->gameObject()->name()), std::string::npos) << summary;

  // The player has walked round to her front: her hands show the pink donut and the yellow duck, in the
  // middle of the view where she stands (both lay off to the right before).
  // The context comes only now: rendering every frame of the run would take most of its time.
  ASSERT_TRUE(engine::Graphics::InitHeadless(kShotWidth, kShotHeight));
  ASSERT_NE(engine::Camera::main(), nullptr);
  engine::Camera::main()->Render();
  engine::Texture2D shot(kShotWidth, kShotHeight, engine::TextureFormat::RGBA32, false, true);
  engine::RenderTexture::SetActive(nullptr);
  ASSERT_TRUE(engine::ReadPixels(shot, engine::PixelRect{0, 0, kShotWidth, kShotHeight}));
  const auto pink = CountPixels(shot, [](const engine::Color& c) {
    return c.r > 0.4f && c.g > 0.45f * c.r && c.g < 0.72f * c.r && c.b > 0.6f * c.r;
  });
  const auto yellow = CountPixels(shot, [](const engine::Color& c) {
    return c.r > 0.5f && c.g > 0.75f * c.r && c.b < 0.5f * c.g;
  });
  EXPECT_GT(pink.first, 30) << "the donut";
  EXPECT_GT(yellow.first, 30) << "the duck";
  for (float column : {pink.second, yellow.second}) {
    EXPECT_GT(column, kShotWidth / 3.0f);
    EXPECT_LT(column, kShotWidth * 2 / 3.0f);
  }
}

}  // namespace
}  // namespace quom::test
