#pragma once
// Drives the player stand-in until the player's own input lands. The player's input actions
// (InputActions_quom) feed the pointer, the hands' buttons and the walking vector (WASD, the
// overlay's joystick, the VR left stick); this component walks the body (and the head with
// it). Its own developer keys: the arrows turn and tilt the head, V switches between the
// keyboard and VR control types.

#include "engine/core/Component.h"
#include "engine/math/Math.h"

namespace quom {

class Player;

class PlayerStandInControls : public engine::Component {
public:
  // [Content]
  engine::Ref<Player> m_player;
  float m_walkSpeed = 1.5f;  // m/s
  float m_turnSpeed = 90;    // degrees per second

  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;  // binds the player's input actions
  void Start() override;  // and the overlay's events, once the overlay exists
  void Update() override;

  // Walks (x right, y forward) and turns (x yaw, y pitch) the body and head for one frame.
  void DriveBody(const engine::Vector2& walk, const engine::Vector2& turn, float dt);

private:
  // Where the body was after the last frame: a body moved by something else (a map waypoint)
  // takes the head along on the next one.
  engine::Vector3 m_lastBodyPosition;
  bool            m_hasLastBodyPosition = false;
};

}  // namespace quom
