/*
 * Tracks a hand's buttons and puts grabbed objects into the hand. GrabGenericRigidBody starts from
 * a contact and passes items with a pickup animation to GrabItemRigidBody. Both paths save the
 * object's pose, line it up with the target bone, begin the grab there, and then call
 * OnPostApplyHoldingTransform, which may return object and hand together to the saved pose. That
 * pose is shared state, so the order of these steps matters. The sphere and capsule methods place
 * an item by its surface instead.
 */
#include "core/items/HandState.h"

#include <algorithm>
#include <cmath>

#include "core/director/GameDirector.h"
#include "core/foundations/Instance.h"
#include "core/items/Item.h"
#include "core/sound/SoundManager.h"
#include "core/sound/SoundSet.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"

namespace quom {

using engine::Quaternion;
using engine::Rigidbody;
using engine::Transform;
using engine::Vector3;

// [SECTION] Buttons

namespace {
int64_t CurrentFrame() { return int64_t(engine::Time::frameCount()); }
}  // namespace

void HandState::ButtonState::UpdateState(bool newState) {
  if (newState != m_state) {
    // The step count is the number of steps run: the next step has that index.
    (newState ? m_downStep : m_upStep) = engine::Time::physicsStepCount();
    m_upLast = !newState;
    // Handlers run before lastEvent and m_state change, so isDown and isUp called inside one still
    // answer from the old state; the step queries already see the change.
    if (newState) onDown.Invoke();
    else onUp.Invoke();
    lastEvent = CurrentFrame();
  }
  if (newState) lastDownTime = engine::Time::time();
  m_state = newState;
}

bool HandState::ButtonState::isDown() const { return lastEvent == CurrentFrame() && m_state; }
bool HandState::ButtonState::isUp() const { return lastEvent == CurrentFrame() && !m_state; }
bool HandState::ButtonState::isHeldDown() const { return lastEvent <= CurrentFrame() && m_state; }
// At frame 100 lastEvent becomes 99: isDown and isUp turn false for the frame, while isHeldDown
// stays true for a held button. The step queries aren't affected.
void HandState::ButtonState::Consume() { lastEvent = CurrentFrame() - 1; }
bool HandState::ButtonState::isDownForStep() const { return m_downStep == engine::Time::physicsStepCount(); }
bool HandState::ButtonState::isUpForStep() const { return m_upStep == engine::Time::physicsStepCount(); }
// A press and a release between two steps carry the same step number, so both step queries are
// true; m_upLast tells that the release came second.
bool HandState::ButtonState::wasReleasedLastForStep() const { return isUpForStep() && m_upLast; }

// [SECTION] Content and helpers

void HandState::Fields(engine::FieldVisitor& v) {
  OccupyState::Fields(v);
  v.Visit("m_fingerAnimator", m_fingerAnimator);
  v.Visit("m_selfItem", m_selfItem);
  v.Visit("maintainGrabColliderTransform", maintainGrabColliderTransform);
}

HandState* HandState::otherHandState() const {
  Character* c = owner();
  if (!c) return nullptr;
  return m_occupation == Occupation::HAND_RIGHT ? c->leftHandState() : c->rightHandState();
}

Rigidbody* HandState::handBody() const {
  Item* self = selfItem();
  return self ? self->rigidBody() : nullptr;
}

// [SECTION] Holder hooks

void HandState::OnPostPickupItem() {
  if (Item* self = selfItem()) self->SetItemLayer(Instance::heldItemsLayer);
  Item* item = heldItem.Get();
  if (!item) return;
  if (Rigidbody* body = item->rigidBody()) body->SetUseGravity(false);
  const auto& settings = item->settings();
  if (settings && settings->pickupSound) {
    SoundManager* pool = SoundManager::main.Get();
    engine::AudioClipPtr clip = settings->pickupSound->GetRandomAudioClip();
    if (pool && clip) pool->RequestHandle(transform()->position())->PlayOneShot(clip);
  }
}

void HandState::OnPreDropItem() {
  if (Item* self = selfItem()) self->RestoreItemLayer();
  // Reads heldItem, so this hook has to run while the item is still held.
  if (Item* item = heldItem.Get())
    if (Rigidbody* body = item->rigidBody()) body->SetUseGravity(true);
}

void HandState::OnPostApplyHoldingTransform(Transform* grabTransform) {
  Item* self = selfItem();
  if (!grabTransform || !self) return;
  Transform* hand = self->transform();
  Transform* parent = hand->parent();
  // As a child of the grabbed object, the hand shares its next move: if the object was brought 0.3
  // m to the bone, its return carries the hand 0.3 m back and the grip is kept.
  hand->SetParent(grabTransform, true);
  if (maintainGrabColliderTransform) grabTransform->SetPositionAndRotation(cachedTargetPos, cachedTargetRot);
  hand->SetParent(parent, true);
}

// [SECTION] Item grab path

void HandState::GrabItemRigidBody(Item* targetItem) {
  if (!engine::IsAlive(targetItem)) return;
  if (targetItem->OnPrePickupInterrupt(this)) return;
  // Checked before Pickup, so an item without a body is refused before the holder takes it.
  Rigidbody* body = targetItem->rigidBody();
  if (!body) return;
  if (!Pickup(targetItem)) return;
  OnPreApplyHoldingTransform(targetItem);
  ApplyItemAnimationGrab(targetItem);
  BeginRigidBodyGrab(body, handBody(), /*useFixedJoint=*/true, HoldType::OBJECT, kGrabBlendTime);
  OnPostApplyHoldingTransform(targetItem->transform());
  // The body starts from the aligned pose.
  if (Rigidbody* b = targetItem->rigidBody()) {
    b->SetPosition(targetItem->transform()->position());
    b->SetRotation(targetItem->transform()->rotation());
  }
}

void HandState::ApplyItemAnimationGrab(Item* targetItem) {
  if (!targetItem) return;
  Transform* t = targetItem->transform();
  // Saved before the bone check: if there is no bone the item stays put, and the later return to
  // this pose leaves it there.
  cachedTargetPos = t->position();
  cachedTargetRot = t->rotation();
  Transform* bone = targetBone();
  if (!bone) return;
  t->SetPositionAndRotation(bone->position(), bone->rotation());
}

// [SECTION] Contact grab path

void HandState::TurnPalmOnto(Transform* moved, Transform* bone, const Vector3& normal) {
  // Palm first onto the surface.
  bone->Rotate(Vector3(-90.0f, rightSide() ? -90.0f : 90.0f, 0.0f), /*worldSpace=*/false);
  // Turn the object about the bone so the normal points against the hand's forward.
  Transform* utility = GameDirector::utilityTransform.Get();
  if (!utility) {
    engine::LogError("[HandState] No utility transform to turn the grabbed object");
    return;
  }
  Transform* parent = moved->parent();
  // The utility starts with its forward along -normal and is then turned to the bone's rotation,
  // taking the object with it. For a normal of (0, 1, 0) and a bone forward of (0, 0, 1), the
  // surface ends up facing (0, 0, -1).
  utility->SetPositionAndRotation(bone->position(), Quaternion::LookRotation(-normal, bone->up()));
  moved->SetParent(utility, true);
  utility->SetRotation(bone->rotation());
  moved->SetParent(parent, true);
}

void HandState::GrabGenericRigidBody(engine::Collider* collider, const Vector3& pos, const Vector3& normal) {
  if (!engine::IsAlive(collider)) {
    engine::LogError("[HandState] Cannot setup grab, collider is null!");
    return;
  }
  Item* item = collider->gameObject()->GetComponentInParent<Item>(true);
  // Items without settings or without usePickupAnimation go on to the contact grab below, which
  // makes no call to Pickup itself.
  if (item && item->settings() && item->settings()->usePickupAnimation) {
    GrabItemRigidBody(item);
    return;
  }
  Rigidbody* target = collider->gameObject()->GetComponentInParent<Rigidbody>(true);
  if (!target) {
    engine::LogError("[HandState] Cannot setup grab, targetBody is null!");
    return;
  }
  OnPreApplyHoldingTransform(item);
  ApplyColliderAnimationGrab(collider->transform(), pos, normal);
  BeginRigidBodyGrab(target, handBody(), /*useFixedJoint=*/true, HoldType::OBJECT, kGrabBlendTime);
  OnPostApplyHoldingTransform(collider->transform());
}

void HandState::ApplyColliderAnimationGrab(Transform* colliderTransform, const Vector3& pos, const Vector3& normal) {
  if (!colliderTransform) return;
  cachedTargetPos = colliderTransform->position();
  cachedTargetRot = colliderTransform->rotation();
  Transform* bone = targetBone();
  if (!bone) return;
  // The contact point lands on the target bone.
  colliderTransform->SetPosition(colliderTransform->position() + (bone->position() - pos));
  // The turn pivots on the bone, where the contact point now sits, so that point stays in place.
  // Turning first would make pos out of date.
  TurnPalmOnto(colliderTransform, bone, normal);
  // fingerAnimator() can be used unchecked inside, because targetBone() finds a bone only when
  // there is one.
  if (Item* self = selfItem()) {
    if (Transform* wrist = fingerAnimator()->wrist.Get()) self->transform()->SetPositionAndRotation(wrist->position(), wrist->rotation());
  }
}

// [SECTION] Holding by a round collider

namespace {
// Collider sizes are in the object's frame; the largest scale axis gives the world size.
float WorldScale(const Transform* t) {
  const Vector3 s = t->lossyScale();
  return std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
}
}  // namespace

void HandState::HoldAgainstTargetBone(Item* item, const Vector3& direction, float distance, float radius) {
  Transform* bone = targetBone();
  if (!bone) return;
  Transform* t = item->transform();
  // Direction points from the collider to the bone and serves as the surface normal too. At
  // distance 0.5 and radius 0.1 the item moves 0.4, so its surface meets the bone; at distance
  // 0.05 it moves -0.05, backing out until it does.
  t->SetPosition(t->position() + direction * (distance - radius));
  TurnPalmOnto(t, bone, direction);
}

void HandState::ApplyHoldingTransformSphereCollider(engine::SphereCollider* sc, Item* item) {
  Transform* bone = targetBone();
  if (!engine::IsAlive(sc) || !engine::IsAlive(item) || !bone) return;
  const Transform* t      = sc->transform();
  const Vector3    centre = t->TransformPoint(sc->center());
  const Vector3    offset = bone->position() - centre;
  const float      distance = offset.magnitude();
  HoldAgainstTargetBone(item, distance > 1e-6f ? offset / distance : Vector3::zero(), distance, sc->radius() * WorldScale(t));
}

void HandState::ApplyHoldingTransformCapsuleCollider(engine::CapsuleCollider* cc, Item* item) {
  Transform* bone = targetBone();
  if (!engine::IsAlive(cc) || !engine::IsAlive(item) || !bone) return;
  const Transform* t      = cc->transform();
  const float      scale  = WorldScale(t);
  const float      radius = cc->radius() * scale;
  const Vector3    axis   = cc->direction() == 0 ? t->right() : cc->direction() == 1 ? t->up() : t->forward();
  const Vector3    centre = t->TransformPoint(cc->center());
  // The axis segment between the two end spheres' centres.
  const float   half  = std::max(0.0f, cc->height() * scale * 0.5f - radius);
  // Height includes both round ends: height 0.4 and radius 0.1 at scale 1 give half = 0.1. A
  // height below the diameter gives half = 0, and the capsule is treated as a sphere.
  const Vector3 start = centre - axis * half;
  const Vector3 span  = axis * (2 * half);
  // Projects the bone onto the segment, clamped to its ends. On a 0.2 long segment, a bone 0.05
  // along gives 0.01 / 0.04 = 0.25. At half = 0 the division would be by zero, and any ratio gives
  // the centre.
  const float   ratio = half > 0 ? std::clamp(Vector3::Dot(bone->position() - start, span) / span.sqrMagnitude(), 0.0f, 1.0f) : 0.5f;
  const Vector3 offset   = bone->position() - (start + span * ratio);
  const float   distance = offset.magnitude();
  // A bone on the axis gives no direction to divide out, so -up stands in: with radius 0.05 and
  // distance 0 the item moves 0.05 along the bone's up.
  HoldAgainstTargetBone(item, distance > 1e-6f ? offset / distance : -bone->up(), distance, radius);
}

Transform* HandState::targetBone() const {
  FingerAnimator* fingers = fingerAnimator();
  Transform*      bone    = fingers ? fingers->targetBone.Get() : nullptr;
  if (!bone) engine::LogError("[HandState] No grab target bone on " + gameObject()->name());
  return bone;
}

}  // namespace quom
