// The default scene's stand-in character wears a hat, grabs the donut, carries it, drops it,
// and the donut's logic leaves the registry 5 s later.

#include "ItemsTestKit.h"

namespace quom::test {
namespace {

// Plays the default scene for nine seconds in three stretches and checks the donut's path from
// hand to floor to leaving the registry. After each stretch the log lines and the object state
// must tell the same story, while the hat stays on the same character's head throughout. The
// stretches build on each other, so their order and lengths matter.
class DemoSceneTest : public DefaultSceneTest {};

TEST_F(DemoSceneTest, StandInGrabsHoldsDropsAndTheDonutUnregisters) {
  engine::LogCapture log;
  ASSERT_TRUE(engine::LoadScene("canyon"));
  Item* donut = nullptr;
  Item* hat   = nullptr;
  world->ForEachObject([&](engine::GameObject* go) {
    if (Item* i = go->GetComponent<Item>(); i && i->settings()) {
      if (i->settings()->itemType == Item::Type::DONUT) donut = i;
      if (i->settings()->itemType == Item::Type::HAT) hat = i;
    }
  });
  ASSERT_NE(donut, nullptr);
  ASSERT_NE(hat, nullptr);
  const std::string donutName = donut->gameObject()->name();

  world->RunFor(2.0f, 1.0f / 50.0f);
  EXPECT_TRUE(log.Contains("] picked up " + donutName));
  EXPECT_TRUE(log.HasLine("[DemoHands] grabbed " + donutName + " with the right hand"));
  ASSERT_NE(donut->mainOccupyState(), nullptr);
  EXPECT_TRUE(GameDirector::items().Contains(engine::Ref<Item>(donut)));
  const Character* holderOwner = donut->mainOccupyState()->owner();
  ASSERT_NE(holderOwner, nullptr);
  // The link is checked from both ends: the donut's occupying state must be the very one its owner
  // has for the right hand.
  EXPECT_EQ(holderOwner->rightHandState(), donut->mainOccupyState());
  EXPECT_EQ(hat->mainOccupyState(), holderOwner->headState()) << "the hat is worn";

  world->RunFor(1.5f, 1.0f / 50.0f);
  EXPECT_TRUE(LineStarting(log, "[DemoHands] holding " + donutName + " at "));
  EXPECT_TRUE(log.HasLine("[DemoHands] dropped " + donutName));
  EXPECT_EQ(donut->mainOccupyState(), nullptr);
  EXPECT_TRUE(GameDirector::items().Contains(engine::Ref<Item>(donut))) << "cooling down";

  // The donut was still held at 2.0 s and free by 3.5 s, so its 5 s cooldown ends by 8.5 s at the
  // latest, within this stretch, which ends at 9.0 s.
  world->RunFor(5.5f, 1.0f / 50.0f);
  EXPECT_FALSE(GameDirector::items().Contains(engine::Ref<Item>(donut)));
  EXPECT_TRUE(log.HasLine("[DemoHands] " + donutName + " left the item registry 5.0 s after the drop"));
  EXPECT_EQ(hat->mainOccupyState(), holderOwner->headState()) << "still worn";
  EXPECT_LT(donut->transform()->position().y, 1.0f) << "the dropped donut fell";
}

}  // namespace
}  // namespace quom::test
