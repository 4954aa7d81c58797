// Her task tree: validation of the front root, requirements and passives, the queue operations,
// the tree operations' refusals, registration and its relays, and the tree changed from its own
// callbacks.
#include "behaviours/BehavioursTestKit.h"

#include <stdexcept>

#include "engine/core/GameObject.h"

namespace quom::test {
namespace {

using TaskPtr = Autonomy::TaskPtr;

// Small trees of scripted tasks are put in her queue and validated with Progress, and the order of
// their callbacks is compared through the fixture's trace. A task's scripted result decides its
// answer: none means still running, true success, false failure. Progress works on the front root
// and hooks the task found running into her update chains, which is what registered means here.
// SetAutonomy replaces the queue but leaves the old task hooked until the next Progress, while
// Interrupt unhooks it at once. Step runs her physics step, which calls Progress itself; a direct
// call tests one pass alone.
class AutonomyTest : public BehavioursTest {
protected:
  // Gives "none" for no task, so that the tables can compare plain text.
  std::string InProgress() { return tree().inProgress() ? tree().inProgress()->name : "none"; }
  std::string Name() { return her->gameObject()->name(); }
};

// [SECTION] Validation

TEST_F(AutonomyTest, AnEmptyQueueDoesNothingAndRegistersNothing) {
  engine::LogCapture log;
  tree().Progress();
  EXPECT_EQ(tree().inProgress(), nullptr);
  EXPECT_TRUE(log.lines().empty());
}

// One pass over root <- requirements a, b, for the answers of each; what is in progress after it,
// whether the root left the queue and what the chains saw.
TEST_F(AutonomyTest, RequirementsRunFirstInOrderAndTheDeepestRunningTaskIsInProgress) {
  using R = std::optional<bool>;
  // An empty R is a task still running. The expected trace is complete and in order, so an extra
  // callback fails the case as much as a missing one.
  struct Case {
    const char* what;
    R           a, b, root;
    bool        flagSuccess, flagFailure;
    const char* inProgress;
    bool        rootLeaves;
    Seen       seen;
  };
  // In "a done, b runs", a succeeds, so the pass goes on to b; b has no result and is hooked, and
  // the root is not asked. When a fails, b is not asked either, but both still hear their removal
  // before the root does. A flag replaces only the root's own progress: its requirements run
  // first, so a running a still holds up a root flagged for success.
  const Case cases[] = {
      {"a runs", R(), R(true), R(true), false, false, "a", false, {"a progress", "a registered"}},
      {"a done, b runs", R(true), R(), R(true), false, false, "b",
       false, {"a progress", "a success", "b progress", "b registered"}},
      {"a fails: the root fails silently", R(false), R(true), R(true), false, false, "none",
       true, {"a progress", "a fail", "a removed", "b removed", "root removed"}},
      {"the root itself runs", R(true), R(true), R(), false, false, "root",
       false, {"a progress", "a success", "b progress", "b success", "root progress", "root registered"}},
      {"the root succeeds", R(true), R(true), R(true), false, false, "none",
       true, {"a progress", "a success", "b progress", "b success", "root progress", "root success", "a removed",
              "b removed", "root removed"}},
      {"flagged for success, a still runs", R(), R(true), R(), true, false, "a", false, {"a progress", "a registered"}},
      {"flagged for success: no progress", R(true), R(true), R(), true, false, "none",
       true, {"a progress", "a success", "b progress", "b success", "root success", "a removed", "b removed",
              "root removed"}},
      {"flagged for failure: no progress", R(true), R(true), R(true), false, true, "none",
       true, {"a progress", "a success", "b progress", "b success", "root fail", "a removed", "b removed",
              "root removed"}},
  };
  for (const Case& c : cases) {
    trace.clear();
    auto root = Task("root", c.root);
    auto a = Task("a", c.a), b = Task("b", c.b);
    root->AddRequirement(a);
    root->AddRequirement(b);
    if (c.flagSuccess) root->FlagForSuccess();
    if (c.flagFailure) root->FlagForFailure();
    tree().SetAutonomy(root);
    tree().Progress();
    EXPECT_EQ(InProgress(), c.inProgress) << c.what;
    EXPECT_EQ(tree().queue().empty(), c.rootLeaves) << c.what;
    EXPECT_EQ(trace, c.seen) << c.what;
    // Unhooks and empties by hand so that the next case starts with nothing in progress; what this
    // adds to the trace is cleared at the top of the loop.
    tree().UnregisterInProgress();
    while (!tree().queue().empty()) tree().RemoveFromQueue(tree().queue().front()->name);
  }
}

TEST_F(AutonomyTest, ARequirementThatStopsBeingSatisfiedHoldsUpItsParentAgainAndCanSucceedAgain) {
  auto root = Task("root"), a = Task("a", true);
  root->AddRequirement(a);
  tree().SetAutonomy(root);
  tree().Progress();
  EXPECT_EQ(InProgress(), "root");
  // With its answer gone, a is running again. The next pass notices because it asks a requirement
  // again even after it has succeeded.
  a->result.reset();
  tree().Progress();
  EXPECT_EQ(InProgress(), "a") << "a runs again";
  EXPECT_FALSE(root->registered());
  a->result = true;
  tree().Progress();
  EXPECT_EQ(InProgress(), "root");
  // The two successes are from the first and the third pass; in the second, a was running and got
  // hooked.
  Seen successes;
  for (const std::string& t : trace)
    if (t == "a success") successes.push_back(t);
  EXPECT_EQ(successes.size(), 2u) << "its registration cleared its result";
}

TEST_F(AutonomyTest, PassivesRunEveryPassRegisterWithTheirTaskFirstAndNeverDecideItsOutcome) {
  engine::LogCapture log;
  // One passive that succeeds, one that fails and one nested that keeps running, so each outcome
  // is seen beside a root that just runs.
  auto root = Task("root"), p = Task("p", true), q = Task("q", false), pp = Task("pp");
  root->AddPassive(p);
  root->AddPassive(q);
  p->AddPassive(pp);
  tree().SetAutonomy(root);
  tree().Progress();
  // Passives run after their task and are registered before it, depth first.
  EXPECT_EQ(trace, (Seen{"root progress", "p progress", "pp progress", "p success", "q progress", "q fail",
                          "pp registered", "p registered", "q registered", "root registered"}));
  EXPECT_TRUE(log.HasLine("Registered pp  " + Name()));
  EXPECT_TRUE(log.HasLine("Registered root  " + Name()));
  tree().Progress();
  tree().Progress();
  EXPECT_EQ(InProgress(), "root");
  EXPECT_EQ(p->progressed, 3);
  EXPECT_EQ(pp->progressed, 3) << "a passive's passives run too";
  EXPECT_EQ(q->progressed, 3) << "a failed passive keeps running";
  EXPECT_FALSE(tree().queue().empty()) << "the root is unaffected";
  int outcomes = 0;
  // Three passes give 4 outcomes and not 6: p and q each announce one in the first pass,
  // registration clears it, the second pass announces it again, and in the third they are already
  // finished.
  for (const std::string& t : trace) outcomes += t == "p success" || t == "q fail";
  EXPECT_EQ(outcomes, 4) << "once before their registration, once in it";

  // No Progress follows: the interruption alone has to unhook the root together with its passives,
  // nested ones included.
  tree().Interrupt(Task("other"));
  EXPECT_FALSE(p->registered() || q->registered() || pp->registered() || root->registered());
  EXPECT_TRUE(log.HasLine("Unregistered pp"));
}

// [SECTION] The queue

TEST_F(AutonomyTest, InterruptIgnoresANameQueuedUnfinishedAndOtherwiseGoesInFrontAtOnce) {
  auto root = Task("root");
  tree().SetAutonomy(root);
  tree().Progress();
  ASSERT_EQ(InProgress(), "root");

  // Another task object with the same name: the name decides, not the identity, and the refused
  // call must not unhook the root either.
  tree().Interrupt(Task("root"));
  EXPECT_EQ(tree().queue().size(), 1u) << "an unfinished task of that name is queued";
  EXPECT_EQ(InProgress(), "root");

  auto face = Task("face direction", true);
  // The front changes before any validation, so for a moment nothing is in progress although two
  // tasks are queued.
  tree().Interrupt(face);
  ASSERT_EQ(tree().queue().size(), 2u);
  EXPECT_EQ(tree().queue().front(), face);
  EXPECT_EQ(InProgress(), "none") << "unhooked at once";
  EXPECT_FALSE(root->registered());

  tree().Progress();  // the push succeeds and leaves
  EXPECT_EQ(tree().queue().front(), root);
  tree().Progress();
  EXPECT_EQ(InProgress(), "root") << "the interrupted root is validated again";

  // The flag finishes the root while it is still in the queue, so its name no longer blocks a new
  // task. Two tasks called "root" are then queued, which is why the pointers are compared as well.
  root->FlagForSuccess();
  tree().Interrupt(Task("root"));  // only a finished task carries the name
  EXPECT_EQ(tree().queue().size(), 2u);
  EXPECT_EQ(tree().queue().front()->name, "root");
  EXPECT_NE(tree().queue().front(), root);
}

TEST_F(AutonomyTest, AReplacedQueueLeavesFrontFirstAndItsHookedTaskHearsHerUntilTheNextProgress) {
  auto a = Task("a"), b = Task("b");
  tree().SetAutonomy(a);
  tree().Interrupt(b);
  tree().Progress();
  ASSERT_EQ(InProgress(), "b");
  trace.clear();
  auto c = Task("c");
  tree().SetAutonomy(c);
  // Leaving the queue and being unhooked are separate: both old tasks hear their removal here,
  // front first, while b stays registered.
  EXPECT_EQ(trace, (Seen{"b removed", "a removed"}));
  ASSERT_EQ(tree().queue().size(), 1u);
  EXPECT_TRUE(b->registered());
  Step();  // her physics step validates first: c replaces b
  EXPECT_FALSE(b->registered());
  EXPECT_EQ(InProgress(), "c");
  EXPECT_EQ(c->fixedUpdates, 1) << "registered during the pass, it hears the same step";

  // Now c is the replaced task that is still hooked. The short frame updates it without a physics
  // step, so no Progress comes between to unhook it.
  tree().SetAutonomy(a);
  const int before = c->updates;
  world->StepFrame(0.001f);  // a frame without a physics step
  EXPECT_EQ(c->updates, before + 1) << "still hooked until the next Progress";

  engine::LogCapture log;
  // A null task is refused with an error by both calls, and the queue keeps a at its front.
  tree().SetAutonomy(nullptr);
  tree().Interrupt(nullptr);
  EXPECT_EQ(log.Count("[Autonomy] Task is null!"), 2u);
  EXPECT_EQ(tree().queue().front(), a);
}

TEST_F(AutonomyTest, RemoveFromQueueTakesTheFirstOfThatNameAndAStaleHookedTaskGoesAtTheNextProgress) {
  auto a = Task("a"), b = Task("same"), c = Task("same");
  tree().SetAutonomy(a);
  tree().Progress();
  tree().Interrupt(c);
  tree().Interrupt(b);  // ignored: "same" is queued unfinished
  // An unknown name leaves the queue as it is.
  tree().RemoveFromQueue("nobody");
  EXPECT_EQ(tree().queue().size(), 2u);
  tree().Progress();
  ASSERT_EQ(InProgress(), "same");
  // Removal by name takes even the task in progress out of the queue, but does not unhook it.
  tree().RemoveFromQueue("same");
  tree().RemoveFromQueue("a");
  EXPECT_TRUE(tree().queue().empty());
  EXPECT_TRUE(c->registered()) << "left to the next Progress";
  // Even with an empty queue, a pass first has to let go of the task hooked earlier.
  tree().Progress();
  EXPECT_FALSE(c->registered());
  EXPECT_EQ(InProgress(), "none");
}

// [SECTION] Tree operations

TEST_F(AutonomyTest, IneligibleChildrenAreRefusedWithTheirErrorAndTheTreeStaysAsItWas) {
  // The tree is root with requirement req and passive pas, and grand as a requirement of req;
  // child stays loose. Every refusal below is tried against this one tree.
  auto root = Task("root"), child = Task("child"), req = Task("req"), pas = Task("pas"), grand = Task("grand");
  root->AddRequirement(req);
  root->AddPassive(pas);
  req->AddRequirement(grand);
  struct Case {
    const char*           what;
    std::function<void()> act;
    const char*           error;
  };
  // A task has one parent at most, so req and pas are refused elsewhere while root holds them.
  // Adding root below grand would close the loop root, req, grand, root. Removal has two errors:
  // child is nobody's requirement, while grand is one, but not of child.
  const Case cases[] = {
      {"none as requirement", [&] { root->AddRequirement(nullptr); }, "[Task] Task not eligible for requirement"},
      {"itself", [&] { root->AddRequirement(root); }, "[Task] Task not eligible for requirement"},
      {"a passive", [&] { child->AddRequirement(pas); }, "[Task] Task not eligible for requirement"},
      {"a requirement twice", [&] { child->PrependRequirement(req); }, "[Task] Task not eligible for requirement"},
      {"an ancestor", [&] { grand->AddRequirement(root); }, "[Task] Task not eligible for requirement"},
      {"none as passive", [&] { root->AddPassive(nullptr); }, "[Task] Task already registered"},
      {"a passive twice", [&] { child->AddPassive(pas); }, "[Task] Task already registered"},
      {"a requirement as passive", [&] { child->AddPassive(req); }, "[Task] Task already registered"},
      {"an ancestor as passive", [&] { grand->AddPassive(root); }, "[Task] Task already registered"},
      {"not a requirement", [&] { root->RemoveRequirement(child); }, "[Task] Task not a requirement"},
      {"another's requirement", [&] { child->RemoveRequirement(grand); }, "[Task] Requirement not found"},
      {"not a passive", [&] { root->RemovePassive(child); }, "[Task] Task not a passive"},
      {"another's passive", [&] { child->RemovePassive(pas); }, "[Task] Passive not found"},
  };
  for (const Case& c : cases) {
    engine::LogCapture log;
    c.act();
    ASSERT_EQ(log.lines().size(), 1u) << c.what;
    EXPECT_EQ(log.lines()[0].text, c.error) << c.what;
    EXPECT_EQ(log.lines()[0].level, engine::LogLevel::ERROR) << c.what;
    // Counted after each case, since the cases share the tree and a refusal that changed it would
    // spoil those that follow.
    EXPECT_EQ(root->requirementCount(), 1) << c.what;
    EXPECT_EQ(root->passiveCount(), 1) << c.what;
    EXPECT_EQ(req->requirementCount(), 1) << c.what;
    EXPECT_EQ(child->requirementCount() + child->passiveCount() + grand->requirementCount() + grand->passiveCount(), 0)
        << c.what;
  }
  // A cycle would never come back out of validation; refused, this one ends.
  tree().SetAutonomy(root);
  tree().Progress();
  EXPECT_EQ(InProgress(), "grand");

  engine::LogCapture log;
  // Unlike the refusals above, this one only logs: the requirement is added to the passive anyway.
  pas->AddRequirement(child);
  EXPECT_TRUE(log.HasLine("[Task] SHOULD NOT ADD child INTO PASSIVE AS REQUIREMENT"));
  EXPECT_EQ(pas->requirementCount(), 1) << "added all the same";
  trace.clear();
  // Removing a requirement takes its subtree along, the deepest first. It also clears the mark
  // that made req ineligible, so it can be added again below.
  root->RemoveRequirement(req);
  EXPECT_EQ(trace, (Seen{"grand removed", "req removed"}));
  EXPECT_FALSE(req->isARequirement());
  root->AddRequirement(req);  // eligible again
  EXPECT_EQ(root->requirementCount(), 1);
}

TEST_F(AutonomyTest, ABuiltTaskNeedsItsTreeAndResetClearsResultsAndFlags) {
  try {
    // The constructor throws when it gets no tree, so a task without one cannot exist.
    ScriptedTask orphan(nullptr, "orphan", nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "[AUTONOMY] Null autonomy parent!");
  }
  auto t = Task("t", true);
  int flagged = 0, reset = 0;
  t->onFlagForSuccess.Add([&] { ++flagged; });
  t->onReset.Add([&] { ++reset; });
  t->FlagForSuccess();
  // Flagging again is allowed but announces nothing, hence the count of 1.
  t->FlagForSuccess();
  EXPECT_EQ(flagged, 1);
  tree().SetAutonomy(t);
  tree().Progress();
  EXPECT_TRUE(t->succeeded());
  // The scripted result is also true, so only the untouched counter shows that the flag, and not
  // the task's own progress, made it succeed.
  EXPECT_EQ(t->progressed, 0) << "forced";
  // Both flags are now set on a task that has already succeeded, so Reset has the result and each
  // flag to clear.
  t->FlagForFailure();
  t->Reset();
  EXPECT_EQ(reset, 1);
  EXPECT_FALSE(t->finished());
  EXPECT_FALSE(t->forceSucceeded || t->forceFailed);
}

// [SECTION] The tree changed by its own callbacks

TEST_F(AutonomyTest, ARootThatReplacesOrPushesTheQueueFromItsOwnEndingLeavesOnceAndKeepsTheNewTask) {
  struct Case {
    const char* what;
    bool        succeeds;
    bool        replace;  // SetAutonomy, else Interrupt
  };
  for (const Case& c : {Case{"success replaces", true, true}, Case{"failure replaces", false, true},
                        Case{"success interrupts", true, false}, Case{"failure interrupts", false, false}}) {
    auto root = Task("root", c.succeeds), next = Task("next");
    int removed = 0;
    // Counts how often the root hears that it left the queue. Replacing the queue removes it from
    // inside its own ending, and the pass that is ending it must not remove it a second time.
    root->onRemovedFromQueue.Add([&] { ++removed; });
    (c.succeeds ? root->onSuccess : root->onFail).Add([&] {
      if (c.replace) tree().SetAutonomy(next);
      else tree().Interrupt(next);
    });
    tree().SetAutonomy(root);
    // With Interrupt, next is at the front by the time the root's ending returns, so the pass has
    // to remove the root itself and not whatever stands first.
    tree().Progress();
    EXPECT_EQ(removed, 1) << c.what;
    ASSERT_EQ(tree().queue().size(), 1u) << c.what;
    EXPECT_EQ(tree().queue().front(), next) << c.what;
    tree().Progress();
    EXPECT_EQ(InProgress(), "next") << c.what;
    EXPECT_EQ(removed, 1) << c.what;
    // Takes next out and unhooks it, so that the following case does not start with it in
    // progress.
    tree().SetAutonomy(Task("clear"));
    tree().Progress();
  }
}

TEST_F(AutonomyTest, ListsChangedMidPassAreWalkedToTheEndAndRemovedChildrenAreSkipped) {
  auto root = Task("root"), a = Task("a", true), b = Task("b", true), late = Task("late");
  root->AddRequirement(a);
  root->AddRequirement(b);
  // Runs in the middle of the pass over the root's requirements, with b still to come: it takes b
  // out and appends late to the very list being walked.
  a->onSuccess.Add([&] {
    root->RemoveRequirement(b);
    root->AddRequirement(late);
  });
  tree().SetAutonomy(root);
  tree().Progress();
  EXPECT_EQ(b->progressed, 0) << "removed before its turn";
  EXPECT_EQ(InProgress(), "root") << "the added one waits for the next pass";
  tree().Progress();
  EXPECT_EQ(InProgress(), "late");

  // A passive removed and dropped by its task's step callback is never called by her chain again.
  auto holder = Task("holder");
  // A weak reference, so the test can see the task freed without keeping it alive. Once the block
  // below ends, the holder's list owns it.
  std::weak_ptr<ScriptedTask> watched;
  {
    auto dropped = Task("dropped");
    watched      = dropped;
    holder->AddPassive(dropped);
  }
  // Called from the step chain in which the passive is hooked too. On the second step the lock
  // gives null, and nothing is removed again.
  holder->onFixedUpdate.Add([&] {
    if (auto p = watched.lock()) holder->RemovePassive(p);
  });
  tree().SetAutonomy(holder);
  Step();
  EXPECT_TRUE(watched.expired()) << "freed inside her step chain";
  Step();
  EXPECT_EQ(InProgress(), "holder");
}

TEST_F(AutonomyTest, AHookedTaskOutOfTheQueueLivesUntilTheNextProgressAndHerDisablingUnhooksIt) {
  std::weak_ptr<ScriptedTask> watched;
  {
    auto t = Task("t");
    watched = t;
    tree().SetAutonomy(t);
  }
  tree().Progress();
  // Takes t out of the queue. The test holds it only weakly, so from here its hook alone keeps it
  // alive, until the next Progress lets it go.
  tree().SetAutonomy(Task("u", true));
  ASSERT_FALSE(watched.expired()) << "hooked, so kept";
  // Too short for a physics step, so the frame updates t without validating the queue.
  world->StepFrame(0.001f);
  EXPECT_EQ(watched.lock()->updates, 1);
  tree().Progress();
  EXPECT_TRUE(watched.expired());

  engine::LogCapture log;
  auto w = Task("w");
  tree().SetAutonomy(w);
  tree().Progress();
  // Disabling her unhooks w at once, without a Progress, but w stays queued; after she is enabled
  // again, the next step hooks it.
  her->gameObject()->SetActive(false);
  EXPECT_FALSE(w->registered());
  EXPECT_TRUE(log.HasLine("Unregistered w"));
  her->gameObject()->SetActive(true);
  Step();
  EXPECT_TRUE(w->registered()) << "the queue waited";

  // Destroyed with her task held elsewhere: unhooked, and nothing calls into her afterwards.
  engine::Destroy(her->gameObject());
  world->StepFrame(engine::Time::fixedDeltaTime());
  EXPECT_FALSE(w->registered());
  // The last reference goes after she is destroyed, so the end of the task also has to manage
  // without her.
  w.reset();
}

}  // namespace
}  // namespace quom::test
