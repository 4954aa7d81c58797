// Her view awareness: which items enter and leave her view list, and where it sends her gaze.
#include "companion/gaze/GazeTestKit.h"

#include <cmath>
#include <functional>
#include <vector>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "companion/gaze/ViewAwareness.h"
#include "core/foundations/Instance.h"
#include "engine/physics/Physics.h"

namespace quom::test {
namespace {

using engine::Vector3;
using Mode = ViewAwareness::AwarenessMode;

// Binds a view awareness to the same head, root and gaze as the gaze tests. Tests report items
// with OnEnterViewItem and OnExitViewItem, as a view trigger would, and let time pass with
// Advance; the two counters record how often an item really entered or left the list.
class ViewTest : public GazeTest {
protected:
  void SetUp() override {
    // The base set-up comes first because the head and root bound below come from it.
    GazeTest::SetUp();
    engine::Physics::ResetSettings();
    Bind(MakeFace());
    view.Bind(nullptr, head, root, &gaze);
    view.onEnterVisibleItem.Add([this](Item*) { ++entered; });
    view.onExitVisibleItem.Add([this](Item*) { ++left; });
  }
  void TearDown() override {
    GazeTest::TearDown();
    // Physics settings are shared by the whole process, so they are put back for the next test.
    engine::Physics::ResetSettings();
  }
  // A floating item with a body at a point relative to her head.
  Item* Ball(Vector3 offset, const char* name = "Ball") {
    Item* item = Spawn<Item>(name, [](Item& i) {
      i.SetSettings(std::make_shared<ItemSettings>());
      i.spawnSleepMode = Item::SpawnSleepMode::NONE;
      i.gameObject()->AddComponent<engine::SphereCollider>();
      // Without gravity the ball stays at its place through the physics steps, so its direction
      // and distance from her head remain those the test asked for.
      i.gameObject()->AddComponent<engine::Rigidbody>()->SetUseGravity(false);
    });
    item->transform()->SetPosition(head->position() + offset);
    return item;
  }
  // Seconds of her steps with the world's physics, her gaze and her view awareness.
  void Advance(float seconds) {
    // Physics moves the bodies first, then the gaze turns her head, and the view awareness comes
    // last, so it judges this step's positions. Each pass is 0.02 s, so 0.6 s is about 30 steps.
    for (float t = 0; t < seconds; t += 0.02f) {
      world->StepFrame(0.02f);
      Step();
      view.FixedUpdateViewAwareness();
    }
  }
  // One gaze decision once her look has settled.
  void Decide() {
    // The gaze settles first, then a timeout of 0 makes the next decision due at once. Unlike
    // Advance this does not step the world, so a velocity set just before is still there to be
    // judged and the ball has not flown off.
    Step(200);
    view.SetViewAwarenessTimeout(0);
    view.FixedUpdateViewAwareness();
  }
  Item* Looking() const { return gaze.GetCurrentLookAtItem(); }

