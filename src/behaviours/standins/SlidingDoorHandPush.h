#pragma once
// Stand-in for the push of her sliding-door animation until her clips sweep the arm along the
// panel: the generated clip holds the arm forward and never pushes sideways, so while she plays
// a sliding-door animation and her hand of that side is within reach of the panel's box, this
// moves the panel along its track the way the mirrored push points (her animator's
// pickupReverse times her side, sign flipped for the right hand), logged at each push. A panel
// that is held still (kinematic) is not moved.

#include <string>

namespace quom {

class Companion;
class SlidingDoor;

class SlidingDoorHandPush {
public:
  static constexpr float kPushSpeed = 0.8f;   // m/s along the track
  static constexpr float kHandReach = 0.15f;  // metres from the panel's box at which her hand touches it

  // One physics step of her push on the panel; true while it pushes.
  bool Step(SlidingDoor& door, Companion& her);
  bool pushing() const { return m_pushing; }

  // +1 toward larger units, -1 smaller, 0 when her hand does not push.
  static int PushDirection(const SlidingDoor& door, Companion& her);

private:
  bool m_pushing = false;
};

}  // namespace quom
