// The face-yaw counter, the root anchor and the pelvis anchor.
//
// [SECTION] Face yaw
// [SECTION] Root anchor
// [SECTION] Pelvis anchor
#include "companion/gaze/CompanionAnchors.h"

#include <utility>

#include "core/items/Character.h"
#include "engine/core/Time.h"

namespace quom {

using engine::Quaternion;
using engine::Transform;
using engine::Vector3;

void RootAnimationOffset::Fields(engine::FieldVisitor& v) {
  v.Visit("position", position);
  v.Visit("eulerRotation", eulerRotation);
}

// Takes off all three callbacks, whichever are registered, because the owner would otherwise call
// into a destroyed object.
CompanionAnchors::~CompanionAnchors() {
  if (Character* owner = m_owner.Get()) {
    owner->RemoveModifyAnimationCallback(this, &CompanionAnchors::ModifyAnchorAnimation);
    owner->RemoveModifyAnimationCallback(this, &CompanionAnchors::ResetAnchorRotationAfter);
    owner->RemoveModifyAnimationCallback(this, &CompanionAnchors::AnchorSpineTransition);
  }
}

void CompanionAnchors::Bind(Binding binding) {
  // The argument is empty after the move, so the references are taken from the stored copy.
  m_binding = std::move(binding);
  m_owner   = m_binding.owner;
  m_anchor  = m_binding.anchor;
  m_pelvis  = m_binding.pelvis;
}

const RootAnimationOffset& CompanionAnchors::GetRootAnimationOffset(TransformOffsetAnimation which) const {
  static const RootAnimationOffset kNone;
  // A negative value wraps to a huge index and falls back like any other out of range. The
  // fallback is static because a reference to it is returned.
  const size_t i = size_t(which);
  return i < rootAnimationOffsets.size() ? rootAnimationOffsets[i] : kNone;
}

// [SECTION] Face yaw

void CompanionAnchors::ApplyDisableFaceYaw(bool& flag) {
  // The caller's flag records whether it is already counted, so repeated calls add 1 just once.
  // Two callers make 2, and face yaw is still held off when one of them leaves.
  if (flag) return;
  flag = true;
  ++faceYawDisableSum;
}

void CompanionAnchors::RemoveDisableFaceYaw(bool& flag) {
  if (!flag) return;
  flag = false;
  --faceYawDisableSum;
}

void CompanionAnchors::ToggleFaceYawForAnimation() {
  currentAnimFaceYawToggle = !currentAnimFaceYawToggle;
  faceYawDisableSum += currentAnimFaceYawToggle ? 1 : -1;
}

// Takes back the count an animation's toggle left behind, so that it cannot outlast the animation.
// If the toggle was off, nothing changes.
void CompanionAnchors::OnAnimationChange() { RemoveDisableFaceYaw(currentAnimFaceYawToggle); }

// [SECTION] Root anchor

void CompanionAnchors::BeginAnchorTransformAnimation(const RootAnimationOffset& offset, float transitionLength,
                                                     AnchorFinishCallback finish, bool stopAfterFinished) {
  Transform* anchor = m_anchor.Get();
  Character* owner  = m_owner.Get();
  if (!anchor || !owner) return;
  // The blend starts from where the anchor stands now, so a new offset during a running one takes
  // over without a jump. The callback is added just when inactive, or it would run twice a step.
  cachedAnchorPosition        = anchor->localPosition();
  cachedAnchorRotation        = anchor->localRotation();
  rootAnchorOffset            = offset;
  onAnchorFinish              = std::move(finish);
  stopRootAnchorAfterFinished = stopAfterFinished;
  if (!anchorActive) owner->AddModifyAnimationCallback(this, &CompanionAnchors::ModifyAnchorAnimation);
  anchorActive = true;
  anchorBlend.reset(0);
  anchorBlend.StartBlend(1, transitionLength);
}

void CompanionAnchors::ModifyAnchorAnimation() {
  Transform* anchor = m_anchor.Get();
  if (!anchor) return;
  // Off balance the anchor holds where it is (the step still pins the body).
  if (m_binding.hasBalance && !m_binding.hasBalance()) return;
  anchorBlend.Update(engine::Time::fixedDeltaTime());
  const float b = anchorBlend.value();
  anchor->SetLocalRotation(Quaternion::LerpUnclamped(cachedAnchorRotation, Quaternion::Euler(rootAnchorOffset.eulerRotation), b));
  // With x going from 0 to 0.4, a blend of 0.25 gives 0.1. The callback stays registered after the
  // blend ends, so the offset is held until StopActiveAnchor.
  anchor->SetLocalPosition(cachedAnchorPosition + (rootAnchorOffset.position - cachedAnchorPosition) * b);
}

void CompanionAnchors::StopActiveAnchor() {
  if (!anchorActive) return;
  anchorActive = false;
  if (Character* owner = m_owner.Get()) {
    owner->RemoveModifyAnimationCallback(this, &CompanionAnchors::ModifyAnchorAnimation);
    // The rotation is put back by a callback that removes itself after one run, not at once.
    owner->AddModifyAnimationCallback(this, &CompanionAnchors::ResetAnchorRotationAfter);
  }
}

void CompanionAnchors::ResetAnchorRotationAfter() {
  if (Transform* anchor = m_anchor.Get()) anchor->SetRotation(Quaternion::identity());
  if (Character* owner = m_owner.Get()) owner->RemoveModifyAnimationCallback(this, &CompanionAnchors::ResetAnchorRotationAfter);
}

void CompanionAnchors::OnStopSpineAnchorEvent() {
  StopAnchorSpineTransition();
  StopActiveAnchor();
}

// [SECTION] Pelvis anchor

void CompanionAnchors::AnchorSpineUntilTransitionEnds(Transform* reference) {
  Transform* pelvis = m_pelvis.Get();
  Character* owner  = m_owner.Get();
  // A hold in progress wins over a new request. The pelvis pose is stored relative to the
  // reference, so it follows when the reference moves.
  if (spineAnchorReference.Get() || !reference || !pelvis || !owner) return;
  enteredTransition.reset();
  canExitSpineAnchor = false;
  owner->AddModifyAnimationCallback(this, &CompanionAnchors::AnchorSpineTransition);
  spineAnchorReference = reference;
  spineAnchorPosition  = reference->InverseTransformPoint(pelvis->position());
  spineAnchorRotation  = Quaternion::Inverse(reference->rotation()) * pelvis->rotation();
}

void CompanionAnchors::AnchorSpineTransition() {
  const bool fading = m_binding.torsoInTransition && m_binding.torsoInTransition();
  // The hold ends after a fade has been seen to start and then stop. Readings of false, true,
  // true, false release it at the fourth; the first false does not, as the fade has yet to begin.
  if (fading && !enteredTransition) enteredTransition = true;
  if (!fading && enteredTransition.value_or(false)) canExitSpineAnchor = true;
  Transform* reference = spineAnchorReference.Get();
  Transform* pelvis    = m_pelvis.Get();
  Transform* anchor    = m_anchor.Get();
  if (canExitSpineAnchor || !reference || !pelvis || !anchor) {
    spineAnchorReference = nullptr;
    if (Character* owner = m_owner.Get()) owner->RemoveModifyAnimationCallback(this, &CompanionAnchors::AnchorSpineTransition);
    return;
  }
  const Vector3    p0 = pelvis->position();
  const Quaternion r0 = pelvis->rotation();
  pelvis->SetPositionAndRotation(reference->TransformPoint(spineAnchorPosition), reference->rotation() * spineAnchorRotation);
  const Vector3    p1 = pelvis->position();
  const Quaternion r1 = pelvis->rotation();
  // The whole skeleton moves so that the animated pelvis lands on the held pose.
  anchor->SetRotation((r1 * Quaternion::Inverse(r0)) * reference->rotation());
  // Shifts the anchor by as much as the pelvis was moved: a pelvis taken from height 1.0 to 1.1
  // raises it by 0.1.
  anchor->SetPosition(anchor->position() + (p1 - p0));
  // Moving the anchor carries along whatever hangs under it, so the held pelvis pose is written
  // once more.
  pelvis->SetPositionAndRotation(p1, r1);
}

}  // namespace quom