  ViewAwareness view;
  int           entered = 0;
  int           left    = 0;
};

// A reported item that cannot be seen waits among the blocked ones and is tried again later. Once
// the wall is gone it enters by itself, without being reported a second time, and the enter
// callback runs once.
TEST_F(ViewTest, AnItemBehindAWallEntersOnlyOnceTheWallIsGone) {
  engine::GameObject* wall = engine::GameObject::Create("Wall");
  wall->SetLayer(Instance::wallsStatic);
  wall->transform()->SetPosition(head->position() + Vector3(0, 0, 1.5f));
  wall->transform()->SetLocalScale({3, 3, 0.1f});
  wall->AddComponent<engine::BoxCollider>();
  Item* ball = Ball({0, 0, 3});
  view.OnEnterViewItem(ball);
  Advance(1.2f);
  EXPECT_EQ(view.GetViewResultCount(), 0);
  EXPECT_EQ(view.inViewButBlocked.size(), 1u);
  engine::Destroy(wall);
  Advance(0.6f);
  EXPECT_TRUE(view.ViewResultsContains(ball));
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(view.GetViewResult(0), ball);
  // Asking one past the last entry gives null instead of reading beyond the list.
  EXPECT_EQ(view.GetViewResult(view.GetViewResultCount()), nullptr);
}

// An item standing on a table has its origin on the table's top, a few millimetres into it once
// it rests there: she sees it from above. One whose origin is well under the top is hidden.
TEST_F(ViewTest, AnItemStandingOnATableIsSeenAndOneUnderItsTopIsNot) {
  engine::GameObject* table = engine::GameObject::Create("Table");
  table->SetLayer(Instance::wallsStatic);
  table->transform()->SetPosition(head->position() + Vector3(0, -1.0f, 1.2f));
  table->transform()->SetLocalScale({1, 0.8f, 0.8f});  // its top 0.6 m below her eyes
  table->AddComponent<engine::BoxCollider>();
  // The point is queried directly below, so a frame is stepped first for the physics to take in
  // the new table.
  world->StepFrame(0.02f);
  struct Case {
    const char* what;
    float       belowTop;
    bool        seen;
  };
  for (const Case& c : {Case{"resting on the top", 0.004f, true}, Case{"under the top", 0.1f, false}}) {
    SCOPED_TRACE(c.what);
    // The table's top is at -1 + 0.4 = -0.6 from her eyes. The first point is 4 mm inside the box
    // and must still count as seen; the second is 10 cm inside and must not.
    const Vector3 at = head->position() + Vector3(0, -0.6f - c.belowTop, 1.2f);
    EXPECT_EQ(view.CanSeePoint(at), c.seen);
  }
  engine::Destroy(table);
}

// Whatever a callback of the list update does to the lists, the update goes on over what is left.
TEST_F(ViewTest, CallbacksMayChangeTheListsWhileTheyAreUpdated) {
  struct Case {
    const char* what;
    std::function<void(ViewAwareness&, Item* seen, const std::vector<Item*>& all)> onEnter;
    std::function<void(ViewAwareness&, Item* gone, const std::vector<Item*>& all)> onExit;
  } cases[] = {
      {"an enter takes the other waiting items out",
       [](ViewAwareness& v, Item* seen, const std::vector<Item*>& all) {
         // This removes entries from the waiting list while the update is walking over it.
         for (Item* i : all)
           if (i != seen) v.OnExitViewItem(i);
       },
       nullptr},
      {"an enter lets another item in",
       [](ViewAwareness& v, Item*, const std::vector<Item*>& all) { v.OnEnterViewItem(all.back()); }, nullptr},
      {"an exit takes the other listed items out",
       nullptr,
       [](ViewAwareness& v, Item* gone, const std::vector<Item*>& all) {
         for (Item* i : all)
           if (i != gone) v.IgnoreItem(i, 1);
         // The list being updated is emptied under the update's feet, so after the callback it may
         // not rely on an index or entry it held before.
         v.viewItems.clear();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has its own view awareness, so neither the callbacks nor the lists of one case
    // reach the next.
    ViewAwareness fresh;
    fresh.Bind(nullptr, head, root, &gaze);
    std::vector<Item*> balls;
    // The four stand side by side at x = -0.3, -0.1, 0.1 and 0.3, 2 m ahead, all well inside her
    // view.
    for (int i = 0; i < 4; ++i) balls.push_back(Ball({0.2f * float(i) - 0.3f, 0, 2}));
    if (c.onEnter) fresh.onEnterVisibleItem.Add([&](Item* seen) { c.onEnter(fresh, seen, balls); });
    if (c.onExit) fresh.onExitVisibleItem.Add([&](Item* gone) { c.onExit(fresh, gone, balls); });
    for (Item* b : balls) fresh.OnEnterViewItem(b);
    for (int step = 0; step < 30; ++step) {
      world->StepFrame(0.02f);
      fresh.FixedUpdateViewAwareness();
    }
    // One is the least that holds for every case: the first takes the other three out before they
    // are listed.
    EXPECT_GE(fresh.GetViewResultCount(), 1);
    for (Item* b : balls) fresh.OnExitViewItem(b);
    // 150 steps are 3 s, past the 2 s an item stays listed after it left, so the exit callbacks do
    // run.
    for (int step = 0; step < 150; ++step) {
      world->StepFrame(0.02f);
      fresh.FixedUpdateViewAwareness();
    }
    for (Item* b : balls) engine::Destroy(b->gameObject());
  }
}

// The limit is 60 degrees to either side, tried one degree inside and one outside. At 59 degrees
// the ball is at x = 1.71, z = 1.03. The list and the direct point query must agree.
TEST_F(ViewTest, OnlyItemsWithinSixtyDegreesOfHerFacingAreSeen) {
  struct Case {
    float degrees;
    bool  seen;
  };
  for (const Case c : {Case{0, true}, Case{59, true}, Case{-59, true}, Case{61, false}, Case{-61, false}, Case{150, false}}) {
    const float r    = c.degrees * engine::Mathf::Deg2Rad;
    Item*       ball = Ball({2 * std::sin(r), 0, 2 * std::cos(r)});
    view.OnEnterViewItem(ball);
    Advance(0.6f);
    EXPECT_EQ(view.ViewResultsContains(ball), c.seen) << c.degrees;
    EXPECT_EQ(view.CanSeePoint(ball->transform()->position()), c.seen) << c.degrees;
    // The ball goes before the next case, so only one stands in front of her at a time.
    engine::Destroy(ball->gameObject());
  }
}

TEST_F(ViewTest, AnItemThatComesBackWithinTwoSecondsKeepsItsEntryAndIgnoreTimer) {
  Item* stays = Ball({0.3f, 0, 2}, "Stays");
  Item* goes  = Ball({-0.3f, 0, 2}, "Goes");
  view.OnEnterViewItem(stays);
  view.OnEnterViewItem(goes);
  Advance(0.6f);
  ASSERT_EQ(view.GetViewResultCount(), 2);
  view.IgnoreItem(stays, 5);
  view.OnExitViewItem(stays);
  view.OnExitViewItem(goes);
  // The first ball returns after 1.2 s, inside the 2 s, and keeps its entry. At the check 2.5 s
  // later the other has been away for 3.7 s and is gone, while the 5 s ignore still runs; another
  // 2 s bring it to 5.7 s and it has ended.
  Advance(1.2f);
  view.OnEnterViewItem(stays);
  Advance(2.5f);
  EXPECT_TRUE(view.ViewResultsContains(stays));
  EXPECT_TRUE(view.ShouldIgnore(stays));
  EXPECT_FALSE(view.ViewResultsContains(goes));
  EXPECT_EQ(left, 1);
  Advance(2);
  EXPECT_FALSE(view.ShouldIgnore(stays));
}

#if defined(__SSE__)
// With denormals flushed to zero (as some drivers and math libraries leave it), an item that
// left still starts counting and leaves after 2 s.
TEST_F(ViewTest, AnItemLeavesAfterTwoSecondsEvenWithDenormalsFlushedToZero) {
  Item* ball = Ball({0, 0, 2});
  view.OnEnterViewItem(ball);
  Advance(0.6f);
  const unsigned saved = _mm_getcsr();
  _mm_setcsr(saved | 0x8040);  // flush-to-zero and denormals-are-zero
  view.OnExitViewItem(ball);
  // The timer must be above zero straight after the exit, since that is how an entry shows it has
  // begun to count. A denormal start value would read as zero here.
  const bool counting = view.viewItems[0].outOfViewTimer > 0;
  Advance(2.6f);
  // The processor's mode is put back before the expectations, so a failure does not leave it
  // changed for the tests that follow.
  _mm_setcsr(saved);
  EXPECT_TRUE(counting);
  EXPECT_FALSE(view.ViewResultsContains(ball));
}
#endif

TEST_F(ViewTest, AFastItemTakesHerGazeAndOfTwoEquallyFastTheLaterWins) {
  Item* still  = Ball({0, 0, 2}, "Still");
  Item* first  = Ball({0.5f, 0, 2}, "First");
  Item* second = Ball({-0.5f, 0, 2}, "Second");
  view.awarenessMode = Mode::FOCUS;  // no decisions while they are listed
  for (Item* i : {still, first}) view.OnEnterViewItem(i);
  Advance(0.6f);
  view.OnEnterViewItem(second);  // seen later than the other two
  Advance(0.6f);
  ASSERT_EQ(view.GetViewResult(2), second);
  view.awarenessMode = Mode::NORMAL;
  // She is set to look at the still ball first, so an answer below comes from this decision and
  // not from an earlier one.
  gaze.SetLookAtTarget(still->transform(), 1);
  first->rigidBody()->SetVelocity({0, 0, 3});
  Decide();
  EXPECT_EQ(Looking(), first);
  // Both now move at a speed of 3, in different directions, so only the place in the list can
  // decide; the second was listed last and wins.
  first->rigidBody()->SetVelocity({0, 3, 0});
  second->rigidBody()->SetVelocity({3, 0, 0});
  gaze.SetLookAtTarget(still->transform(), 1);
  Decide();
  EXPECT_EQ(Looking(), second);
}

TEST_F(ViewTest, InFocusModeHerGazeIsLeftToBehaviours) {
  view.BindAwarenessModeToAnimation(Mode::FOCUS);
  Item* ball = Ball({0, 0, 2});
  view.OnEnterViewItem(ball);
  Advance(0.6f);
  // A ball this fast would take her gaze in normal mode, as the last lines show, so an empty look
  // here is due to the focus mode alone.
  ball->rigidBody()->SetVelocity({0, 0, 4});
  EXPECT_TRUE(view.currentAnimAwarenessModeBinded);
  Decide();
  EXPECT_EQ(gaze.currentLookAtTransform(), nullptr);
  view.awarenessMode = Mode::NORMAL;
  Decide();
  EXPECT_EQ(Looking(), ball);
}

TEST_F(ViewTest, TiredSheGlancesAtSomethingThenStaresAhead) {
  view.awarenessMode = Mode::TIRED;
  Decide();
  EXPECT_FLOAT_EQ(view.randomViewTimer, 0.4f);  // nothing to see: she tries again soon
  Item* ball = Ball({0, 0, 2});
  view.OnEnterViewItem(ball);
  // Decide runs a single view update, so the ball has to be listed in the same call that chooses
  // where to look.
  view.updateIgnoreListTimer = -1;  // the list update is due
  Decide();
  EXPECT_EQ(Looking(), ball);
  EXPECT_TRUE(view.awarenessTiredViewRest);
  EXPECT_GE(view.randomViewTimer, 1 - 0.05f);
  EXPECT_LE(view.randomViewTimer, 4);
  // Glance and rest alternate: the flag set by the glance makes this decision clear her target,
  // and the rest then lasts longer, from 1.5 to 5 s instead of 1 to 4.
  Decide();
  EXPECT_EQ(gaze.currentLookAtTransform(), nullptr);
  EXPECT_FALSE(view.awarenessTiredViewRest);
  EXPECT_GE(view.randomViewTimer, 1.5f - 0.05f);
  EXPECT_LE(view.randomViewTimer, 5);
}

}  // namespace
}  // namespace quom::test
