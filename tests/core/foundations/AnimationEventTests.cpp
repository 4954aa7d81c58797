// Animation events: once per pass, in array order, with the catch-up when a loop wraps.
#include "FoundationsTestKit.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/foundations/AnimationEvent.h"

namespace quom::test {
namespace {

using Event   = FloatAnimationEvent;
using Context = FloatAnimationEvent::Context;

// Records (update index, event name) for every firing.
struct Recorder {
  std::vector<std::pair<int, int>> fired;
  int                              step = 0;
  Context context{[this](const Event& e) { fired.emplace_back(step, e.nameID); }};
  void Update(const std::vector<Event>& events, bool loops, float t) {
    ++step;
    context.UpdateAnimationEvents(&events, loops, t);
  }
};

using Fired = std::vector<std::pair<int, int>>;

TEST(AnimationEventTest, LoopingEventFiresOncePerPass) {
  const std::vector<Event> events{Event(0.8f, 1, {})};
  Recorder r;
  for (float t : {0.5f, 0.9f, 1.2f, 1.9f}) r.Update(events, true, t);
  EXPECT_EQ(r.fired, (Fired{{2, 1}, {4, 1}}));
}

TEST(AnimationEventTest, EventPassedOverByALargeStepFiresInTheCatchUp) {
  const std::vector<Event> events{Event(0.8f, 1, {})};
  Recorder r;
  for (float t : {0.5f, 1.2f, 1.5f, 1.85f, 1.95f}) r.Update(events, true, t);
  // caught up at 1.2, then due again when the second pass reaches 0.8
  EXPECT_EQ(r.fired, (Fired{{2, 1}, {4, 1}}));
}

TEST(AnimationEventTest, JumpOverSeveralPassesCatchesUpOnlyOnce) {
  const std::vector<Event> events{Event(0.8f, 1, {})};
  Recorder r;
  r.Update(events, true, 0.1f);
  r.Update(events, true, 3.5f);
  r.Update(events, true, 3.9f);
  EXPECT_EQ(r.fired, (Fired{{2, 1}, {3, 1}}));
  EXPECT_EQ(r.context.loopCounter, 3);
}

TEST(AnimationEventTest, NonLoopingEventsDueTogetherFireInArrayOrderOnce) {
  // Array order, not time order.
  const std::vector<Event> events{Event(0.6f, 6, {}), Event(0.2f, 2, {})};
  Recorder r;
  r.Update(events, false, 0.7f);
  r.Update(events, false, 0.9f);
  r.Update(events, false, 1.4f);  // ran past the end: everything stays fired
  EXPECT_EQ(r.fired, (Fired{{1, 6}, {1, 2}}));
}

TEST(AnimationEventTest, EventAtZeroFiresOnTheFirstUpdateAfterAReset) {
  const std::vector<Event> events{Event(0.0f, 9, {})};
  Recorder r;
  r.context.ResetCounters();
  r.Update(events, false, 0.0f);
  r.Update(events, false, 0.3f);
  EXPECT_EQ(r.fired, (Fired{{1, 9}}));
}

TEST(AnimationEventTest, ResetCountersLetsTheSameArrayFireAgainFromTheStart) {
  const std::vector<Event> events{Event(0.1f, 1, {}), Event(0.5f, 2, {})};
  Recorder r;
  r.Update(events, true, 2.6f);  // catch-up of the first pass, then both due again at 0.6
  const int32_t passBefore = r.context.currentAnimAccumID;
  r.context.ResetCounters();
  EXPECT_EQ(r.context.loopCounter, 0);
  EXPECT_EQ(r.context.currentAnimAccumID, passBefore + 3);  // loopCounter + 1
  r.Update(events, true, 0.2f);
  EXPECT_EQ(r.fired, (Fired{{1, 1}, {1, 2}, {1, 1}, {1, 2}, {2, 1}}));
}

// One static table, several companions: each context decides on its own record.
TEST(AnimationEventTest, ContextsSharingOneEventArrayDoNotSuppressEachOther) {
  const std::vector<Event> table{Event(0.5f, 1, {})};
  Recorder a, b;
  a.context.ResetCounters();
  a.context.ResetCounters();  // a is further on in its own pass numbers than b
  a.Update(table, false, 0.6f);
  b.Update(table, false, 0.6f);
  b.Update(table, false, 0.7f);
  a.Update(table, false, 0.8f);
  EXPECT_EQ(a.fired, (Fired{{1, 1}}));
  EXPECT_EQ(b.fired, (Fired{{1, 1}}));
}

TEST(AnimationEventTest, HandlerMayGrowTheArrayAndTheNewEventIsSeen) {
  using CbEvent = CallbackAnimationEvent;
  std::vector<CbEvent> events;
  events.reserve(4);  // the running handler lives in the array: it must not move
  int                  calls = 0;
  CbEvent::Context     context([&](const CbEvent& e) {
    ++calls;
    if (e.parameter) e.parameter();
  });
  events.emplace_back(0.1f, 1, [&] { events.emplace_back(0.2f, 2, std::function<void()>{}); });
  context.UpdateAnimationEvents(&events, false, 0.5f);
  EXPECT_EQ(calls, 2);  // the length is read again after each handler call
  context.UpdateAnimationEvents(&events, false, 0.6f);
  EXPECT_EQ(calls, 2);
}

TEST(AnimationEventTest, MissingArrayAndUnusableTimesDoNothing) {
  const std::vector<Event> events{Event(0.0f, 1, {})};
  Recorder r;
  r.context.UpdateAnimationEvents(nullptr, true, 0.5f);
  r.context.FireAnimationEventsFor(nullptr, 0.5f);
  r.Update(events, true, std::numeric_limits<float>::quiet_NaN());
  r.Update(events, true, std::numeric_limits<float>::infinity());
  EXPECT_TRUE(r.fired.empty());
  EXPECT_EQ(r.context.loopCounter, 0);
  r.Update(events, true, 1e30f);  // huge but finite: counted, no overflow
  EXPECT_EQ(r.fired.size(), 2u);  // catch-up of pass 1, then the new pass at its start
}

TEST(AnimationEventTest, NegativeLoopingTimeKeepsItsSign) {
  const std::vector<Event> events{Event(0.0f, 1, {})};
  Recorder r;
  r.Update(events, true, -0.5f);  // truncated loops 0, fraction -0.5: not yet due
  EXPECT_TRUE(r.fired.empty());
}

}  // namespace
}  // namespace quom::test
