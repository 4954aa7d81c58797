// The active behaviour table: its slots, SetTask's steps with the poll-result listener and
// nested switches, gesture routing, permissions and the hooks that reach the current behaviour.
#include "behaviours/BehavioursTestKit.h"

#include "behaviours/behaviours/BegBehavior.h"
#include "behaviours/behaviours/IdleBehavior.h"
#include "behaviours/standins/UnbuiltBehaviors.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Physics.h"

namespace quom::test {
namespace {

using B = ActiveBehaviors::Behavior;
using P = ActiveBehaviors::Permission;
using Gesture = ObjectFingerPointer::Gesture;

// Checks the table that holds one behaviour per slot and decides which is current, by swapping in
// behaviours that record each call. They write to one shared trace, so the order of calls across
// different behaviours can be compared exactly, while the task-change event fills a separate list
// of announced types. A test puts its recorders into slots, switches with SetTask, then looks at
// the trace, the list and the log. The current behaviour cannot be replaced, so a slot has to be
// filled while another behaviour is active.
class ActiveBehaviorsTest : public BehavioursTest {
protected:
  void SetUp() override {
    BehavioursTest::SetUp();
    // Registered after the base set-up, which provides her and the table; switches made before
    // this point do not appear in the list.
    active().onTaskChange.Add([this](Companion& c, B type) {
      EXPECT_EQ(&c, her);
      changes.push_back(type);
    });
  }
  // A recording behaviour put into the slot of `type` (the stand-in it replaces is kept).
  RecordingBehavior* Put(B type) {
    auto made = std::make_unique<RecordingBehavior>(*her, type, &trace);
    RecordingBehavior* raw = made.get();
    // ReplaceTask hands back what was in the slot, or null when that behaviour is current, so a
    // failure on the next line means the slot was in use.
    replaced.push_back(active().ReplaceTask(std::move(made)));
    EXPECT_NE(replaced.back(), nullptr);
    return raw;
  }
  // The stand-ins taken out go while she is still there (the begging one leaves her offered-item stack).
  void TearDown() override {
    replaced.clear();
    BehavioursTest::TearDown();
  }
  // Her collision chain, called as her body's contacts call it.
  void Collide() { her->onCharacterCollisionEnter.Invoke(nullptr, engine::Collision{}); }

