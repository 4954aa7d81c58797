// The small pieces that sit on characters and fixtures: selection ring, finger animator,
// item space register, mechanism relays and the item logic registration.
#include "CoreTestKit.h"

#include <array>
#include <map>

#include "core/director/CharacterSelectionTarget.h"
#include "core/items/FingerAnimator.h"
#include "core/items/ItemSpaceRegister.h"
#include "engine/physics/Physics.h"

namespace quom::test {
namespace {

using engine::GameObject;
using engine::Quaternion;

constexpr float kFrame = 0.05f;  // five frames make the ring's 0.25 s

// [SECTION] Selection ring

class RingTest : public CoreTest {
protected:
  // The ring is made after the director and then gets one frame of zero length, so each test
  // starts with a hidden ring whose start-up is over.
  void SetUp() override {
    CoreTest::SetUp();
    MakeDirector();
    ring = GameObject::Create("Ring")->AddComponent<CharacterSelectionTarget>();
    world->StepFrame(0);  // start-up; the next routine step sees a zero frame time
  }
  CharacterSelectionTarget* ring = nullptr;
};

TEST_F(RingTest, SelectingGrowsTheRingInAndLeavesItShown) {
  EXPECT_FALSE(ring->visible());
  ring->OnSelected();
  EXPECT_TRUE(ring->visible());  // on from the first frame
  EXPECT_FLOAT_EQ(ring->scale(), 0.075f);
  EXPECT_FLOAT_EQ(ring->alpha(), 0.0f);
  EXPECT_FLOAT_EQ(ring->additive(), 1.0f);
  world->StepFrame(kFrame);  // timer 0.05: ease-out 1 - 0.8^2 = 0.36
  EXPECT_NEAR(ring->scale(), 0.075f + 0.36f * 0.05f, 1e-5f);
  EXPECT_NEAR(ring->alpha(), 0.36f * 0.8f, 1e-5f);
  EXPECT_NEAR(ring->additive(), 0.64f, 1e-5f);
  // Frames two to five bring the timer from 0.05 to 0.25 s, where the ease-out is 1: scale 0.075 +
  // 0.05 = 0.125, alpha 0.8 and additive 0.
  for (int i = 0; i < 4; ++i) world->StepFrame(kFrame);
  EXPECT_FLOAT_EQ(ring->scale(), 0.125f);
  EXPECT_FLOAT_EQ(ring->alpha(), 0.8f);
  EXPECT_FLOAT_EQ(ring->additive(), 0.0f);
  // The end values are reached in the fifth frame; by the sixth the routine has ended too, and the
  // ring stays visible.
  world->StepFrame(kFrame);
  EXPECT_FALSE(ring->animating());
  EXPECT_TRUE(ring->visible());
}

TEST_F(RingTest, DeselectingStartsFromFullAlphaAndHidesOneFrameAfterTheEnd) {
  ring->OnSelected();
  // Five frames play the whole selection and the sixth lets its routine end, so the deselection
  // starts from a ring at rest.
  for (int i = 0; i < 6; ++i) world->StepFrame(kFrame);
  // A zero frame keeps the first step inside OnUnselected from advancing the timer, so the exact
  // start values can be read right after the call.
  world->StepFrame(0);
  ring->OnUnselected();
  EXPECT_FLOAT_EQ(ring->alpha(), 1.0f);  // not from 0.8
  EXPECT_FLOAT_EQ(ring->scale(), 0.125f);
  // Five frames fade alpha and scale to 0, but the renderer is switched off one frame later, so
  // the ring still counts as visible here.
  for (int i = 0; i < 5; ++i) world->StepFrame(kFrame);
  EXPECT_FLOAT_EQ(ring->alpha(), 0.0f);
  EXPECT_FLOAT_EQ(ring->scale(), 0.0f);
  EXPECT_TRUE(ring->visible());
  world->StepFrame(kFrame);
  EXPECT_FALSE(ring->visible());
}

TEST_F(RingTest, ADeselectionInTheMiddleOfASelectionRestartsFromItsOwnStartValues) {
  ring->OnSelected();
  // One frame leaves the selection at alpha 0.288 and scale 0.093. The deselection does not
  // continue from there; it jumps to its own start values, 1 and 0.125.
  world->StepFrame(kFrame);
  world->StepFrame(0);
  ring->OnUnselected();
  EXPECT_FLOAT_EQ(ring->alpha(), 1.0f);
  EXPECT_FLOAT_EQ(ring->scale(), 0.125f);
  // Ten frames outlast both the five of the deselection and the four the selection still had to
  // run, so a selection that was not stopped would show itself here.
  for (int i = 0; i < 10; ++i) world->StepFrame(kFrame);
  EXPECT_FALSE(ring->visible());  // the stopped selection did not switch it back on
  EXPECT_FLOAT_EQ(ring->alpha(), 0.0f);
}

TEST_F(RingTest, TheViewReceivesTheRendererSwitchAndTheThreeFloats) {
  struct Recorder : SelectionRingView {
    bool visible = false;
    std::map<int, float> floats;
    void SetVisible(bool v) override { visible = v; }
    void SetFloat(int id, float value) override { floats[id] = value; }
  };
  auto view = std::make_shared<Recorder>();
  // The view is attached before the selection, so it receives the switch and the three start
  // values that OnSelected writes.
  ring->SetView(view);
  ring->OnSelected();
  EXPECT_TRUE(view->visible);
  EXPECT_FLOAT_EQ(view->floats[CharacterSelectionTarget::scaleID], 0.075f);
  EXPECT_FLOAT_EQ(view->floats[CharacterSelectionTarget::alphaID], 0.0f);
  EXPECT_FLOAT_EQ(view->floats[CharacterSelectionTarget::additiveID], 1.0f);
  // A property name maps to a fixed id, and scale and alpha have different ones; otherwise the
  // recorder's map would mix up their values.
  EXPECT_EQ(CharacterSelectionTarget::PropertyId("_Alpha"), CharacterSelectionTarget::alphaID);
  EXPECT_NE(CharacterSelectionTarget::scaleID, CharacterSelectionTarget::alphaID);
}

// [SECTION] Finger animator

class FingerTest : public CoreTest {
protected:
  // Builds the joints as children of the hand, in finger order: joint 3 * f + j is joint j of
  // finger f. Their local rotations start at identity, which the expected blends take as the
  // starting pose.
  void SetUp() override {
    CoreTest::SetUp();
    hand = GameObject::Create("Hand")->AddComponent<FingerAnimator>();
    for (int i = 0; i < FingerAnimator::kJointCount; ++i)
      hand->fingers[size_t(i)] = GameObject::Create("joint " + std::to_string(i), hand->transform())->transform();
  }
  Quaternion Joint(int i) const { return hand->fingers[size_t(i)]->localRotation(); }
  FingerAnimator* hand = nullptr;
};

TEST_F(FingerTest, BlendedPoseMovesEveryJointUnclamped) {
  std::array<Quaternion, 15> targets;
  targets.fill(Quaternion::Euler(0, 0, 90));
  hand->ApplyBlendedFingerPose(targets, 0.5f);
  for (int i = 0; i < 15; ++i)
    EXPECT_TRUE(Approximately(Joint(i), Quaternion::LerpUnclamped(Quaternion::identity(), targets[0], 0.5f), 1e-5f)) << i;
  // The blend starts from the joint's current rotation, so joint 0 goes back to identity first.
  // Otherwise the second blend would start from the half-way pose left by the first.
  hand->fingers[0]->SetLocalRotation(Quaternion::identity());
  hand->ApplyBlendedFingerPose(targets, 1.5f);  // past the target
  EXPECT_TRUE(Approximately(Joint(0), Quaternion::LerpUnclamped(Quaternion::identity(), targets[0], 1.5f), 1e-5f));
}

TEST_F(FingerTest, TargetBlendUsesOneBlendPerFingerFromTheOffset) {
  std::array<Quaternion, 15> targets;
  targets.fill(Quaternion::Euler(40, 0, 0));
  // With offset 2, fingers 0 to 4 read the entries 0, 1, 0, 1, 0. The 9s lie outside that window,
  // so a wrong offset would throw a finger far off its expected pose.
  const float blends[] = {9, 9, 0, 1, 0, 1, 0, 9};
  hand->ApplyFingerTargetBlend(targets, blends, 2);
  for (int f = 0; f < 5; ++f)
    for (int j = 0; j < 3; ++j) {
      // Odd fingers have blend 1 and reach the target; even ones have blend 0 and stay at
      // identity. The three joints of a finger share its blend.
      Quaternion expected = (f % 2) ? targets[0] : Quaternion::identity();
      EXPECT_TRUE(Approximately(Joint(3 * f + j), expected, 1e-5f)) << "finger " << f << " joint " << j;
    }
  engine::LogCapture log;
  // Five fingers from offset 4 would need entries 4 to 8, but the array ends at index 7.
  hand->ApplyFingerTargetBlend(targets, blends, 4);  // runs past the array: refused
  EXPECT_TRUE(log.Contains("[FingerAnimator]"));
}

// [SECTION] Item space register

class RegisterTest : public CoreTest {
protected:
  void SetUp() override {
    CoreTest::SetUp();
    MakeDirector();
    space = GameObject::Create("Stall")->AddComponent<ItemSpaceRegister>();
  }
  // The settings are given in the fill because an item that awakes without them logs an error.
  TraceItem* MakeItem(const std::string& name, Item::Type type) {
    return Spawn<TraceItem>(name, [&](TraceItem& i) { i.SetSettings(SettingsOf(type)); });
  }
  ItemSpaceRegister* space = nullptr;
};

TEST_F(RegisterTest, AnItemWithSeveralCollidersCountsOnceUntilTheLastOneLeaves) {
  TraceItem* peach = MakeItem("Peach", Item::Type::PEACH);
  GameObject* obj = peach->gameObject();
  // Two enters from the same object stand for two colliders of one item. They raise the entry's
  // collider count to 2 but do not add a second entry.
  space->OnColliderEnter(obj);
  space->OnColliderEnter(obj);
  space->OnColliderEnter(MakeItem("Egg", Item::Type::EGG)->gameObject());
  EXPECT_EQ(space->GetItemTypeCount(Item::Type::PEACH), 1);
  EXPECT_EQ(space->GetItemTypeCount(Item::Type::EGG), 1);
  EXPECT_EQ(space->GetItemTypeCount(Item::Type::DONUT), 0);
  ASSERT_EQ(space->itemEntries.size(), 2u);
  EXPECT_EQ(space->itemEntries[0].entries, 2);
  // The first exit only lowers the collider count from 2 to 1, so the peach still counts as
  // inside. The second brings it to 0 and removes the entry.
  space->OnColliderExit(obj);
  EXPECT_EQ(space->GetItemTypeCount(Item::Type::PEACH), 1);
  space->OnColliderExit(obj);
  EXPECT_EQ(space->GetItemTypeCount(Item::Type::PEACH), 0);
  EXPECT_EQ(space->itemEntries.size(), 1u);
  space->OnColliderExit(obj);  // not inside any more: nothing
  EXPECT_EQ(space->itemEntries.size(), 1u);
}

TEST_F(RegisterTest, DestroyedItemsAreNotCountedAndAreDroppedByTheNextEntry) {
  TraceItem* a = MakeItem("A", Item::Type::PEACH);
  TraceItem* b = MakeItem("B", Item::Type::PEACH);
  space->OnColliderEnter(a->gameObject());
  space->OnColliderEnter(b->gameObject());
  // The entry of A stays in the list with a dead reference. Counting by type skips it, so only B
  // is counted.
  engine::Destroy(a->gameObject());
  EXPECT_EQ(space->GetItemTypeCount(Item::Type::PEACH), 1);
  EXPECT_EQ(space->itemEntries.size(), 2u);  // lingers until an entry walks past it
  // The walk runs from the end of the list, so it meets B at index 1 before the dead entry at
  // index 0. B's collider count rises to 2 and nothing is dropped.
  space->OnColliderEnter(b->gameObject());  // B is found first: the walk stops before A
  EXPECT_EQ(space->itemEntries.size(), 2u);
  TraceItem* c = MakeItem("C", Item::Type::EGG);
  // C matches no entry, so the walk goes down to index 0 and drops A there. C is then added behind
  // B, which leaves B, C.
  space->OnColliderEnter(c->gameObject());  // a new item walks the whole list
  ASSERT_EQ(space->itemEntries.size(), 2u);
  EXPECT_EQ(space->itemEntries[0].item.Get(), b);
  EXPECT_EQ(space->itemEntries[0].entries, 2);
  EXPECT_EQ(space->itemEntries[1].item.Get(), c);
}

TEST_F(RegisterTest, PhysicsTriggerCountsAFallingItemWithTwoCollidersOnce) {
  // The stall's volume is a trigger box; the peach falls through it with two colliders.
  auto* volume = space->gameObject()->AddComponent<engine::BoxCollider>();
  // Being a trigger, the box reports what enters without holding it up, so the peach can fall
  // through.
  volume->SetIsTrigger(true);
  volume->SetSize(engine::Vector3(2, 1, 2));
  TraceItem* peach = MakeItem("Peach", Item::Type::PEACH);
  peach->transform()->SetPosition(engine::Vector3(0, 2, 0));
  peach->gameObject()->AddComponent<engine::SphereCollider>()->SetRadius(0.1f);
  peach->gameObject()->AddComponent<engine::BoxCollider>()->SetSize(engine::Vector3(0.1f, 0.1f, 0.1f));
  peach->gameObject()->AddComponent<engine::Rigidbody>();
  int maxInside = 0;
  // 120 frames of 0.02 s give 2.4 s of fall from a height of 2, enough to pass through the one
  // unit high volume and leave it below.
  for (int i = 0; i < 120; ++i) {
    world->StepFrame(0.02f);
    // The peach is inside for only part of the fall, so the highest count is kept. If its two
    // colliders were counted apart, it would reach 2.
    maxInside = std::max(maxInside, space->GetItemTypeCount(Item::Type::PEACH));
  }
  EXPECT_EQ(maxInside, 1);
  EXPECT_EQ(space->GetItemTypeCount(Item::Type::PEACH), 0);  // it fell out below
  EXPECT_TRUE(space->itemEntries.empty());
}

TEST_F(RegisterTest, AColliderWithoutItsOwnItemIsNotRegistered) {
  TraceItem* item = MakeItem("Pot", Item::Type::POT);
  GameObject* child = GameObject::Create("Handle", item->transform());
  space->OnColliderEnter(child);  // the item sits on the parent, not on the collider's object
  space->OnColliderEnter(nullptr);
  EXPECT_TRUE(space->itemEntries.empty());
}

// [SECTION] Mechanism relays and item logic

class FixtureLogicTest : public CoreTest {};

// Keeps the relays in the order of their calls and ignores the collider, so the test may pass
// nullptr for it.
class RelayMechanism : public TraceMechanism {
public:
  std::vector<MechanismCollisionCallback*> entered, left;
  void OnMechanismTriggerEnter(MechanismCollisionCallback* relay, engine::Collider*) override { entered.push_back(relay); }
  void OnMechanismTriggerExit(MechanismCollisionCallback* relay, engine::Collider*) override { left.push_back(relay); }
};

TEST_F(FixtureLogicTest, RelaysReportToTheirMechanismWhichTellsThemApart) {
  MakeDirector();
  // The sink stays out of the tick registry, because relay calls reach it directly and need no
  // frame.
  auto* sink = Spawn<RelayMechanism>("Sink", [](RelayMechanism& m) { m.registerAtAwake = false; });
  // The parent is set in the fill, so the relay has its mechanism before it awakes.
  auto* a = Spawn<MechanismCollisionCallback>("Basin", [&](MechanismCollisionCallback& r) { r.parent = sink; });
  auto* b = Spawn<MechanismCollisionCallback>("Tap", [&](MechanismCollisionCallback& r) { r.parent = sink; });
  a->OnTriggerEnter(nullptr);
  b->OnTriggerEnter(nullptr);
  b->OnTriggerExit(nullptr);
  // The mechanism gets the reporting relay as an argument, which is how it tells the basin from
  // the tap. The vectors check both the sender and the order.
  EXPECT_EQ(sink->entered, (std::vector<MechanismCollisionCallback*>{a, b}));
  EXPECT_EQ(sink->left, (std::vector<MechanismCollisionCallback*>{b}));

  engine::LogCapture log;
  auto* orphan = Spawn<MechanismCollisionCallback>("Orphan");
  orphan->OnTriggerEnter(nullptr);  // content error: logged, ignored
  EXPECT_TRUE(log.Contains("[Mechanism] Trigger relay Orphan has no parent mechanism"));
}

TEST_F(FixtureLogicTest, ItemLogicJoinsAtTheEndAndLeavesFiveSecondsAfterDisabling) {
  MakeDirector();
  TraceItem* first = Spawn<TraceItem>("First", [](TraceItem& i) { i.SetSettings(SettingsOf(Item::Type::DONUT, true)); });
  TraceItem* item  = Spawn<TraceItem>("Cup", [](TraceItem& i) { i.SetSettings(SettingsOf(Item::Type::WATER_GLASS)); });
  EXPECT_EQ(GameDirector::items().Count(), 1);  // only the permanently enabled one
  item->EnableItemLogic();
  // Enabling an item that is already registered must not add it again, or it would be ticked twice
  // in each pass.
  item->EnableItemLogic();
  ASSERT_EQ(GameDirector::items().Count(), 2);
  EXPECT_EQ(GameDirector::items().objects[1].Get(), item);
  EXPECT_EQ(item->enableMode(), Item::EnableMode::PERSIST);

  // Disabling does not remove the item; it starts a five-second cool-down during which the item
  // stays registered.
  item->DisableItemLogic();
  first->DisableItemLogic();  // permanently enabled: nothing
  world->RunFor(4.9f);
  EXPECT_EQ(GameDirector::items().Count(), 2);
  // 4.9 + 0.2 = 5.1 s have now passed since the disabling, so the cool-down is over. The item has
  // left and was told so once.
  world->RunFor(0.2f);
  EXPECT_EQ(GameDirector::items().Count(), 1);
  EXPECT_EQ(item->unregisterCount, 1);
  EXPECT_EQ(item->enableMode(), Item::EnableMode::NONE);

  item->EnableItemLogic();
  item->DisableItemLogic();
  world->RunFor(3);
  item->EnableItemLogic();  // cancels the cool-down
  // This is 6 s after the second disabling, more than the cool-down. The item is still registered
  // because enabling it after 3 s stopped the countdown, and the unregister count stays at 1.
  world->RunFor(3);
  EXPECT_EQ(GameDirector::items().Count(), 2);
  EXPECT_EQ(item->unregisterCount, 1);
}

TEST_F(FixtureLogicTest, AnItemWithoutSettingsLogsAndStaysPassive) {
  // The capture must exist before the spawn, because the error is logged while the object is being
  // activated.
  engine::LogCapture log;
  Spawn<TraceItem>("Bare");
  EXPECT_TRUE(log.HasLine("ERROR! Item has no settings! Bare"));
  EXPECT_EQ(GameDirector::items().Count(), 0);
}

}  // namespace
}  // namespace quom::test
