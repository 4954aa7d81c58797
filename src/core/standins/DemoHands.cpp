/*
 * Plays two scripts against game time, both driven from DemoHands::Update and each with its own
 * phase. The right-hand script wears a hat, grabs an item, carries it and drops it, then waits
 * until the item has left the director's registry. The left-hand script runs first in each update
 * and takes a hair strand, pulls it and moves on until the hand no longer holds it. Hands are
 * moved through their rigid bodies, at positions computed from a stored start point plus a share
 * of an offset.
 */
#include "core/standins/DemoHands.h"

#include <cstdio>

#include "core/director/GameDirector.h"
#include "core/items/FingerAnimator.h"
#include "companion/Companion.h"
#include "core/items/HeadState.h"
#include "core/items/Item.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"

namespace quom {

REGISTER_COMPONENT(DemoCharacter);
REGISTER_COMPONENT(DemoHandState);
REGISTER_COMPONENT(DemoHands);

void DemoCharacter::OnCharacterAwake() { GameDirector::characters().Add(engine::Ref<Character>(this)); }

// Only the content settings are visited; the phases, start points and held strand are run-time
// state and begin at their defaults.
void DemoHands::Fields(engine::FieldVisitor& v) {
  v.Visit("m_character", m_character);
  v.Visit("m_item", m_item);
  v.Visit("m_hat", m_hat);
  v.Visit("m_wearTime", m_wearTime);
  v.Visit("m_grabTime", m_grabTime);
  v.Visit("m_dropTime", m_dropTime);
  v.Visit("m_hatPosition", m_hatPosition);
  v.Visit("m_carryOffset", m_carryOffset);
  v.Visit("m_companion", m_companion);
  v.Visit("m_strandBone", m_strandBone);
  v.Visit("m_hairGrabTime", m_hairGrabTime);
  v.Visit("m_hairPullTime", m_hairPullTime);
  v.Visit("m_hairPullOffset", m_hairPullOffset);
  v.Visit("m_hairAwayTime", m_hairAwayTime);
  v.Visit("m_hairAwayOffset", m_hairAwayOffset);
}

namespace {
std::string Format(const engine::Vector3& p) {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "(%.2f, %.2f, %.2f)", double(p.x), double(p.y), double(p.z));
  return buffer;
}
}  // namespace

// t runs from 0 to 1 along the carry. Each position is computed from m_handStart and not from the
// last one, so errors don't add up over the frames.
void DemoHands::MoveHand(float t) {
  Character* c = m_character.Get();
  HandState* hand = c ? c->rightHandState() : nullptr;
  Item* self = hand ? hand->selfItem() : nullptr;
  engine::Rigidbody* body = self ? self->rigidBody() : nullptr;
  if (!body) return;
  body->MovePosition(m_handStart + m_carryOffset * t);
}

void DemoHands::PlaceLeftTarget(const engine::Vector3& point, bool teleport) {
  Character* c = m_character.Get();
  HandState* hand = c ? c->leftHandState() : nullptr;
  Item* self = hand ? hand->selfItem() : nullptr;
  engine::Rigidbody* body = self ? self->rigidBody() : nullptr;
  FingerAnimator* fingers = hand ? hand->fingerAnimator() : nullptr;
  engine::Transform* target = fingers ? fingers->targetBone.Get() : nullptr;
  if (!body || !target) return;
  // The body is moved, but the finger target has to land on the point, so the target's present
  // offset from the hand is subtracted. With the target 0.1 ahead of the hand in x and the point
  // at x = 1.0, the hand goes to 0.9.
  const engine::Vector3 handPos = point - (target->position() - self->transform()->position());
  if (teleport) {
    // Transform and body are both set at once, so the pickup that follows in the same update finds
    // the hand already at the strand.
    self->transform()->SetPosition(handPos);
    body->SetPosition(handPos);
  } else {
    body->MovePosition(handPos);
  }
}

