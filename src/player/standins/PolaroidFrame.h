#pragma once
// Stand-in for the photo frame until the photography items land: an item both hands may hold.
// A second hand takes it (keyboard and touch: the holding hand's action with the other hand
// empty; VR: both triggers held with the empty hand within 0.2 m of it), and held by both it
// tears (keyboard and touch: both actions pressed within 0.2 s; VR: the hands pulled more
// than 0.4 m apart). A torn frame is dropped and destroyed; there is no picture and no torn
// halves. It logs what it fakes.

#include <array>
#include <cstdint>

#include "core/items/Item.h"

namespace quom {

class PlayerHandState;

class PolaroidFrame : public Item {
public:
  static constexpr float kTearWindow = 0.2f;  // seconds between the two actions
  static constexpr float kReach      = 0.2f;  // metres from the empty hand to the frame (VR)
  static constexpr float kPullApart  = 0.4f;  // metres between the two hands (VR)

  void OnItemAwake() override;
  void OnItemFixedUpdate() override;
  void OnPostPickup() override;
  // Drops the frame from every holder and destroys it.
  void Tear();

private:
  // Hand i (0 right, 1 left) of the player holding the frame, or none.
  PlayerHandState* Holder(int i) const;
  std::array<int64_t, 2> m_seenDown{{-1, -1}};    // the action's last down edge handled, per hand
  std::array<bool, 2>    m_awaitRelease{{false, false}};  // a press under way at a pickup is not a new one
  static constexpr double kNever = -1e9;
  std::array<double, 2>  m_downTime{{kNever, kNever}};  // game time of the last action press, per hand
  bool                   m_torn = false;
};

}  // namespace quom
