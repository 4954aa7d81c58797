#pragma once
// Inside engine/xr: a session on an OpenXR runtime found through the installed loader. It opens
// an instance with the graphics binding the game's GL context allows (GLX or EGL, or none for a
// headless run), the headset's system and a session whose life the runtime's events drive; it
// runs the frame loop with the game's frames, draws the two eyes through the main camera into
// the runtime's swapchains and mirrors one eye in the window, and reads the controllers through
// one action set. This header carries no OpenXR type.

#include <memory>
#include <string>

#include "engine/xr/XRPrivate.h"

namespace engine {

// What the session reports to the device table each frame.
struct XRSessionDevices {
  XRPose             head;
  XRControllerInputs hands[2];                     // 0 left, 1 right
  bool               handBound[2] = {true, true};  // a controller with a profile is in the hand
};

class OpenXRSession {
public:
  // Asks the loader for a runtime, its headset and a session. nullptr when one of them is
  // missing or refused; outLine then holds the one line to log (empty when no runtime is
  // installed at all).
  static std::unique_ptr<OpenXRSession> Open(bool diagnostics, std::string& outLine);
  ~OpenXRSession();  // destroys what is left, without ceremony
  OpenXRSession(const OpenXRSession&)            = delete;
  OpenXRSession& operator=(const OpenXRSession&) = delete;

  const std::string& runtimeName() const;
  const std::string& systemName() const;

  // The input phase: the runtime's events, then, while the session runs, the frame's wait and
  // begin and the head and controllers at the frame's display time. The controllers' buttons
  // rest unless vrInput (the game asks for VR input).
  void Input(XRSessionDevices& devices, bool vrInput);
  // The render phase: ends the frame Input began, with the eyes when they were drawn.
  void Render();
  // Why the session is over when the runtime lost or ended it, or a call failed: the line to
  // log before the game returns to the simulated headset. Empty while it works.
  const std::string& failure() const;
  // The game quits: asks the runtime to end the session and follows it to its end (a few
  // seconds at most), then logs one line.
  void End();

  void SetDiagnostics(bool on);  // on: logs the runtime's details now, and each profile change

  // Tests
  bool focused() const;
  bool running() const;

  struct Impl;

private:
  explicit OpenXRSession(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m;
};

}  // namespace engine
