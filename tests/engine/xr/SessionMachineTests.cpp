// What the game does at each session state the runtime reports, in each of its own states.
#include <gtest/gtest.h>

#include <string>

#include "engine/xr/SessionMachine.h"

namespace engine {
namespace {

using A = SessionMachine::Action;

struct Row {
  XrSessionState next;
  // The action when the session is: not running, running, not running after the game asked to
  // exit, running after the game asked to exit.
  A idle, running, idleExit, runningExit;
};

const Row kTable[] = {
    {XR_SESSION_STATE_UNKNOWN, A::NONE, A::NONE, A::NONE, A::NONE},
    {XR_SESSION_STATE_IDLE, A::NONE, A::NONE, A::NONE, A::NONE},
    // Ready begins a session once; a ready that comes while it runs or after the game asked
    // to leave begins nothing.
    {XR_SESSION_STATE_READY, A::BEGIN, A::NONE, A::NONE, A::NONE},
    {XR_SESSION_STATE_SYNCHRONIZED, A::NONE, A::NONE, A::NONE, A::NONE},
    {XR_SESSION_STATE_VISIBLE, A::NONE, A::NONE, A::NONE, A::NONE},
    {XR_SESSION_STATE_FOCUSED, A::NONE, A::NONE, A::NONE, A::NONE},
    // Stopping ends a running session only: an end without a begin is refused by the runtime.
    {XR_SESSION_STATE_STOPPING, A::NONE, A::END, A::NONE, A::END},
    // A loss gives the headset up whatever the game was doing.
    {XR_SESSION_STATE_LOSS_PENDING, A::LOST, A::LOST, A::LOST, A::LOST},
    // Exiting is the end the game asked for, or one the runtime chose.
    {XR_SESSION_STATE_EXITING, A::ENDED, A::ENDED, A::FINISHED, A::FINISHED},
};

TEST(SessionMachine, EachStateInEachOfTheGamesStates) {
  for (const Row& row : kTable) {
    const A expected[4] = {row.idle, row.running, row.idleExit, row.runningExit};
    for (int column = 0; column < 4; ++column) {
      SessionMachine m;
      m.running       = (column & 1) != 0;
      m.exitRequested = (column & 2) != 0;
      EXPECT_EQ(int(m.OnState(row.next)), int(expected[column]))
          << "state " << int(row.next) << ", running " << m.running << ", exit asked " << m.exitRequested;
      EXPECT_EQ(m.state, row.next);
      EXPECT_EQ(m.focused(), row.next == XR_SESSION_STATE_FOCUSED);
      EXPECT_EQ(m.visible(), row.next == XR_SESSION_STATE_VISIBLE || row.next == XR_SESSION_STATE_FOCUSED);
    }
  }
}

TEST(SessionMachine, AWholeLifeBeginsOnceAndEndsOnce) {
  // The runtime's usual order, and a second ready while running (a runtime may repeat itself).
  SessionMachine m;
  std::string actions;
  auto step = [&](XrSessionState s) {
    const A a = m.OnState(s);
    if (a == A::BEGIN) m.Begun(), actions += "begin ";
    if (a == A::END) m.Ended(), actions += "end ";
    if (a == A::FINISHED) actions += "finished ";
    if (a == A::ENDED) actions += "ended ";
  };
  for (XrSessionState s : {XR_SESSION_STATE_IDLE, XR_SESSION_STATE_READY, XR_SESSION_STATE_READY,
                           XR_SESSION_STATE_SYNCHRONIZED, XR_SESSION_STATE_VISIBLE, XR_SESSION_STATE_FOCUSED})
    step(s);
  EXPECT_TRUE(m.running);
  EXPECT_TRUE(m.focused());
  m.exitRequested = true;
  for (XrSessionState s : {XR_SESSION_STATE_VISIBLE, XR_SESSION_STATE_SYNCHRONIZED, XR_SESSION_STATE_STOPPING,
                           XR_SESSION_STATE_STOPPING, XR_SESSION_STATE_IDLE, XR_SESSION_STATE_EXITING})
    step(s);
  EXPECT_EQ(actions, "begin end finished ");
  EXPECT_FALSE(m.running);
}

}  // namespace
}  // namespace engine
