/*
 * Lets two hands hold one item and tear it. Each fixed step counts the holding hands: with one it
 * looks for the gesture that adds the other hand, with two for the gesture that tears. Off VR both
 * gestures are new action presses, so the press edges already used and the presses still down from
 * a pickup are remembered per hand.
 */
#include "player/standins/PolaroidFrame.h"

#include <cmath>

#include "core/director/GameDirector.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "player/Player.h"
#include "player/PlayerHandState.h"

namespace quom {

REGISTER_COMPONENT(PolaroidFrame);

void PolaroidFrame::OnItemAwake() {
  engine::Log("[PolaroidFrame stand-in] " + gameObject()->name() +
              ": a frame two hands hold and tear; no picture, no torn halves");
}

PlayerHandState* PolaroidFrame::Holder(int i) const {
  const Player* p = GameDirector::player.Get();
  PlayerHandState* hand = p ? p->playerHandState(i == 0) : nullptr;
  return hand && hand->heldItem.Get() == this ? hand : nullptr;
}

// The press that took the frame (or joined the second hand) is still down now; only a later one
// is the holding hand's action.
void PolaroidFrame::OnPostPickup() {
  const Player* p = GameDirector::player.Get();
  for (int i = 0; i < 2; ++i) {
    const PlayerHandState* hand = p ? p->playerHandState(i == 0) : nullptr;
    m_awaitRelease[size_t(i)] = hand && hand->actionState.state();
  }
}

void PolaroidFrame::OnItemFixedUpdate() {
  const Player* p = GameDirector::player.Get();
  if (m_torn || !p) return;
  PlayerHandState* hands[2] = {p->rightPlayerHandState(), p->leftPlayerHandState()};
  if (!hands[0] || !hands[1]) return;
  // Runs before the holder count, so a release is noted even while nobody holds the frame.
  for (int i = 0; i < 2; ++i)
    if (!hands[i]->actionState.state()) m_awaitRelease[size_t(i)] = false;
  PlayerHandState* held[2] = {Holder(0), Holder(1)};
  const int holders = (held[0] ? 1 : 0) + (held[1] ? 1 : 0);
  if (holders == 0) return;
  const bool vr = p->controls() == Player::ControlType::VR;

  if (holders == 1) {
    const int h = held[0] ? 0 : 1, o = 1 - h;
    // The joining hand must be empty; whatever it holds is not swapped out.
    if (hands[o]->heldItem.Get()) return;
    bool take = false;
    if (vr) {
      const float reach = (hands[o]->transform()->position() - transform()->position()).magnitude();
      take = hands[0]->actionState.isHeldDown() && hands[1]->actionState.isHeldDown() && reach <= kReach;
    } else {
      HandState::ButtonState& a = hands[h]->actionState;
      // A press counts once: its edge must differ from the last one used, and it must not be the
      // press still down from the pickup.
      take = a.state() && a.lastEvent != m_seenDown[size_t(h)] && !m_awaitRelease[size_t(h)];
    }
    if (!take) return;
    // Marks both hands' current edges as used and forgets older press times, so the press that
    // joined the second hand cannot also count towards a tear.
    for (int i = 0; i < 2; ++i) m_seenDown[size_t(i)] = hands[i]->actionState.lastEvent;
    m_downTime = {{kNever, kNever}};
    if (!hands[o]->Pickup(this)) return;
    // The second hand holds it as an object, so its button is its action from now on, not a grab
    // of whatever else is near; the frame stays on the first hand's joint.
    hands[o]->holdType = HoldType::OBJECT;
    engine::Log("[PolaroidFrame stand-in] held with both hands");
    return;
  }

  if (vr) {
    const float apart = (hands[0]->transform()->position() - hands[1]->transform()->position()).magnitude();
    if (apart > kPullApart) Tear();
    return;
  }
  const double now = engine::Time::time();
  for (int i = 0; i < 2; ++i) {
    HandState::ButtonState& a = hands[i]->actionState;
    if (a.state() && a.lastEvent != m_seenDown[size_t(i)] && !m_awaitRelease[size_t(i)]) {
      m_seenDown[size_t(i)] = a.lastEvent;
      m_downTime[size_t(i)] = now;
    }
  }
  // Two unset times differ by 0 and would pass the window test, so both must first be real. Half
  // of kNever is far below any game time.
  const bool both = m_downTime[0] > kNever / 2 && m_downTime[1] > kNever / 2;
  // Presses at 10.00 and 10.15 tear the frame. At 10.00 and 10.30 they do not, but pressing the
  // first hand again at 10.45 does, since each hand keeps its latest time.
  if (both && std::fabs(m_downTime[0] - m_downTime[1]) <= kTearWindow) Tear();
}

void PolaroidFrame::Tear() {
  if (m_torn) return;
  // Set before the drops, so a nested call or a later step finds the frame already torn.
  m_torn = true;
  engine::Log("[PolaroidFrame stand-in] " + gameObject()->name() + " torn: dropped and destroyed");
  for (int i = 0; i < 2; ++i)
    if (PlayerHandState* h = Holder(i)) h->AttemptDrop();
  engine::Destroy(gameObject());
}

}  // namespace quom
