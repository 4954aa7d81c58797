/*
 * Checks how coroutines started on a component advance with the frame loop. StartRoutine runs the
 * body up to its first wait, and StepFrame resumes it once that wait is over, at the point of the
 * frame the wait stands for. The bodies log counters and clocks as they resume, so the log shows
 * where in the frame they ran. RoutineHandle is the view from outside, used to ask whether a
 * routine still runs, to stop it or to wait on it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Core.h"

using namespace engine;

namespace {

class Host : public Component {
public:
  int updates = 0;
  void Update() override { ++updates; }
};

class RoutineTest : public ::testing::Test {
protected:
  World world;
  Host* host = GameObject::Create("host")->AddComponent<Host>();
  std::vector<std::string> log;
};

// The coroutine holds log by reference across its waits, so the vector must outlive the last
// resume; the fixture's member does.
Routine Steps(std::vector<std::string>& log, Host* host) {
  log.push_back("first:" + std::to_string(host->updates));
  co_await NextFrame();
  log.push_back("frame:" + std::to_string(host->updates));  // after this frame's Update
  co_await EndOfFrame();
  log.push_back("end:" + std::to_string(Time::frameCount()));
  co_await NextPhysicsStep();
  log.push_back("physics:" + std::to_string(Time::physicsStepCount()));
  co_await Seconds(0.5);
  log.push_back("seconds");
}

TEST_F(RoutineTest, EveryWaitKindResumesAtItsPointInTheFrame) {
  RoutineHandle h = host->StartRoutine(Steps(log, host));
  EXPECT_EQ(log, (std::vector<std::string>{"first:0"}));  // first step ran inside StartRoutine
  world.StepFrame(0.01f);  // no physics step
  EXPECT_EQ(log, (std::vector<std::string>{"first:0", "frame:1", "end:1"}));
  world.StepFrame(0.01f);  // one physics step
  EXPECT_EQ(log.back(), "physics:1");
  float started = Time::time();
  while (h.Running() && Time::time() < 5) world.StepFrame(0.1f);
  EXPECT_EQ(log.back(), "seconds");
  EXPECT_GE(Time::time() - started, 0.5f - 1e-4f);
  // Frames of 0.1 can overshoot a wait of 0.5 by up to one frame, hence the range from 0.5 to 0.6.
  // The 1e-4 absorbs float rounding.
  EXPECT_LE(Time::time() - started, 0.6f + 1e-4f);
  EXPECT_FALSE(h.Running());
}

TEST_F(RoutineTest, UnscaledSecondsIgnoreTimeScale) {
  bool done = false;
  // done is a parameter and not a capture: parameters are stored in the coroutine frame, while
  // captures stay in the lambda object, which must then outlive the routine.
  auto r = [](bool& done) -> Routine {
    co_await UnscaledSeconds(0.3);
    done = true;
  };
  Time::SetTimeScale(0);
  host->StartRoutine(r(done));
  // Two frames give 0.2 s, short of 0.3. Two more give 0.4, far enough past it that rounding
  // cannot decide the result.
  for (int i = 0; i < 2; ++i) world.StepFrame(0.1f);
  EXPECT_FALSE(done);
  for (int i = 0; i < 2; ++i) world.StepFrame(0.1f);
  EXPECT_TRUE(done);
  EXPECT_EQ(Time::time(), 0.0f);
  Time::SetTimeScale(1);
}

Routine StopsItself(RoutineHandle* self, int& count) {
  ++count;
  co_await NextFrame();
  ++count;
  self->Stop();  // ends at its next wait
  ++count;
  co_await NextFrame();
  ++count;  // never reached
}

TEST_F(RoutineTest, StopFromInsideEndsAtTheNextWait) {
  int count = 0;
  RoutineHandle h;
  // The first step runs before h is assigned. The routine gets the address and reads it only after
  // its first wait, when h holds the handle.
  h = host->StartRoutine(StopsItself(&h, count));
  world.StepFrame(0);
  world.StepFrame(0);
  // One from StartRoutine and two from the first frame, as Stop lets the body run on to its next
  // wait. The second frame adds nothing.
  EXPECT_EQ(count, 3);
  EXPECT_FALSE(h.Running());
  h.Stop();  // stopping a finished routine is harmless
}

Routine Child(std::vector<std::string>& log) {
  log.push_back("child start");
  co_await NextFrame();
  log.push_back("child end");
}

Routine Parent(std::vector<std::string>& log) {
  log.push_back("parent start");
  co_await Child(log);
  log.push_back("parent after child");
}

TEST_F(RoutineTest, NestedRoutineRunsInlineAndParentContinues) {
  host->StartRoutine(Parent(log));
  EXPECT_EQ(log, (std::vector<std::string>{"parent start", "child start"}));
  // One frame is enough, because the child's end and the parent's next line fall into the same
  // resume.
  world.StepFrame(0);
  EXPECT_EQ(log, (std::vector<std::string>{"parent start", "child start", "child end", "parent after child"}));
}

Routine WaitsOn(RoutineHandle other, bool& resumed) {
  co_await other;
  resumed = true;
}

TEST_F(RoutineTest, WaitingOnASeparateRoutineAndOnARequest) {
  auto slow = [](int frames) -> Routine {
    for (int i = 0; i < frames; ++i) co_await NextFrame();
  };
  RoutineHandle other = host->StartRoutine(slow(3));
  bool resumed = false;
  host->StartRoutine(WaitsOn(other, resumed));
  world.StepFrame(0);
  world.StepFrame(0);
  EXPECT_FALSE(resumed);
  world.StepFrame(0);  // other ends in this frame's pass; the waiter sees it next
  world.StepFrame(0);
  EXPECT_TRUE(resumed);

  struct Request : PendingRequest {
    bool done = false;
    bool IsDone() const override { return done; }
  };
  auto req = std::make_shared<Request>();
  bool got = false;
  // The shared pointer is passed by value, so the coroutine frame keeps the request alive while it
  // waits on it.
  auto waiter = [](std::shared_ptr<Request> r, bool& got) -> Routine {
    co_await *r;
    got = true;
  };
  host->StartRoutine(waiter(req, got));
  world.StepFrame(0);
  EXPECT_FALSE(got);
  req->done = true;
  world.StepFrame(0);
  EXPECT_TRUE(got);
}

TEST_F(RoutineTest, RoutinesEndWithTheirHost) {
  struct Probe {
    bool* freed;
    ~Probe() { *freed = true; }
  };
  bool freed = false, reached = false;
  auto r = [](bool* freed, bool& reached) -> Routine {
    Probe p{freed};
    co_await Seconds(100);
    reached = true;
  };
  host->StartRoutine(r(&freed, reached));
  Destroy(host->gameObject());
  world.StepFrame(0);
  EXPECT_TRUE(freed);  // the frame and its locals are released
  EXPECT_FALSE(reached);
}

TEST_F(RoutineTest, ExceptionStopsOnlyThatRoutine) {
  LogCapture capture;
  auto bad = []() -> Routine {
    co_await NextFrame();
    throw std::runtime_error("Cannot write value again");
  };
  RoutineHandle h = host->StartRoutine(bad());
  world.StepFrame(0);
  EXPECT_FALSE(h.Running());
  EXPECT_TRUE(capture.Contains("Cannot write value again"));
}

}  // namespace
