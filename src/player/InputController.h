#pragma once
// The player's movement controllers: the active one moves the body, turns the head and places
// the hands once per physics step. Horse riding installs controllers of its own through
// Player::SetInputController.

namespace quom {

class Mechanism;
class Player;

class InputController {
public:
  explicit InputController(Mechanism* vehicle = nullptr) : vehicle(vehicle) {}
  virtual ~InputController() = default;

  Mechanism* vehicle = nullptr;  // what the controller drives; none for the two defaults

  virtual void OnEnter(Player&) {}
  virtual void OnExit(Player&) {}
  virtual void OnFixedUpdateControl(Player&) {}
  virtual void OnLateUpdateControl(Player&) {}
};

// Keyboard and mouse, and the phone's touch overlay, which raises the same inputs.
class KeyboardController : public InputController {
public:
  void OnFixedUpdateControl(Player& player) override;
};

// A headset with two tracked controllers: stick walking or teleporting, snap turns, tracked hands.
class VRController : public InputController {
public:
  void OnEnter(Player& player) override;
  void OnFixedUpdateControl(Player& player) override;
};

}  // namespace quom