void DemoHands::UpdateHairGrab(float now) {
  Character* c = m_character.Get();
  HandState* hand = c ? c->leftHandState() : nullptr;
  if (m_hairPhase == HairPhase::WAITING) {
    if (now < m_hairGrabTime) return;
    // Set before the checks, so every early return below ends the script and the grab is tried
    // just once.
    m_hairPhase = HairPhase::DONE;
    if (!m_companion) m_companion = engine::Ref<Companion>(GameDirector::FirstRegisteredCompanion());
    Companion* companion = m_companion.Get();
    engine::Transform* bone = companion ? companion->transform()->FindDeep(m_strandBone) : nullptr;
    Item* strand = bone ? bone->gameObject()->GetComponent<Item>() : nullptr;
    // The parent is required because the segment's middle is computed between this bone and its
    // parent.
    if (!hand || !strand || !bone->parent()) {
      engine::LogError("[DemoHands] No left hand or no hair strand " + m_strandBone + " to take");
      return;
    }
    // The hand closes around the middle of the strand's segment.
    m_hairStart = (bone->position() + bone->parent()->position()) * 0.5f;
    PlaceLeftTarget(m_hairStart, /*teleport=*/true);
    if (!hand->Pickup(strand)) return;
    m_strand    = strand;
    m_hairPhase = HairPhase::PULLING;
    engine::Log("[DemoHands] took the hair strand " + m_strandBone + " with the left hand at " + Format(m_hairStart));
    return;
  }
  if (m_hairPhase == HairPhase::DONE) return;
  Item* strand = m_strand.Get();
  // Covers a hand, strand or grip that is gone, whatever ended it. This is the way out of the AWAY
  // phase, which has no time limit.
  if (!hand || !strand || hand->heldItem.Get() != strand) {
    m_hairPhase = HairPhase::DONE;
    engine::Log("[DemoHands] the hair strand " + m_strandBone + " came loose from the left hand");
    return;
  }
  const float pullEnd = m_hairGrabTime + m_hairPullTime;
  if (m_hairPhase == HairPhase::PULLING) {
    // With the default times, 4.5 s gives t = 0.5 and half the pull offset, (0.03, -0.02, 0). A
    // pull time of zero goes straight to the end and avoids the division.
    const float t = m_hairPullTime > 0 ? std::min(1.0f, (now - m_hairGrabTime) / m_hairPullTime) : 1.0f;
    PlaceLeftTarget(m_hairStart + m_hairPullOffset * t, false);
    if (now >= pullEnd) {
      m_hairPhase = HairPhase::AWAY;
      engine::Log("[DemoHands] pulled the hair strand to " + Format(strand->transform()->position()) +
                  "; the left hand moves away");
    }
    return;
  }
  const float t = m_hairAwayTime > 0 ? std::min(1.0f, (now - pullEnd) / m_hairAwayTime) : 1.0f;
  // Starts from the full pull offset, so the hand doesn't jump between phases. Once t reaches 1 it
  // stays at the far point while the strand holds.
  PlaceLeftTarget(m_hairStart + m_hairPullOffset + m_hairAwayOffset * t, false);
}

void DemoHands::Update() {
  Character* c = m_character.Get();
  if (!c) return;
  const float now = engine::Time::time();
  UpdateHairGrab(now);
  HandState* hand = c->rightHandState();
  Item* item = m_item.Get();

  // These phase checks are separate ifs and not a chain, so a late first update can run through
  // several steps in one call, in order.
  if (m_phase == Phase::WAITING && now >= m_wearTime) {
    m_phase = Phase::WEARING;
    HeadState* head = c->headState();
    Item* hat = m_hat.Get();
    if (head && hat) {
      head->WearOnHead(hat, m_hatPosition, HoldType::OBJECT, 1.0f);
      engine::Log("[DemoHands] " + hat->gameObject()->name() + " worn on the head");
    } else {
      // The phase has already advanced, so a missing hat doesn't keep the item from being grabbed.
      engine::LogError("[DemoHands] No head or no hat to wear");
    }
  }
  if (m_phase == Phase::WEARING && now >= m_grabTime) {
    m_phase = Phase::HOLDING;
    if (!hand || !item) {
      engine::LogError("[DemoHands] No right hand or no item to grab");
      m_phase = Phase::DONE;
      return;
    }
    // Read before the grab, as the carry is measured from here. Without a body the value isn't
    // used, since MoveHand makes the same check.
    if (Item* self = hand->selfItem(); self && self->rigidBody()) m_handStart = self->rigidBody()->position();
    hand->GrabItemRigidBody(item);
    engine::Log("[DemoHands] grabbed " + item->gameObject()->name() + " with the right hand");
  }
  if (m_phase == Phase::HOLDING) {
    const float span = m_dropTime - m_grabTime;
    // With the defaults, grab at 1 and drop at 3, the span is 2 and at 2 s the hand has gone half
    // way, by (0.15, 0.1, 0). The cap at 1 keeps a late frame from overshooting.
    MoveHand(span > 0 ? std::min(1.0f, (now - m_grabTime) / span) : 1.0f);
    if (!m_loggedHold && item && hand && now >= 0.5f * (m_grabTime + m_dropTime)) {
      m_loggedHold = true;
      // Four characters of the blend's text leave two decimals, such as 0.50 from 0.500000.
      engine::LogDebug("[DemoHands] holding " + item->gameObject()->name() + " at " + Format(item->transform()->position()) +
                  ", blend " + std::to_string(hand->blendProgress()).substr(0, 4) + ", held by " +
                  std::to_string(item->occupyStateCount()) + " holder(s)");
    }
    if (now >= m_dropTime) {
      m_phase     = Phase::DROPPED;
      m_droppedAt = now;
      // The hand was given its last carry position above, so the drop comes after the whole path.
      if (hand) hand->AttemptDrop();
      if (item) engine::Log("[DemoHands] dropped " + item->gameObject()->name());
    }
  }
  if (m_phase == Phase::DROPPED) {
    if (!item) {
      m_phase = Phase::DONE;
      return;
    }
    // Checked again on each update until the registry no longer lists the item, so the time logged
    // is accurate to about a frame.
    if (!GameDirector::items().Contains(engine::Ref<Item>(item))) {
      m_phase = Phase::DONE;
      char seconds[32];
      std::snprintf(seconds, sizeof(seconds), "%.1f", double(now - m_droppedAt));
      engine::LogDebug("[DemoHands] " + item->gameObject()->name() + " left the item registry " + seconds +
                  " s after the drop");
    }
  }
}

}  // namespace quom
