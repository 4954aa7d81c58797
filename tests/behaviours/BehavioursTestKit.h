#pragma once
// Fixtures of the behaviour suites: her template on the ground with a director, idling as her
// initialisation leaves her, and tasks and behaviours of the test that write down what is done
// to them.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "behaviours/jobs/ActiveBehaviors.h"
#include "behaviours/jobs/PassiveBehaviors.h"
#include "behaviours/tasks/Autonomy.h"
#include "companion/Companion.h"
#include "companion/CompanionTestKit.h"
#include "core/items/Item.h"
#include "engine/core/Log.h"

namespace quom::test {

using Seen = std::vector<std::string>;

// A task whose Progress answers `result` (changeable), with every chain written to a trace.
class ScriptedTask : public Autonomy::Task {
public:
  ScriptedTask(Autonomy* autonomy, std::string name, Seen* trace, std::optional<bool> result = std::nullopt)
      : Task(autonomy, std::move(name)), result(result), m_trace(trace) {
    auto note = [this](const char* what) { return [this, what] { Note(what); }; };
    onSuccess.Add(note("success"));
    onFail.Add(note("fail"));
    onRemovedFromQueue.Add(note("removed"));
    onRegistered.Add(note("registered"));
    onUnregistered.Add(note("unregistered"));
    onFixedUpdate.Add([this] { ++fixedUpdates; });
    onUpdate.Add([this] { ++updates; });
    onLateUpdate.Add([this] { ++lateUpdates; });
  }
  std::optional<bool> Progress() override {
    ++progressed;
    if (m_trace) m_trace->push_back(name + " progress");
    if (duringProgress) duringProgress();
    return result;
  }
  void Note(const char* what) {
    if (m_trace) m_trace->push_back(name + " " + what);
  }

  std::optional<bool>   result;
  std::function<void()> duringProgress;
  int progressed = 0, fixedUpdates = 0, updates = 0, lateUpdates = 0;

private:
  Seen* m_trace;
};

// An active behaviour of the test in the slot of `type`, writing its hooks to a trace.
class RecordingBehavior : public ActiveBehaviors::ActiveTask {
public:
  RecordingBehavior(Companion& her, Behavior type, Seen* trace) : ActiveTask(her, type), m_trace(trace) {}
  bool RequestPermission(Permission p) override { return denied != p; }
  void OnActivate() override {
    Note("activate");
    if (onActivate) onActivate();
  }
  void OnDeactivate() override {
    Note("deactivate");
    if (onDeactivate) onDeactivate();
  }
  bool OnReturnPollTaskResult(ActiveTask* source, bool succeeded) override {
    Note(std::string("poll ") + std::string(engine::EnumName(source ? source->type() : Behavior::IDLE)) +
         (succeeded ? " succeeded" : " failed"));
    if (onPoll) onPoll();
    return takesControlBack;
  }
  bool OnGesture(Item*, Gesture) override {
    Note("gesture");
    return takesGesture;
  }
  void OnFixedUpdate() override { Note("fixed"); }
  void OnLateUpdate() override { Note("late"); }
  void OnCharacterCollisionEnter(CharacterCollisionCallback*, const engine::Collision&) override { Note("collision"); }
  void Note(const std::string& what) {
    if (m_trace) m_trace->push_back(std::string(engine::EnumName(type())) + " " + what);
  }

  bool                  takesControlBack = false;
  bool                  takesGesture     = false;
  Permission            denied           = Permission(-1);
  std::function<void()> onActivate, onDeactivate, onPoll;

private:
  Seen* m_trace;
};

// A passive reaction of the test, writing its hooks to a trace.
class RecordingReaction : public PassiveBehaviors::PassiveTask {
public:
  RecordingReaction(Companion& her, const char* name, double runInterval, Seen* trace)
      : PassiveTask(her, runInterval), m_name(name), m_trace(trace) {}
  void OnFixedUpdate() override { Note("fixed"); }
  void OnUpdate() override { Note("update"); }
  void OnLateUpdate() override { Note("late"); }
  void OnLateUpdatePostIK() override { Note("postIK"); }
  void OnAnimationChange(Animation, Animation) override { Note("animation"); }
  void Note(const char* what) {
    if (m_trace) m_trace->push_back(m_name + " " + what);
  }

private:
  std::string m_name;
  Seen*      m_trace;
};

class BehavioursTest : public CompanionContentTest {
protected:
  void SetUp() override {
    CompanionContentTest::SetUp();
    director = MakeDirector();
    MakeGround();
    her = SpawnCompanion();
    ASSERT_NE(her, nullptr);
    ASSERT_NE(her->active(), nullptr);
    ASSERT_NE(her->passive(), nullptr);
    ASSERT_NE(her->autonomy(), nullptr);
  }
  ActiveBehaviors&  active() { return *her->active(); }
  PassiveBehaviors& passive() { return *her->passive(); }
  Autonomy&         tree() { return *her->autonomy(); }
  ActiveBehaviors::ActiveTask* Slot(ActiveBehaviors::Behavior b) { return active().GetTask(b); }
  std::shared_ptr<ScriptedTask> Task(const std::string& name, std::optional<bool> result = std::nullopt) {
    return tree().Make<ScriptedTask>(name, &trace, result);
  }
  // An item of a template, placed at `at`.
  Item* Spawn(const char* templateName, const engine::Vector3& at) {
    engine::GameObject* go = engine::Instantiate(engine::Template::Load(templateName), at, engine::Quaternion::identity());
    return go ? go->GetComponent<Item>() : nullptr;
  }
  // One physics step and nothing else: her own step runs her pumps.
  void Step() { world->StepFrame(engine::Time::fixedDeltaTime()); }
  // Steps until pred holds, at most `limit` steps; the steps taken.
  int StepUntil(const std::function<bool()>& pred, int limit = 1500) {
    int n = 0;
    while (!pred() && n < limit) {
      Step();
      ++n;
    }
    return n;
  }

  GameDirector* director = nullptr;
  Companion*    her      = nullptr;
  Seen         trace;
};

}  // namespace quom::test
