#pragma once
// Stand-in for the player taking the companion by the hand until the player's scripted input
// does it: at set times the player's hand reaches her right hand, takes it, pulls it along and
// lets go, logging the grab and the drop.

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Math.h"

namespace quom {

class Companion;
class PlayerHandState;

class ScriptedHandGrab : public engine::Component {
public:
  // [Content] times in game seconds since the scene started
  engine::Ref<PlayerHandState> m_hand;
  engine::Ref<Companion>       m_companion;  // none: the first registered companion at the grab
  float                        m_grabTime = 16;
  float                        m_dragTime = 1.5f;  // seconds of pulling
  float                        m_dropTime = 18;
  engine::Vector3              m_dragOffset{0.8f, 0, 0};

  void Fields(engine::FieldVisitor& v) override;
  void Update() override;

private:
  enum class Phase { WAITING, PULLING, DONE };
  // Holds the hand's wrist at a world point (kept in head space, as a keyboard hold keeps it):
  // the hand body's drive takes it there. False without a player head.
  bool HoldHandAt(const engine::Vector3& point);
  Phase           m_phase = Phase::WAITING;
  engine::Vector3 m_start;
};

}  // namespace quom
