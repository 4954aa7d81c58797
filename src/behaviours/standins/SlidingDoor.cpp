/*
 * Holds a panel on one straight track and slides it for the companion whose turn it is. Awake
 * fixes the track from the authored pose, and the first Update moves the panel to its starting
 * unit. Each physics step first puts the body back on the track, then moves it along if the
 * queue's owner is a companion in a sliding-door animation with her hand at the panel. The unit
 * functions convert between world points and panel widths from the same start position.
 */
#include "behaviours/standins/SlidingDoor.h"

#include <algorithm>
#include <cmath>

#include "companion/Companion.h"
#include "companion/hands/CompanionHandState.h"
#include "core/foundations/Instance.h"
#include "core/foundations/Tools.h"
#include "core/items/Item.h"
#include "engine/animation/Animator.h"
#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"

namespace quom {

REGISTER_COMPONENT(SlidingDoor);

using engine::Vector3;

void SlidingDoor::Fields(engine::FieldVisitor& v) {
  v.Visit("unitsMax", unitsMax);
  v.Visit("unitsMin", unitsMin);
  v.Visit("m_width", m_width);
  v.Visit("startUnit", startUnit);
  v.Visit("m_pushSpeed", m_pushSpeed);
  v.Visit("m_handReach", m_handReach);
  v.Visit("m_stuckSeconds", m_stuckSeconds);
}

void SlidingDoor::Awake() {
  // Both limits must be non-negative: they become the bounds -unitsMin and +unitsMax of later
  // clamps, whose lower bound may not exceed the upper.
  unitsMax = std::clamp(unitsMax, 0.0f, 10.0f);
  unitsMin = std::clamp(unitsMin, 0.0f, 10.0f);
  // Written as a negated test so that NaN is caught too; the width is a divisor in the unit
  // functions.
  if (!(m_width > 0)) {
    engine::LogError("[SlidingDoor stand-in] " + gameObject()->name() + ": a width of " + std::to_string(m_width) + " m, 1 m taken");
    m_width = 1;
  }
  m_startPos  = transform()->position();
  m_startRot  = transform()->rotation();
  m_filterUse = std::make_shared<FilterUse>(gameObject()->name());
}

// Shifts the panel once, after Awake has stored the authored position, so units still count from
// there and not from the shifted place.
void SlidingDoor::Update() {
  if (m_shifted) return;
  m_shifted = true;
  const Vector3 p = GetUnitPosition(startUnit);
  if (engine::Rigidbody* body = GetComponent<engine::Rigidbody>()) body->SetPosition(p);
  else transform()->SetPosition(p);
}

Vector3 SlidingDoor::GetUnitPosition(float unit) const { return m_startPos + transform()->right() * (m_width * unit); }

float SlidingDoor::GetUnitDistanceFromStart() const { return GetUnitDistanceFromStart(transform()->position()); }

float SlidingDoor::GetUnitDistanceFromStart(const Vector3& point) const {
  const Vector3 d    = point - m_startPos;
  const float   sign = Vector3::Dot(d, transform()->right()) >= 0 ? 1.0f : -1.0f;
  // The whole distance counts, not just the part along the axis: with a 1 m width, a point 0.3 m
  // along and 0.4 m aside gives 0.5.
  return sign * d.magnitude() / m_width;
}

float SlidingDoor::GetUnitDistanceFromStart(const SlidingDoor& other) const {
  const engine::Transform* mine = transform();
  const Vector3 at = other.transform()->position();
  if (Vector3::Dot(mine->forward(), other.transform()->forward()) >= 0) return GetUnitDistanceFromStart(at);
  // With a 1 m width, an opposite-facing panel 2 m along our right axis reads as 1 unit, where one
  // facing our way reads as 2.
  return GetUnitDistanceFromStart(at - mine->right() * m_width);
}

void SlidingDoor::KeepOnTrack(engine::Rigidbody& body) {
  // Taken from the stored rotation, since a contact may have turned the body before it is
  // straightened below.
  const Vector3 right = m_startRot * Vector3::right();
  const float   along = std::clamp(Vector3::Dot(body.position() - m_startPos, right), -unitsMin * m_width, unitsMax * m_width);
  const Vector3 on    = m_startPos + right * along;
  // Deviations up to 0.1 mm are left alone, so a panel already on its track is not repositioned
  // each step.
  if ((body.position() - on).sqrMagnitude() > 1e-8f) body.SetPosition(on);
  body.SetRotation(m_startRot);
  body.SetAngularVelocity(Vector3());
  float speed = Vector3::Dot(body.velocity(), right);
  // At either end only the outward speed is dropped; speed back into the range is kept.
  if ((along <= -unitsMin * m_width && speed < 0) || (along >= unitsMax * m_width && speed > 0)) speed = 0;
  body.SetVelocity(right * speed);
}

int SlidingDoor::PushDirection(Companion& her) const {
  const Companion::Animation anim = her.currentAnim();
  const bool right = anim == Companion::Animation::STAND_SLIDINGDOOR_RIGHT ||
                     anim == Companion::Animation::STAND_SLIDINGDOOR_IDLE_LOOP_RIGHT;
  const bool left = anim == Companion::Animation::STAND_SLIDINGDOOR_LEFT ||
                    anim == Companion::Animation::STAND_SLIDINGDOOR_IDLE_LOOP_LEFT;
  if (!right && !left) return 0;
  const HandState* hand = right ? her.rightHandState() : her.leftHandState();
  const Item*      palm = hand ? hand->selfItem() : nullptr;
  const engine::Animator* animator = her.animator();
  const engine::BoxCollider* box = GetComponent<engine::BoxCollider>();
  if (!palm || !animator || !box) return 0;
  // Her hand's distance from the panel's box, in the panel's frame.
  const Vector3 local = transform()->InverseTransformPoint(palm->transform()->position()) - box->center();
  const Vector3 half  = box->size() * 0.5f;
  // Each axis holds how far the hand lies outside the box, 0 when within it. A hand 0.1 m beyond
  // one face and inside on the other axes is 0.1 m away, which the default reach of 0.15 m
  // accepts.
  const Vector3 out(std::max(0.0f, std::fabs(local.x) - half.x), std::max(0.0f, std::fabs(local.y) - half.y),
                    std::max(0.0f, std::fabs(local.z) - half.z));
  if (out.magnitude() > m_handReach) return 0;
  // The mirror that turns her push toward the slide: side x (-1 right hand, +1 left) toward larger units.
  const float mirror = animator->GetFloat(Instance::pickupReverseID) * float(Tools::GetSide(her.floorPos(), transform()));
  // The two hands push opposite ways for the same mirror: at +1 the right hand gives -1, toward
  // smaller units, and the left gives +1. A mirror of 0 means no push.
  const float up     = right ? -mirror : mirror;
  return up > 0 ? 1 : (up < 0 ? -1 : 0);
}

void SlidingDoor::FixedUpdate() {
  engine::Rigidbody* body = GetComponent<engine::Rigidbody>();
  if (!body) return;
  KeepOnTrack(*body);
  // Only the front of the queue can push, and an owner that is not a companion gives null and so
  // no push.
  Companion* her = m_filterUse ? dynamic_cast<Companion*>(m_filterUse->owner()) : nullptr;
  const int  dir = her ? PushDirection(*her) : 0;
  if (dir == 0) {
    // Stops the panel only on the step a push ends. On other steps the speed KeepOnTrack left
    // stands, so a panel shoved by other bodies can go on sliding.
    if (m_pushing) body->SetVelocity(Vector3());
    m_pushing = false;
    return;
  }
  if (!m_pushing)
    engine::Log("[SlidingDoor stand-in] " + gameObject()->name() + " slides toward " + (dir > 0 ? "larger" : "smaller") +
                " units while the hand of " + her->gameObject()->name() + " touches it");
  m_pushing = true;
  // Placed, not driven: her hand's contact with the panel would hold a driven body back.
  const Vector3 right = m_startRot * Vector3::right();
  // At the default 0.8 m/s and a 0.02 s step, this moves the panel 0.016 m; the clamp below stops
  // it at the track's ends.
  const float   along = Vector3::Dot(body->position() - m_startPos, right) +
                      m_pushSpeed * float(dir) * engine::Time::fixedDeltaTime();
  body->SetPosition(m_startPos + right * std::clamp(along, -unitsMin * m_width, unitsMax * m_width));
  // Clears the speed gained from contacts, which would otherwise add to the placed movement.
  body->SetVelocity(Vector3());
}

}  // namespace quom