  std::vector<B>                                          changes;
  std::vector<std::unique_ptr<ActiveBehaviors::ActiveTask>> replaced;
};

TEST_F(ActiveBehaviorsTest, EverySlotHoldsItsBehaviourAndSlotTwoAndTheOutsideHoldNone) {
  for (int32_t v = 0; v < ActiveBehaviors::kTableSize; ++v) {
    ActiveBehaviors::ActiveTask* task = active().GetTask(v);
    if (v == 2) {
      EXPECT_EQ(task, nullptr);
      continue;
    }
    ASSERT_NE(task, nullptr) << v;
    EXPECT_EQ(int32_t(task->type()), v);
    EXPECT_EQ(task->jobType, Job::JobType::ACTIVE);
  }
  // Numbers below and beyond the table give null too, so a caller may pass an arbitrary number and
  // test the result.
  for (int32_t v : {-1, 18, 1000}) EXPECT_EQ(active().GetTask(v), nullptr) << v;
  EXPECT_EQ(active().idle(), Slot(B::IDLE));
  EXPECT_EQ(static_cast<ActiveBehaviors::ActiveTask*>(active().beg()), Slot(B::BEG));
  // The sessions the world's behaviours keep, by their saved names.
  struct Session {
    B                        slot;
    std::vector<std::string> names;
  };
  for (const Session& s : {Session{B::HORSEBACK, {"horseAsset"}}, Session{B::MERCHANT, {"merchantSpotAsset"}},
                           Session{B::ONSEN_CLERK, {"onsenReceptionAsset"}},
                           Session{B::ONSEN_SWIMMING, {"activePoolAsset", "activeTowelAsset", "activeBasketAsset"}}}) {
    ASSERT_NE(Slot(s.slot)->session(), nullptr);
    std::vector<std::string> names;
    // The names are compared in order and exactly, so renaming or reordering a session's records
    // fails here.
    for (const auto& r : Slot(s.slot)->session()->Serialize()) names.push_back(r.name);
    EXPECT_EQ(names, s.names);
  }
  EXPECT_EQ(Slot(B::IDLE)->session(), nullptr);
  EXPECT_EQ(Slot(B::COOKING)->session(), nullptr);
}

TEST_F(ActiveBehaviorsTest, SetTaskDeactivatesTellsActivatesAndLeavesOnlyTheNewBehaviourOnHerContacts) {
  RecordingBehavior* follow = Put(B::FOLLOW);
  RecordingBehavior* social = Put(B::SOCIAL);
  engine::LogCapture log;
  active().SetTask(follow);
  active().SetTask(social);
  EXPECT_EQ(log.Count("#new Task [FOLLOW]"), 1u);
  EXPECT_EQ(log.Count("#new Task [SOCIAL]"), 1u);
  // The old behaviour is told to stop before the new one starts, and the first has nothing
  // recorded before it because idle does not write to the trace.
  EXPECT_EQ(trace, (Seen{"FOLLOW activate", "FOLLOW deactivate", "SOCIAL activate"}));
  EXPECT_EQ(changes, (std::vector<B>{B::FOLLOW, B::SOCIAL}));
  trace.clear();
  // Shows that follow's contact handler was taken off when it was deactivated: one contact gives
  // one entry, from the current behaviour.
  Collide();
  EXPECT_EQ(trace, (Seen{"SOCIAL collision"}));

  // Again the current one, none, or one of another job: nothing changes.
  trace.clear();
  active().SetTask(social);
  active().SetTask(nullptr);
  class Misfit : public ActiveBehaviors::ActiveTask {
  public:
    // Claims the passive job, which is what the active table turns down; its type alone would be
    // acceptable.
    explicit Misfit(Companion& her) : ActiveTask(her, B::COOKING, nullptr, Job::JobType::PASSIVE) {}
  } misfit(*her);
  active().SetTask(&misfit);
  EXPECT_TRUE(log.HasLine("ERROR Task not compatible with Job!"));
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(active().currentTask(), social);
  EXPECT_EQ(changes.size(), 2u);

  // A behaviour from outside the table switches without the table's line.
  RecordingBehavior outside(*her, B::COOKING, &trace);
  // The number of log lines is compared, so a line of whatever wording would be noticed.
  const size_t lines = log.lines().size();
  active().SetTask(&outside);
  EXPECT_EQ(log.lines().size(), lines);
  EXPECT_EQ(active().currentTask(), &outside);
  // The outside behaviour is a local object, so it must stop being current before the test ends
  // and destroys it.
  active().SetTask(active().idle());
  trace.clear();
  Collide();
  EXPECT_TRUE(trace.empty()) << "no recording behaviour is current";
}

// The listener armed by PollNextTaskResult, case by case.
TEST_F(ActiveBehaviorsTest, AnArmedListenerIsAskedOnlyWhenAResultIsReportedAndMayTakeControlBack) {
  RecordingBehavior* cooking = Put(B::COOKING);
  RecordingBehavior* beg     = Put(B::BEG);
  struct Case {
    const char*         what;
    RecordingBehavior*  from;  // current before; none: idle
    RecordingBehavior*  to;    // none: idle
    // Empty means that the switch reports no outcome, which is different from reporting failure.
    std::optional<bool> result;
    // What the listener answers if it is asked; it is set to true in the first two rows as well,
    // to show that an unasked listener has no influence.
    bool                takesBack;
    bool                polled;
    // A listener is used up by being asked, whatever it answers, and otherwise waits for a later
    // result.
    bool                stillArmed;
    RecordingBehavior*  current;  // none: idle
  };
  const Case cases[] = {
      {"idle to idle with a result: nothing at all", nullptr, nullptr, true, true, false, true, nullptr},
      {"no result: it stays armed", nullptr, beg, std::nullopt, true, false, true, beg},
      {"declines", beg, nullptr, true, false, true, false, nullptr},
      {"takes control back", beg, nullptr, false, true, true, false, cooking},
      {"current itself and takes it back", cooking, nullptr, true, true, true, false, cooking},
  };
  for (const Case& c : cases) {
    // The starting behaviour is set before the listener is armed, and the records are cleared
    // afterwards, so nothing from this preparation counts toward the row.
    active().SetTask(c.from ? c.from : static_cast<ActiveBehaviors::ActiveTask*>(active().idle()));
    active().PollNextTaskResult(cooking);
    cooking->takesControlBack = c.takesBack;
    trace.clear();
    changes.clear();
    engine::LogCapture log;
    active().SetTask(c.to ? c.to : static_cast<ActiveBehaviors::ActiveTask*>(active().idle()), c.result);
    ActiveBehaviors::ActiveTask* expected = c.current ? c.current : static_cast<ActiveBehaviors::ActiveTask*>(active().idle());
    EXPECT_EQ(active().currentTask(), expected) << c.what;
    EXPECT_EQ(active().isPolling(), c.stillArmed) << c.what;
    bool polled = false;
    // A search limited to position 0 tests for a prefix, since the rest of the entry names the
    // behaviour and its outcome.
    for (const std::string& t : trace) polled |= t.rfind("COOKING poll", 0) == 0;
    EXPECT_EQ(polled, c.polled) << c.what;
    if (c.from != c.to) {
      // This line appears with every real switch, even when no result is given and the listener is
      // not asked.
      EXPECT_EQ(log.Count("returning poll result"), 1u) << c.what;
    } else {
      EXPECT_TRUE(log.lines().empty()) << c.what;
    }
    if (!changes.empty()) {
      EXPECT_EQ(changes.back(), expected->type()) << c.what;
    }
    if (std::string(c.what) == "current itself and takes it back") {
      // Even though cooking ends up current again, it goes through a full stop and start, and it
      // is asked before it is stopped.
      EXPECT_EQ(trace, (Seen{"COOKING poll COOKING succeeded", "COOKING deactivate", "COOKING activate"})) << c.what;
    }
    trace.clear();
    Collide();
    // One entry for a recorder and none for idle. After stopping and starting again, cooking must
    // not be on her contact list twice, or this would give two.
    EXPECT_EQ(trace.size(), expected == cooking || expected == beg ? 1u : 0u) << c.what << ": listed once";
    // Disarms the listener that two of the rows leave waiting, so it cannot answer in the next
    // one.
    active().PollNextTaskResult(nullptr);
  }
  active().SetTask(active().idle());
}

TEST_F(ActiveBehaviorsTest, ASwitchFromADeactivationIsFlaggedCompletesInsideAndTheLastWordIsTheCurrentBehaviour) {
  RecordingBehavior* follow = Put(B::FOLLOW);
  RecordingBehavior* social = Put(B::SOCIAL);
  RecordingBehavior* beg    = Put(B::BEG);
  active().SetTask(follow);
  // Starts a second switch from inside the first, at the moment when follow is being stopped.
  follow->onDeactivate = [&] { active().SetTask(beg); };
  trace.clear();
  changes.clear();
  engine::LogCapture log;
  active().SetTask(social);
  EXPECT_TRUE(log.HasLine("setTask RECURSION DETECTED! Move SetTask code outside of OnEnable/OnDisable/OnPollTaskResult!"));
  EXPECT_EQ(active().currentTask(), beg);
  EXPECT_EQ(changes, (std::vector<B>{B::BEG}));
  // Social is already current when follow's deactivation runs, so the inner switch stops it
  // although it was never started. The outer switch then neither starts nor announces it, which is
  // why begging is the one change reported.
  EXPECT_EQ(trace, (Seen{"FOLLOW deactivate", "SOCIAL deactivate", "BEG activate"}));
  trace.clear();
  Collide();
  EXPECT_EQ(trace, (Seen{"BEG collision"})) << "only the current behaviour hears her contacts";

  // From the listener's answer: the inner switch completes, then the outer one on top of it.
  follow->onDeactivate = nullptr;
  RecordingBehavior* cooking = Put(B::COOKING);
  cooking->onPoll = [&] { active().SetTask(follow); };
  active().PollNextTaskResult(cooking);
  changes.clear();
  // The result makes cooking answer, and its answer switches to follow. Here the outer switch goes
  // on afterwards, so both changes are announced and social ends up current, unlike in the
  // deactivation case.
  active().SetTask(social, true);
  // The log has been open since the first half of the test, so the count covers both nested
  // switches.
  EXPECT_EQ(log.Count("setTask RECURSION DETECTED!"), 2u);
  EXPECT_EQ(active().currentTask(), social);
  EXPECT_EQ(changes, (std::vector<B>{B::FOLLOW, B::SOCIAL}));
  trace.clear();
  Collide();
  EXPECT_EQ(trace, (Seen{"SOCIAL collision"}));
  active().SetTask(active().idle());
}

TEST_F(ActiveBehaviorsTest, GesturesGoToTheCurrentBehaviourFirstThenFromTheHighestSlotDownUntilOneTakesIt) {
  std::vector<RecordingBehavior*> all;
  // The vector's indices follow this list: 0 is follow, 1 begging, 2 social, 3 swimming. The table
  // of cases refers to them by number.
  for (B b : {B::FOLLOW, B::BEG, B::SOCIAL, B::ONSEN_SWIMMING}) all.push_back(Put(b));
  active().SetTask(all[0]);  // idle, while current, keeps its slot
  RecordingBehavior* idle = Put(B::IDLE);
  struct Case {
    const char*        what;
    RecordingBehavior* current;
    RecordingBehavior* taker;  // none: nobody takes it
    Seen              asked;
  };
  // Being current changes only the place in line: begging is asked first and then left out of the
  // walk, so nobody is asked twice. Slots without a recorder leave no entry in the trace.
  const Case cases[] = {
      {"idle current: asked last like any slot", idle, nullptr,
       {"ONSEN_SWIMMING gesture", "SOCIAL gesture", "BEG gesture", "FOLLOW gesture", "IDLE gesture"}},
      {"the current one first, then the rest", all[1], nullptr,
       {"BEG gesture", "ONSEN_SWIMMING gesture", "SOCIAL gesture", "FOLLOW gesture", "IDLE gesture"}},
      {"the current one takes it", all[1], all[1], {"BEG gesture"}},
      {"the first slot that takes it ends the walk", idle, all[2], {"ONSEN_SWIMMING gesture", "SOCIAL gesture"}},
  };
  for (const Case& c : cases) {
    active().SetTask(c.current);
    // Resets each recorder for the row, so the previous row's taker does not answer again.
    for (RecordingBehavior* r : all) r->takesGesture = r == c.taker;
    trace.clear();
    active().OnGesture(nullptr, Gesture::HELLO);
    EXPECT_EQ(trace, c.asked) << c.what;
  }
}

TEST_F(ActiveBehaviorsTest, PermissionsAreTheCurrentBehavioursRidingKeepsHerHandsAndSleepingHerFacing) {
  Companion* fresh = SpawnCompanion(engine::Vector3(3, 0, 0), nullptr, false);
  ASSERT_NE(fresh, nullptr);
  // Before she has a behaviour each permission is refused, so a missing behaviour does not count
  // as consent.
  for (size_t p = 0; p < engine::EnumCount<P>(); ++p)
    EXPECT_FALSE(fresh->active()->RequestPermission(engine::EnumAt<P>(p))) << "no behaviour yet";
  struct Case {
    B                  slot;
    std::vector<P>     denied;
  };
  // Each row names what is denied; the loop below requires the remaining permissions to be
  // granted, so an extra denial fails as well.
  const Case cases[] = {
      {B::IDLE, {}},
      {B::HORSEBACK, {P::BEGIN_RIGHT_HANDHOLD, P::BEGIN_LEFT_HANDHOLD}},
      {B::SLEEPING, {P::ALLOW_ROOT_FACING_TARGET_CHANGE, P::ALLOW_IMPULSE_ANIMATION}},
      {B::COOKING, {}},
      {B::FOLLOW, {}},
  };
  for (const Case& c : cases)
    for (size_t i = 0; i < engine::EnumCount<P>(); ++i) {
      const P p = engine::EnumAt<P>(i);
      const bool denied = std::find(c.denied.begin(), c.denied.end(), p) != c.denied.end();
      EXPECT_EQ(Slot(c.slot)->RequestPermission(p), !denied) << engine::EnumName(c.slot) << " " << engine::EnumName(p);
    }
  RecordingBehavior* beg = Put(B::BEG);
  beg->denied = P::BEGIN_HEADPAT;
  active().SetTask(beg);
  // Asked through the table this time, where the rows above asked the slots directly.
  EXPECT_FALSE(active().RequestPermission(P::BEGIN_HEADPAT)) << "the table asks the current behaviour";
  EXPECT_TRUE(active().RequestPermission(P::BEGIN_RIGHT_HANDHOLD));
  active().SetTask(active().idle());
}

TEST_F(ActiveBehaviorsTest, TheHooksReachOnlyTheCurrentBehaviourAndABehaviourOverridingNothingTakesNoGesture) {
  RecordingBehavior* beg = Put(B::BEG);
  Put(B::FOLLOW);
  active().SetTask(beg);
  trace.clear();
  Step();
  // Ground contacts during the step may add any number of these entries, so they are removed
  // before the exact comparison.
  std::erase(trace, std::string("BEG collision"));  // her feet on the ground
  // Follow also sits in the table with a recorder but stays silent, and the fixed update comes
  // before the late one.
  EXPECT_EQ(trace, (Seen{"BEG fixed", "BEG late"}));
  EXPECT_EQ(active().ReplaceTask(std::make_unique<RecordingBehavior>(*her, B::BEG, &trace)), nullptr)
      << "the current behaviour keeps its slot";

  class Plain : public ActiveBehaviors::ActiveTask {
  public:
    explicit Plain(Companion& her) : ActiveTask(her, B::COOKING) {}
  } plain(*her);
  // A behaviour without overrides passes gestures on, declines to take control back and grants
  // every permission, so a new one has to deny explicitly.
  EXPECT_FALSE(plain.OnGesture(nullptr, Gesture::FOLLOW));
  EXPECT_FALSE(plain.OnReturnPollTaskResult(beg, true));
  for (size_t i = 0; i < engine::EnumCount<P>(); ++i) EXPECT_TRUE(plain.RequestPermission(engine::EnumAt<P>(i)));
  active().SetTask(active().idle());
}

}  // namespace
}  // namespace quom::test
