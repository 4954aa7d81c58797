#include "companion/standins/ScriptedHandGrab.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "companion/BodyPartItem.h"
#include "core/director/GameDirector.h"
#include "core/items/HandState.h"
#include "companion/Companion.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"

namespace quom {

REGISTER_COMPONENT(ScriptedHandGrab);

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

void ScriptedHandGrab::Update() {
  if (m_phase == Phase::DONE) return;
  const float now = engine::Time::time();
  HandState* hand = m_hand.Get();
  Item* self = hand ? hand->selfItem() : nullptr;
  engine::Rigidbody* body = self ? self->rigidBody() : nullptr;
  if (m_phase == Phase::WAITING) {
    if (now < m_grabTime) return;
    m_phase = Phase::DONE;
    // The scene's companion arrives from the pool at the first start: without a named one, take her.
    if (!m_companion) m_companion = GameDirector::FirstRegisteredCompanion();
    Companion* her = m_companion.Get();
    Marionel* ragdoll = her ? her->marionel() : nullptr;
    engine::Rigidbody* herHand = ragdoll && ragdoll->muscles.size() > 9 ? ragdoll->muscles[9].rigidbody : nullptr;
    BodyPartItem* part = herHand ? herHand->GetComponent<BodyPartItem>() : nullptr;
    if (!body || !part) {
      engine::LogError("[ScriptedHandGrab] No hand or no right hand of hers to take");
      return;
    }
    // The hand closes where her hand is.
    m_start = herHand->position();
    self->transform()->SetPosition(m_start);
    body->SetPosition(m_start);
    hand->GrabItemRigidBody(part);
    if (!part->IsPickedUp()) {
      engine::Log("[ScriptedHandGrab] she did not let the hand take hers");
      return;
    }
    m_phase = Phase::PULLING;
    engine::Log("[ScriptedHandGrab] took her right hand at " + Format(m_start) + " and pulls");
    return;
  }
  const float t = m_dragTime > 0 ? std::min(1.0f, (now - m_grabTime) / m_dragTime) : 1.0f;
  if (body) body->MovePosition(m_start + m_dragOffset * t);
  if (now < m_dropTime) return;
  m_phase = Phase::DONE;
  if (hand) hand->AttemptDrop();
  Companion* her = m_companion.Get();
  engine::Rigidbody* pelvis = her ? her->spine1RigidBody() : nullptr;
  engine::Log("[ScriptedHandGrab] let go of her right hand; her pelvis is at " +
              (pelvis ? Format(pelvis->position()) : std::string("(none)")));
}

}  // namespace quom
