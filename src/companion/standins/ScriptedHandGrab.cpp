/*
 * Plays one scripted grab over many frames: at the grab time the player's hand jumps to the
 * companion's right hand and takes it, then drags it along an offset and lets go at the drop time.
 * Update runs this as a one-way sequence of phases, and any failure ends it for good. The point
 * where the grab began is kept as the base for every later pull position.
 */
#include "companion/standins/ScriptedHandGrab.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "companion/body/BodyPartItem.h"
#include "core/director/GameDirector.h"
#include "companion/Companion.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "player/Player.h"
#include "player/PlayerHandState.h"

namespace quom {

REGISTER_COMPONENT(ScriptedHandGrab);

// The phase and the start point are not visited: they are run-time state, set by Update.
void ScriptedHandGrab::Fields(engine::FieldVisitor& v) {
  v.Visit("m_hand", m_hand);
  v.Visit("m_companion", m_companion);
  v.Visit("m_grabTime", m_grabTime);
  v.Visit("m_dragTime", m_dragTime);
  v.Visit("m_dropTime", m_dropTime);
  v.Visit("m_dragOffset", m_dragOffset);
}

namespace {
std::string Format(const engine::Vector3& p) {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "(%.2f, %.2f, %.2f)", double(p.x), double(p.y), double(p.z));
  return buffer;
}
}  // namespace

bool ScriptedHandGrab::HoldHandAt(const engine::Vector3& point) {
  PlayerHandState* hand = m_hand.Get();
  Player* player = hand ? hand->player() : nullptr;
  engine::Transform* head = player ? player->head() : nullptr;
  if (!head) return false;
  // The point is stored relative to the head, so it moves with the head unless it is set again;
  // the pull does that on every update.
  hand->freezeKeyboardLocalPosition = head->InverseTransformPoint(point);
  return true;
}

void ScriptedHandGrab::Update() {
  if (m_phase == Phase::DONE) return;
  const double now = engine::Time::time();
  PlayerHandState* hand = m_hand.Get();
  Item* self = hand ? hand->selfItem() : nullptr;
  engine::Rigidbody* body = self ? self->rigidBody() : nullptr;
  if (m_phase == Phase::WAITING) {
    if (now < m_grabTime) return;
    // Set before the checks, so each early return below ends the script instead of retrying every
    // frame. Only a successful grab moves on to PULLING.
    m_phase = Phase::DONE;
    // The scene's companion arrives from the pool at the first start: without a named one, take her.
    if (!m_companion) m_companion = GameDirector::FirstRegisteredCompanion();
    Companion* her = m_companion.Get();
    Marionel* ragdoll = her ? her->marionel() : nullptr;
    // The size test guards index 9, the muscle used here as her right hand.
    engine::Rigidbody* herHand = ragdoll && ragdoll->muscles.size() > 9 ? ragdoll->muscles[9].rigidbody : nullptr;
    BodyPartItem* part = herHand ? herHand->GetComponent<BodyPartItem>() : nullptr;
    if (!body || !part) {
      engine::LogError("[ScriptedHandGrab] No player hand or no right hand of hers to take");
      return;
    }
    if (hand->occupied()) {
      engine::Log("[ScriptedHandGrab] the player's hand is busy: her hand is not taken");
      return;
    }
    // The player's hand jumps to hers (no walk there yet) and its wrist is held there, so the
    // hand body's drive does not pull it back before the grab holds it.
    m_start = herHand->position();
    if (!HoldHandAt(m_start)) {
      engine::LogError("[ScriptedHandGrab] The hand has no player head to hold it by");
      return;
    }
    self->transform()->SetPosition(m_start);
    body->SetPosition(m_start);
    hand->GrabItemRigidBody(part);
    // The grab can be refused. The wrist hold set above must then be released, or the player's
    // hand would stay pinned where hers was.
    if (!part->IsPickedUp()) {
      hand->freezeKeyboardLocalPosition.reset();
      engine::Log("[ScriptedHandGrab] she did not let the hand take hers");
      return;
    }
    HoldHandAt(m_start);
    m_phase = Phase::PULLING;
    engine::Log("[ScriptedHandGrab] took her right hand at " + Format(m_start) + " with " + self->gameObject()->name() +
                " and pulls");
    return;
  }
  // The hand let go by other means (a grip press): nothing left to pull.
  if (!hand || hand->heldItem.Get() == nullptr) {
    m_phase = Phase::DONE;
    engine::Log("[ScriptedHandGrab] the hand let go before the drop time");
    return;
  }
  // Share of the pull done so far, capped at 1. With the default times, 16.75 gives t = 0.5 and an
  // offset of (0.4, 0, 0); from 17.5 the full 0.8 is held until the drop at 18. A drag time of 0
  // or less jumps to the full offset at once, which also avoids dividing by zero.
  const float t = m_dragTime > 0 ? std::min(1.0f, float(now - m_grabTime) / m_dragTime) : 1.0f;
  HoldHandAt(m_start + m_dragOffset * t);
  if (now < m_dropTime) return;
  m_phase = Phase::DONE;
  hand->AttemptDrop();
  Companion* her = m_companion.Get();
  engine::Rigidbody* pelvis = her ? her->spine1RigidBody() : nullptr;
  engine::Log("[ScriptedHandGrab] let go of her right hand; her pelvis is at " +
              (pelvis ? Format(pelvis->position()) : std::string("(none)")));
}

}  // namespace quom
