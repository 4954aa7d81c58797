// The player's pointer: short and long points, selection, fixture and wait-at commands, the
// VR gesture detectors and what a fired gesture reaches.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "PlayerTestKit.h"
#include "core/director/CharacterSelectionTarget.h"
#include "core/director/Mechanism.h"
#include "core/foundations/Instance.h"
#include "core/items/Item.h"
#include "behaviours/navigation/LocomotionBehaviors.h"
#include "behaviours/tasks/AutonomyMoveTo.h"
#include "behaviours/tasks/Autonomy.h"
#include "companion/Companion.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/render/Material.h"
#include "engine/render/image/Texture2D.h"
#include "player/ObjectFingerPointer.h"

using namespace quom;
using namespace quom::test;
using engine::Quaternion;
using engine::Vector3;
using Gesture = ObjectFingerPointer::Gesture;

namespace {

// A fixture that says yes or no to each command and may take the companion out of the selection.
class TestFixture : public Mechanism {
public:
  // The answer given to the pointer for a command; a test flips it between cases to get the yes
  // and the no path from one fixture.
  bool accept = true;
  // When set, a companion whose command is accepted is erased from this pointer's selection inside
  // the call, while the pointer is still handing the command round. This checks that a shrinking
  // list makes it skip nobody.
  ObjectFingerPointer* leaveSelectionOf = nullptr;
  std::vector<Companion*> asked;
  bool AttemptCommandUse(Companion* c, Player*) override {
    asked.push_back(c);
    if (accept && leaveSelectionOf) std::erase(leaveSelectionOf->selectedCompanions, engine::Ref<Companion>(c));
    return accept;
  }
  void EndUse(Character*) override {}
};

// Rig for the pointer tests: a floor, a pointer wired to the player and both hands, and a head
// that aims the ray. Input goes in through the grip states, time moves only through Frames, and
// results are read from the pointer's own fields and from the log.
struct FingerPointerTest : PlayerRigTest {
  static constexpr float kFrame = 1.0f / 60;
  void SetUp() override {
    PlayerRigTest::SetUp();
    // The box is 1 thick and centred at -0.5, so its top face lies at y = 0 and floor points can
    // be written with a height of zero.
    floor = Solid("Floor", Vector3(0, -0.5f, 0), Vector3(40, 1, 40), Instance::wallsStatic);
    pointer = Spawn<ObjectFingerPointer>("Pointer", [&](ObjectFingerPointer& p) {
      p.m_player = player;
      p.gestureDisplay = engine::GameObject::Create("Icon");
    });
    pointer->gestureDisplayMat = engine::Material::Create("Unlit");
    // Each gesture gets a texture object of its own. The tests tell which gesture fired by
    // comparing these pointers, so sharing one texture would make the gestures look alike.
    for (auto& t : pointer->gestureTextures) t = std::make_shared<engine::Texture2D>(2, 2);
    // Entry 0 takes the right hand and entry 1 the left. The targets made below hang under the
    // head, so their local poses are poses in head space.
    pointer->gestureHands[0].playerHandState = right;
    pointer->gestureHands[1].playerHandState = left;
    for (auto& g : pointer->gestureHands) g.gestureTarget = engine::GameObject::Create("Target", head)->transform();
    // Gestures that start at the player, such as those of hand animations, find the pointer
    // through this field.
    player->m_objectFingerPointer = pointer;
    head->SetPositionAndRotation(Vector3(0, 1.5f, 0), Quaternion::identity());
  }
  engine::GameObject* Solid(const std::string& name, const Vector3& at, const Vector3& size, int layer) {
    engine::GameObject* go = engine::GameObject::Create(name);
    go->SetLayer(layer);
    go->transform()->SetPosition(at);
    go->AddComponent<engine::BoxCollider>()->SetSize(size);
    return go;
  }
  // A companion with a body collider at the point, in front of the head.
  Companion* AddCompanion(const std::string& name, const Vector3& at, int happiness = 1) {
    // Mood and position are set in the spawn callback. Happiness decides whether she obeys the
    // wait-at command: 1 obeys and -1 refuses.
    Companion* c = Spawn<Companion>(name, [&](Companion& comp) {
      comp.transform()->SetPosition(at);
      comp.happiness = happiness;
    });
    // The box is 1.6 high and centred on the point, so at y = 0.8 it stands on the floor and
    // reaches up to 1.6. The ray hits this body, which is tied to the companion only by being her
    // child.
    engine::GameObject* body = Solid(std::string(name).append(" body"), at, Vector3(0.4f, 1.6f, 0.4f), Instance::bodyPartItemsLayer);
    body->transform()->SetParent(c->transform(), true);
    c->m_characterSelectionTarget = engine::GameObject::Create(std::string(name).append(" ring"), c->transform())->AddComponent<CharacterSelectionTarget>();
    return c;
  }
  // Turns the head from where it stands, so the target is a world point and not a direction. It
  // must not lie exactly above or below the head, where the rotation has no defined roll.
  void Look(const Vector3& at) { head->SetRotation(Quaternion::LookRotation(at - head->position())); }
  void Frames(float seconds) {
    // Whole frames run until the time is reached, so durations round up: 0.1 s is 6 frames, while
    // 0.32 s is 20 frames or about 0.333 s. The 1e-4 margin keeps float rounding from adding one
    // more frame, which could carry a press over a limit.
    const float end = engine::Time::time() + seconds;
    while (engine::Time::time() < end - 1e-4f) world->StepFrame(kFrame);
  }
  // A grip press of the hand held for seconds of frames, then released.
  void Press(PlayerHandState* hand, float seconds) {
    // No frame runs after the release, so whatever a test reads straight after Press was set by
    // the release itself or earlier.
    hand->gripState.UpdateState(true);
    Frames(seconds);
    hand->gripState.UpdateState(false);
  }
  // Copies the list in order and filters nothing, so a stale entry would show up as an extra
  // element in a comparison.
  std::vector<Companion*> Selection() const {
    std::vector<Companion*> out;
    for (const auto& c : pointer->selectedCompanions) out.push_back(c.Get());
    return out;
  }

