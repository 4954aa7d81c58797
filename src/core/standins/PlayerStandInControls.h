#pragma once
// Drives the player stand-in from the keyboard and mouse until the player's own input lands:
// the mouse position and buttons feed the pointer and the hands' grip buttons, WASD walks the
// body (and the head with it), the arrow keys turn and tilt the head, V switches between the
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
  void Update() override;

  // One frame of input: mouse position (pixels), left and right button, walk (x right, y
  // forward, -1..1) and turn (x yaw, y pitch, -1..1). Update calls it with the devices' state;
  // tests call it directly.
  void Drive(const engine::Vector2& mouse, bool leftButton, bool rightButton, const engine::Vector2& walk,
             const engine::Vector2& turn, float dt);

private:
  // Where the body was after the last frame: a body moved by something else (a map waypoint)
  // takes the head along on the next one.
  engine::Vector3 m_lastBodyPosition;
  bool            m_hasLastBodyPosition = false;
};

}  // namespace quom
