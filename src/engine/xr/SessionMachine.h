#pragma once
// Inside engine/xr: what the game does at each session state the runtime reports. The runtime
// drives the session's life; the game answers ready with a begin, stopping with an end, and a
// loss or an exit it did not ask for by giving the headset up.

#include <openxr/openxr.h>

namespace engine {

struct SessionMachine {
  enum class Action {
    NONE,
    BEGIN,     // xrBeginSession (the frame loop starts)
    END,       // xrEndSession (the frame loop stops)
    FINISHED,  // the exit the game asked for is done: destroy the session
    LOST,      // the session is being lost: give the headset up
    ENDED,     // the runtime ended the session unasked: give the headset up
  };

  XrSessionState state         = XR_SESSION_STATE_UNKNOWN;
  bool           running       = false;  // begun and not ended: wait, begin and end frame run
  bool           exitRequested = false;  // the game asked the runtime to end the session

  // The state the runtime reports now; the caller does what the action says and then tells
  // the machine whether a begin or an end went through (Begun, Ended).
  Action OnState(XrSessionState next) {
    state = next;
    switch (next) {
      case XR_SESSION_STATE_READY: return running || exitRequested ? Action::NONE : Action::BEGIN;
      case XR_SESSION_STATE_STOPPING: return running ? Action::END : Action::NONE;
      case XR_SESSION_STATE_LOSS_PENDING: return Action::LOST;
      case XR_SESSION_STATE_EXITING: return exitRequested ? Action::FINISHED : Action::ENDED;
      default: return Action::NONE;
    }
  }
  void Begun() { running = true; }
  void Ended() { running = false; }
  bool focused() const { return state == XR_SESSION_STATE_FOCUSED; }
  // The runtime shows the game's frames (it may still tell a frame not to render).
  bool visible() const { return state == XR_SESSION_STATE_VISIBLE || state == XR_SESSION_STATE_FOCUSED; }
};

}  // namespace engine