  engine::GameObject*  floor   = nullptr;
  ObjectFingerPointer* pointer = nullptr;
};

TEST_F(FingerPointerTest, AShortPointTogglesTheSelectionAfterAPauseAndOnlySelectingRingsAndSounds) {
  Companion* her = AddCompanion("Her", Vector3(0, 0.8f, 3));
  Look(Vector3(0, 0.8f, 3));
  engine::LogCapture log;
  Press(right, 0.1f);
  EXPECT_TRUE(pointer->pointedShort);
  // This is 0.35 s after the press but only 0.25 s after the release, so the empty selection also
  // shows that the pause is counted from the release.
  Frames(0.25f);
  EXPECT_TRUE(Selection().empty()) << "nothing happens before 0.3 s";
  Frames(0.1f);
  EXPECT_EQ(Selection(), std::vector<Companion*>{her});
  EXPECT_TRUE(her->characterSelectionTarget()->visible());
  EXPECT_FALSE(pointer->pointedShort);
  EXPECT_EQ(pointer->pointedCompanion.Get(), nullptr) << "the point acted on is used up";

  Press(right, 0.1f);
  Frames(0.4f);
  EXPECT_TRUE(Selection().empty()) << "a second short point unselects";
  EXPECT_TRUE(her->characterSelectionTarget()->animating()) << "the ring shrinks out";
}

TEST_F(FingerPointerTest, APointHeldAtTheLimitOrLongerChangesNothing) {
  // Each control type has its own limit, and the cases sit on both sides of it: the keyboard
  // selects at 0.2 s and not at 0.32 s, VR selects at 0.8 s and not at 1.02 s.
  struct Case { Player::ControlType mode; float held; bool selects; };
  for (const Case& c : {Case{Player::ControlType::KEYBOARD, 0.2f, true}, Case{Player::ControlType::KEYBOARD, 0.32f, false},
                        Case{Player::ControlType::VR, 0.8f, true}, Case{Player::ControlType::VR, 1.02f, false}}) {
    Companion* her = AddCompanion("Her", Vector3(0, 0.8f, 3));
    player->m_controls = c.mode;
    // In VR the ray runs along the hand's pointer.
    engine::Transform* ray = engine::GameObject::Create("Ray", head)->transform();
    // The ray object is a child of the head, so the same Look call aims the pointer in both
    // control types.
    right->m_directionPointer = ray;
    Look(Vector3(0, 0.8f, 3));
    Press(right, c.held);
    Frames(0.4f);
    EXPECT_EQ(pointer->IsSelected(her), c.selects) << engine::EnumName(c.mode) << " " << c.held;
    // Selection and companion are both removed, and a frame is run, so that the next case starts
    // with nobody selected and its ray meets only the new body.
    pointer->ClearSelection();
    engine::Destroy(her->gameObject());
    Frames(kFrame);
  }
}

TEST_F(FingerPointerTest, AMissedRayActsOnTheLastHitThatWasNotUsedYet) {
  Companion* her = AddCompanion("Her", Vector3(0, 0.8f, 3));
  Look(Vector3(0, 0.8f, 3));
  // Held too long to select, but the ray still hits her, and that leaves her as the remembered
  // point which the later miss falls back on.
  right->gripState.UpdateState(true);
  Frames(0.4f);  // long: nothing
  right->gripState.UpdateState(false);
  // The small z keeps the view direction off the exact vertical, where a look rotation is
  // undefined.
  Look(Vector3(0, 10, 0.1f));  // the sky
  Press(right, 0.1f);
  Frames(0.4f);
  EXPECT_EQ(Selection(), std::vector<Companion*>{her});
  // A second use of the remembered point would toggle her off again, so her staying selected shows
  // that the first use cleared it.
  Press(right, 0.1f);
  Frames(0.4f);
  EXPECT_EQ(Selection(), std::vector<Companion*>{her}) << "the used point is not reused";
}

TEST_F(FingerPointerTest, APressThatGrabsSelectsNothing) {
  Companion* her = AddCompanion("Her", Vector3(0, 0.8f, 3));
  Look(Vector3(0, 0.8f, 3));
  // The hold type changes before any frame runs, so the hand already holds something when the grip
  // is released. Without it this same 0.1 s press would select her.
  right->gripState.UpdateState(true);
  right->holdType = HoldType::OBJECT;  // what the post-animation grab of the same press leaves
  Frames(0.1f);
  right->gripState.UpdateState(false);
  Frames(0.4f);
  EXPECT_FALSE(pointer->IsSelected(her));
  EXPECT_FALSE(pointer->pointedShort);
}

TEST_F(FingerPointerTest, AShortPointAtAFixtureCommandsEverySelectedCompanionAndHighlightsOnAYes) {
  TestFixture* bench = Spawn<TestFixture>("Bench");
  // The ray meets this box, not the fixture itself; the box belongs to the bench as its child, so
  // the pointer has to find the mechanism from the collider it hit.
  Solid("Bench top", Vector3(2, 0.5f, 3), Vector3(1, 1, 1), Instance::wallsStatic)->transform()->SetParent(bench->transform(), true);
  struct Case { int selected; bool accept; bool highlighted; };
  // With nobody selected there is nobody to ask and no highlight, even though the fixture would
  // say yes. The icon is expected in all three cases.
  for (const Case& c : {Case{0, true, false}, Case{2, true, true}, Case{2, false, false}}) {
    bench->asked.clear();
    bench->accept = c.accept;
    bench->leaveSelectionOf = pointer;  // the first to accept leaves the selection
    std::vector<Companion*> team;
    for (int i = 0; i < c.selected; ++i) {
      // The companions stand at x = -2 and -3, away from the line between the head and the bench
      // at x = 2, so their bodies do not catch the ray.
      team.push_back(AddCompanion(std::string("C").append(std::to_string(i)), Vector3(-2 - i, 0.8f, 3)));
      pointer->selectedCompanions.emplace_back(team.back());
    }
    engine::LogCapture log;
    Look(Vector3(2, 0.5f, 3));
    Press(right, 0.1f);
    Frames(0.35f);
    EXPECT_EQ(bench->asked, team) << c.selected << " " << c.accept;
    // The bench has no highlight object, so the director's complaint about that stands in for the
    // highlight. Two companions accepting still give one line, not two.
    EXPECT_EQ(log.Count("[GameDirector] No highlight object"), c.highlighted ? 1u : 0u) << "highlighted " << c.selected << " " << c.accept;
    EXPECT_TRUE(pointer->gestureDisplay->activeSelf()) << "the MECHANISM icon plays";
    for (Companion* t : team) engine::Destroy(t->gameObject());
    pointer->selectedCompanions.clear();
    Frames(1.2f);
  }
}

TEST_F(FingerPointerTest, TheWaitAtCommandSendsTheSelectionUntilTheFirstUnhappyOneRefuses) {
  struct Case { std::vector<int> moods; size_t sent; bool waitIcon; };
  // In the second case the companion in the middle refuses, which ends the round: the first is
  // sent, and the third is never asked although she is happy.
  for (const Case& c : {Case{{1, 1}, 2, true}, Case{{1, -1, 1}, 1, false}}) {
    std::vector<Companion*> team;
    for (size_t i = 0; i < c.moods.size(); ++i) {
      // On the floor, so the mesh finds her a way.
      team.push_back(AddCompanion(std::string("C").append(std::to_string(i)), Vector3(-3 - float(i), 0, 2), c.moods[i]));
      pointer->selectedCompanions.emplace_back(team.back());
    }
    engine::LogCapture log;
    Look(Vector3(1, 0, 4));
    Press(right, 0.1f);
    // The gap must stay below the 0.3 s pause, so that the second press arrives while the short
    // point is still waiting to act.
    Frames(0.1f);
    // The grip is set by hand instead of through Press because the command is given while the
    // button is still down; the checks below run before the release.
    right->gripState.UpdateState(true);
    Frames(1.1f);
    for (size_t i = 0; i < team.size(); ++i) {
      const auto& queue = team[i]->autonomy()->queue();
      // An empty queue and a front task of another type both give null, so one comparison covers
      // sent and not sent.
      auto* task = queue.empty() ? nullptr : dynamic_cast<AutonomyMoveTo*>(queue.front().get());
      EXPECT_EQ(task != nullptr, i < c.sent) << i;
      if (task) {
        EXPECT_EQ(task->name, "wait at command");
        // The stopping distance grows with the number selected, not the number sent: 0.4 for two,
        // and 0.6 for three even when only the first one goes.
        EXPECT_FLOAT_EQ(task->distance, 0.2f * float(c.moods.size()));
        EXPECT_EQ(task->preferredBodyState, BodyState::STAND);
        TaskTarget target(*team[i]);
        // The task stores its goal in readable form, so it is read back into a target to compare
        // it with the floor point that was looked at.
        target.Read(task->readTargetLocation);
        ASSERT_TRUE(target.lastReadPos);
        EXPECT_LT((*target.lastReadPos - Vector3(1, 0, 4)).magnitude(), 0.05f);
      }
    }
    EXPECT_EQ(log.Count(" refuses"), c.sent < team.size() ? 1u : 0u);
    // The icon plays only when nobody refused; one refusal is enough to keep it from running.
    EXPECT_EQ(pointer->gestureDisplayRoutine.Running(), c.waitIcon);
    right->gripState.UpdateState(false);
    EXPECT_FALSE(pointer->pointedShort);
    // Gives the queued task time to start and the walking job time to find its path.
    Frames(0.5f);
    if (c.sent == team.size()) {
      // Her walking job has the way there (this bodiless companion cannot walk it).
      const LocomotionBehaviors* walk = team[0]->locomotion();
      ASSERT_TRUE(walk && walk->path().has_value());
      // The path may end short of the point by the stopping distance: for two companions that is
      // 0.4, plus 0.05 of tolerance.
      EXPECT_LT(Vector3::Distance(walk->path()->back(), Vector3(1, 0, 4)), 0.2f * float(team.size()) + 0.05f);
    }
    for (Companion* t : team) engine::Destroy(t->gameObject());
    pointer->selectedCompanions.clear();
    Frames(kFrame);
  }
}

TEST_F(FingerPointerTest, ReleasingTheSecondPressEarlyOrPointingOffTheFloorCommandsNobody) {
  Companion* her = AddCompanion("Her", Vector3(-3, 0.8f, 2));
  pointer->selectedCompanions.emplace_back(her);
  struct Case { Vector3 at; float held; };
  Solid("Wall", Vector3(0, 1.5f, 6), Vector3(4, 3, 0.2f), Instance::wallsStatic);
  // The first case points at the floor but lets go at 0.5 s, too early. The second holds for 1.2
  // s, long enough for the command, but looks level at a wall, so only the surface can be what
  // stops it.
  for (const Case& c : {Case{Vector3(1, 0, 4), 0.5f}, Case{Vector3(0, 1.5f, 6), 1.2f}}) {
    engine::LogCapture log;
    Look(c.at);
    Press(right, 0.1f);
    Frames(0.1f);
    Press(right, c.held);
    EXPECT_EQ(log.Count("autonomy.SetAutonomy"), 0u);
    EXPECT_FALSE(pointer->gestureDisplay->activeSelf()) << "the icon is hidden";
    EXPECT_FALSE(pointer->pointedShort);
    // Longer than the 0.3 s pause, so a short point that was still pending would have acted before
    // the next case or the final check.
    Frames(0.5f);
  }
  EXPECT_TRUE(pointer->IsSelected(her)) << "the pending short point never acted";
}

TEST_F(FingerPointerTest, AGoneSelectedCompanionIsSkipped) {
  Companion* a = AddCompanion("A", Vector3(-3, 0.8f, 2));
  Companion* b = AddCompanion("B", Vector3(-4, 0.8f, 2));
  pointer->selectedCompanions = {engine::Ref<Companion>(a), engine::Ref<Companion>(b)};
  // No frame runs between this and the gesture, so the pointer itself has to cope with an entry
  // whose companion has just been destroyed.
  engine::Destroy(a->gameObject());
  engine::LogCapture log;
  pointer->FireGesture(pointer->rightGestureHand(), Gesture::HELLO);
  EXPECT_EQ(log.Count(": no behaviour takes the HELLO gesture of nothing"), 1u)
      << "the hand has no item of its own; only the companion still there is asked";
  // Selection filters nothing, so a single element means the entry of the gone companion has left
  // the list too.
  EXPECT_EQ(Selection(), std::vector<Companion*>{b});
}

// [SECTION] Gestures

TEST_F(FingerPointerTest, PresentingOffersTheHeldItemFromTheLastSelectedAndAnEmptyHandOnlyAdvancesTheTutorial) {
  Companion* a = AddCompanion("A", Vector3(-3, 0.8f, 2));
  Companion* b = AddCompanion("B", Vector3(-4, 0.8f, 2));
  pointer->selectedCompanions = {engine::Ref<Companion>(a), engine::Ref<Companion>(b)};
  std::vector<std::string> offers;
  // The loop variable is captured by value because it ends with each turn, while the callbacks run
  // later. The offers list and both companions outlive the calls and can be captured by reference.
  for (Companion* c : {a, b})
    c->onBegItemCallstack().AddCallback([&, c](Item*) {
      offers.push_back(c == a ? "A" : "B");  // her creation gave her object her session name
      return true;
    });
  engine::LogCapture log;
  pointer->FireGesture(pointer->rightGestureHand(), Gesture::PRESENT_START);
  EXPECT_TRUE(offers.empty());
  EXPECT_EQ(log.Count("Presenting"), 0u);

  Item* donut = Spawn<Item>("Donut");
  // The hand needs both the item and the matching hold type to count as holding the donut; above,
  // with neither, the same gesture made no offer.
  right->heldItem = donut;
  right->holdType = HoldType::OBJECT;
  pointer->FireGesture(pointer->rightGestureHand(), Gesture::PRESENT_START);
  // The selection is walked from its end, so B comes before A. B's callback returning true does
  // not stop the walk, and A still gets her offer.
  EXPECT_EQ(offers, (std::vector<std::string>{"B", "A"}));
  EXPECT_TRUE(log.HasLine("DEV,ObjectFingerPointer::FireGesture: Presenting Donut to companion " + b->gameObject()->name()));
  EXPECT_TRUE(log.HasLine("DEV,ObjectFingerPointer::FireGesture: Presenting Donut to companion " + a->gameObject()->name()));
  offers.clear();
  pointer->FireGesture(pointer->rightGestureHand(), Gesture::PRESENT_END);
  EXPECT_TRUE(offers.empty());
}

TEST_F(FingerPointerTest, AHandAnimationsGestureReachesThePointersHandOfThatSide) {
  engine::LogCapture log;
  // The false picks the left hand, which the icon's new parent confirms below.
  player->FireAnimationGesture(int32_t(Gesture::HELLO), false);
  EXPECT_TRUE(log.HasLine("DEV,ObjectFingerPointer::FireGesture: Gesture HELLO"));
  EXPECT_EQ(pointer->gestureDisplay->transform()->parent(), pointer->leftGestureHand().gestureTarget.Get());
  EXPECT_EQ(pointer->gestureDisplayMat->mainTexture(), pointer->gestureTextures[size_t(Gesture::HELLO)]);
  // A number that is no usable gesture has to end in a log line before it is used to pick a
  // texture.
  player->FireAnimationGesture(99, false);
  EXPECT_TRUE(log.Contains("[Player] gesture 99 of the left hand: no pointer to fire it"));
}

// Feeds the VR detectors one hand pose per frame and reads back which gesture fired. Control type
// VR is set after the base rig is built, since the player only exists from then on.
struct GestureDetectorTest : FingerPointerTest {
  static constexpr int kNone = -1;
  void SetUp() override {
    FingerPointerTest::SetUp();
    player->m_controls = Player::ControlType::VR;
  }
  engine::Transform* target() { return pointer->rightGestureHand().gestureTarget.Get(); }
  // One frame (0.1 s unless given) with the right target at the pose (head space); the
  // director's post-animation pass runs the detection. The gesture whose icon started, or kNone.
  int Frame(const Vector3& local, const Quaternion& rotation, float seconds = 0.1f) {
    // Cleared first, so a texture found after the step was set in this very frame, even when the
    // same gesture fires twice running. The index of the texture is the value of the gesture.
    pointer->gestureDisplayMat->SetMainTexture(std::shared_ptr<engine::Texture2D>());
    target()->SetLocalPositionAndRotation(local, rotation);
    world->StepFrame(seconds);
    const auto shown = pointer->gestureDisplayMat->mainTexture();
    for (size_t i = 0; i < pointer->gestureTextures.size(); ++i)
      if (shown && shown == pointer->gestureTextures[i]) return int(i);
    return kNone;
  }
  static size_t Count(const std::vector<int>& fired, Gesture g) { return size_t(std::count(fired.begin(), fired.end(), int(g))); }
  // Upright hand tilted so that its up axis has this x in head space.
  static Quaternion Upright(float upX) { return Quaternion::AngleAxis(-std::asin(upX) * 57.29578f, Vector3::forward()); }
  // The hand's forward pointing back at the player, pitched so that it has this y.
  static Quaternion Beckon(float forwardY) {
    return Quaternion::AngleAxis(180, Vector3::up()) * Quaternion::AngleAxis(-std::asin(forwardY) * 57.29578f, Vector3::right());
  }
};

TEST_F(GestureDetectorTest, FourCountedTiltsOfTheUprightHandWaveAndSlowOrSmallOnesDoNot) {
  // Sweeps between -a and a, each over this many frames of 0.1 s.
  struct Case { float amplitude; int framesPerSweep; size_t hellos; };
  // Sweeps of 0.1 s and 0.5 s count as a wave, sweeps of 1 s are too slow, and tilts of only 0.1
  // are too small however quick they are.
  for (const Case& c : {Case{0.6f, 1, 1}, Case{0.6f, 5, 1}, Case{0.6f, 10, 0}, Case{0.1f, 1, 0}}) {
    pointer->rightGestureHand().ResetAll();
    std::vector<int> fired;
    float x = -c.amplitude, dir = 1;
    for (int sweep = 0; sweep < 5; ++sweep) {
      for (int f = 0; f < c.framesPerSweep; ++f) {
        // The step comes before the frame, so the starting pose is never shown. With one frame per
        // sweep the hand is seen at 0.6, -0.6, 0.6, -0.6, 0.6, which makes four tilts from five
        // sweeps.
        x += dir * 2 * c.amplitude / float(c.framesPerSweep);
        fired.push_back(Frame(Vector3(0.2f, 0, 0.4f), Upright(x)));
      }
      dir = -dir;
    }
    EXPECT_EQ(Count(fired, Gesture::HELLO), c.hellos) << c.amplitude << " over " << c.framesPerSweep;
    // Turned by 90 degrees about right, the hand's up axis points forward, so it is no longer
    // upright. These 0.8 s separate the wave of one case from the next.
    for (int i = 0; i < 8; ++i) Frame(Vector3(0.2f, 0, 0.4f), Quaternion::AngleAxis(90, Vector3::right()));  // hand down
  }
}

TEST_F(GestureDetectorTest, AWaveStillCountsWhenFramesWithoutAPhysicsStepShowTheHandUnmoved) {
  // Raised and held, then five sweeps of five frames; after each frame comes a short one in
  // which the physics did not step, so the hand is where it was.
  const Vector3 at(0.2f, 0, 0.4f);
  for (int i = 0; i < 3; ++i) Frame(at, Upright(-0.6f));
  std::vector<int> fired;
  float x = -0.6f, dir = 1;
  for (int sweep = 0; sweep < 5; ++sweep) {
    for (int f = 0; f < 5; ++f) {
      // Five steps of 0.24 cover the 1.2 from -0.6 to 0.6, the same sweep as the 0.5 s case of the
      // previous test.
      x += dir * 0.24f;
      fired.push_back(Frame(at, Upright(x)));
      // The pose is repeated exactly, so the movement in this frame is zero. Were that taken for a
      // stop or a turn, each sweep would break into pieces and the wave would be lost or
      // miscounted.
      fired.push_back(Frame(at, Upright(x), 0.0001f));
    }
    dir = -dir;
  }
  EXPECT_EQ(Count(fired, Gesture::HELLO), 1u);
}

TEST_F(GestureDetectorTest, ThreeSwingsOfABeckoningHandFireFollowOnTheNextFrameAndAGripPressResetsTheCount) {
  Companion* her = AddCompanion("Her", Vector3(-3, 0.8f, 2));
  pointer->selectedCompanions.emplace_back(her);
  engine::LogCapture log;
  std::vector<int> fired;
  // Each pose held for two frames (0.2 s).
  const std::vector<float> swings{0.0f, 0.3f, -0.3f, 0.3f, -0.3f};
  for (float y : swings)
    for (int f = 0; f < 2; ++f) fired.push_back(Frame(Vector3(0, 0, 0.3f), Beckon(y)));
  EXPECT_EQ(Count(fired, Gesture::FOLLOW), 1u);
  EXPECT_EQ(fired.back(), int(Gesture::FOLLOW)) << "the frame after the third swing";
  EXPECT_EQ(log.Count(": no behaviour takes the FOLLOW gesture of nothing"), 1u)
      << "the rig's hand has no item of its own";
  EXPECT_GT(pointer->rightGestureHand().present_waitForReset, 0.5f) << "a beckon holds off the present";

  // The same swings with a grip press before the last one start over.
  fired.clear();
  for (size_t i = 0; i < swings.size(); ++i) {
    // The press falls after two full swings, so the last one counts as the first of a new series
    // and is not enough to fire.
    if (i == 4) {
      right->gripState.UpdateState(true);
      // Called directly so that the check sees the press while it is fresh, before the next frame
      // is stepped.
      player->CheckForGestures(right, 0);  // in the frame of the press
    }
    for (int f = 0; f < 2; ++f) fired.push_back(Frame(Vector3(0, 0, 0.3f), Beckon(swings[i])));
  }
  right->gripState.UpdateState(false);
  EXPECT_EQ(Count(fired, Gesture::FOLLOW), 0u);
}

TEST_F(GestureDetectorTest, APalmHeldUpInFrontStartsAPresentOnceAndLoweringItEndsIt) {
  // The hand's forward axis points straight up and its up axis points away from the player; this
  // is the pose the detector takes for an offering palm.
  const Quaternion palmUp = Quaternion::LookRotation(Vector3::up(), Vector3::forward());
  const Vector3 front(0, 0, 0.3f);
  EXPECT_EQ(Frame(front, Quaternion::identity()), kNone);
  std::vector<int> fired;
  for (int i = 0; i < 10; ++i) fired.push_back(Frame(front, palmUp));
  EXPECT_EQ(Count(fired, Gesture::PRESENT_START), 1u);
  // A missing gesture would give index 10 and still pass the check below; the count above rules
  // that out. Index 4 is the fifth frame, 0.5 s after the palm went up.
  const auto start = std::find(fired.begin(), fired.end(), int(Gesture::PRESENT_START)) - fired.begin();
  EXPECT_GE(start, 4) << "held for more than 0.5 s";
  fired.clear();
  for (int i = 0; i < 6; ++i) fired.push_back(Frame(front, Quaternion::identity()));
  EXPECT_EQ(Count(fired, Gesture::PRESENT_END), 1u);
  const auto end = std::find(fired.begin(), fired.end(), int(Gesture::PRESENT_END)) - fired.begin();
  // Frames of 0.1 s add up to 0.3 s only roughly in floats, so the end may come in the third frame
  // or in the fourth.
  EXPECT_TRUE(end == 2 || end == 3) << "0.3 s after lowering: " << end;
  // Off to the side the palm presents nothing.
  fired.clear();
  // Same palm and same duration as the start above; only x differs, 0.5 instead of 0.
  for (int i = 0; i < 10; ++i) fired.push_back(Frame(Vector3(0.5f, 0, 0.3f), palmUp));
  EXPECT_EQ(Count(fired, Gesture::PRESENT_START), 0u);
}

}  // namespace
