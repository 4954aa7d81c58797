/*
 * Ties a lid to a container through three links that change at different moments. currentContainer
 * is set as soon as a contact picks a container, m_seatedOn while the lid hangs under that
 * container's transform, and the container's own lid reference once the closing animation has
 * ended. A contact seats the lid, starts the animation and so leads to SetLid; a pickup clears the
 * links again and pauses collisions through a second routine. A lid placed by the scene or a save
 * takes the same links at once, without animation. Both routines hold a weak-style reference and
 * look the lid up again after each wait.
 */
#include "props/substances/ContainerLid.h"

#include "core/director/GameDirector.h"
#include "core/foundations/Instance.h"
#include "core/foundations/Tools.h"
#include "core/save/SavedProperty.h"
#include "core/sound/SoundManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "props/RoutineHost.h"
#include "props/substances/Container.h"

namespace quom {

using engine::Vector3;

REGISTER_COMPONENT(ContainerLid);

void ContainerLid::Fields(engine::FieldVisitor& v) {
  Item::Fields(v);
  v.Visit("targetContainerType", targetContainerType);
  v.Visit("currentContainer", currentContainer);
  v.Visit("lidOnSound", lidOnSound);
  v.Visit("lidOffSound", lidOffSound);
}

const std::vector<QuomProperty>& ContainerLid::savedProperties() const {
  // Built once, by the first lid that asks. The captured this serves just to fetch the base list;
  // the getter reads the asset handed to it, so one table fits every lid.
  static const auto table = [this] {
    // Only a closed lid names its container: one still closing, or lying off, saves none.
    QuomProperty p = SavedProperty("currentContainer", &ContainerLid::currentContainer);
    p.get = [](const QuomSessionAsset& a) {
      return property_text::FromAssetReference(static_cast<const ContainerLid&>(a).closedContainer());
    };
    return SavedPropertyTable(this->Item::savedProperties(), {p});
  }();
  return table;
}

// Both directions of the link must agree. While the closing animation runs, currentContainer is
// set but the container's lid is not yet this one, so the result is null.
Container* ContainerLid::closedContainer() const {
  Container* c = currentContainer.Get();
  return c && c->lid.Get() == this ? c : nullptr;
}

// [SECTION] Creation: a lid placed on its container (in the scene, or by a save) closes it.

void ContainerLid::OnItemAwake() {
  Container* target = currentContainer.Get();
  // A load that says the lid lay off undoes what the scene's placement closed.
  if (Container* seated = m_seatedOn.Get(); seated && seated != target) {
    // The container is opened just when this lid is the one closing it, so another lid's closing
    // stays as it is.
    if (seated->lid.Get() == this) seated->SetLid(nullptr);
    Unseat();
  }
  if (!target || !target->allowLid()) return;
  // Seating comes before the pose, because the local position and rotation below are relative to
  // the new parent.
  Seat(target);
  transform()->SetLocalPositionAndRotation(Vector3(0, target->lidHeight() + target->lidPlacementHeightOffset(), 0),
                                           engine::Quaternion::identity());
  target->SetLid(this);
}

// [SECTION] Snapping on

void ContainerLid::OnCollisionEnter(const engine::Collision& collision) {
  // A held lid does not snap on. currentContainer is set before the animation starts, so further
  // contacts during the closing are ignored as well.
  if (mainOccupyState() || currentContainer) return;
  for (const engine::ContactPoint& contact : collision.contacts) {
    engine::Collider* other = contact.otherCollider ? contact.otherCollider : collision.collider;
    Container* c = other ? Tools::SearchTransformAncestors<Container>(other->transform()) : nullptr;
    // A failed test moves on to the next contact rather than returning: one collision may touch
    // several colliders, and a later point may still lie in a matching mouth.
    if (!c || c->isLidClosed() || !c->IsPointWithinLidArea(contact.point) || !c->allowLid()) continue;
    if (!c->settings() || c->settings()->itemType != targetContainerType) continue;
    PlayOneShotHere(lidOnSound);
    currentContainer = c;
    if (closeJarRoutine.valid()) closeJarRoutine.Stop();
    // The closing pose is local to the container: the lid hangs under it from here on.
    Seat(c);
    closeJarRoutine = PropsRoutineHost(this)->StartRoutine(CloseJarAnimation(engine::Ref<ContainerLid>(this)));
    return;
  }
}

// Blends the lid to its resting pose over 0.3 s and then closes the container. The container
// counts as open until SetLid runs, so a pickup on the way has no closing to undo.
engine::Routine ContainerLid::CloseJarAnimation(engine::Ref<ContainerLid> self) {
  ContainerLid* lid = self.Get();
  if (!lid) co_return;
  TransformBlend blend;
  blend.SetTarget(true, lid->transform(), true, true, 0, 1, kCloseDuration);
  for (;;) {
    // The lid may have been destroyed during the wait, so the pointer from the previous frame must
    // not be reused.
    if (!(lid = self.Get())) co_return;
    Container* c = lid->currentContainer.Get();
    if (!c) break;  // taken off on the way: nothing closes
    if (blend.blend.finished()) {
      if (c->SetLid(lid)) engine::Log("[Lid] " + lid->gameObject()->name() + " closes " + c->gameObject()->name());
      break;
    }
    blend.Blend(Vector3(0, c->lidHeight() + c->lidPlacementHeightOffset(), 0), engine::Quaternion::identity());
    co_await engine::NextFrame();
  }
  // Reached both after closing and after a pickup on the way; a cleared handle tells
  // OnCollisionEnter that there is no routine to stop.
  if ((lid = self.Get())) lid->closeJarRoutine = {};
}

// [SECTION] Taking off

void ContainerLid::OnPostPickup() {
  Container* c = currentContainer.Get();
  if (!c) return;
  PlayOneShotHere(lidOffSound);
  // A lid lifted during its closing animation is not yet the container's lid, so there is nothing
  // to open then.
  if (c->allowLid() && c->lid.Get() == this) c->SetLid(nullptr);
  Unseat();
  if (tempDisablePhysicsRoutine.valid()) tempDisablePhysicsRoutine.Stop();
  tempDisablePhysicsRoutine = PropsRoutineHost(this)->StartRoutine(TempDisablePhysics(engine::Ref<ContainerLid>(this), kLiftPause));
  // The closing routine, if still running, finds this null on its next step and ends without
  // closing.
  currentContainer = nullptr;
}

// Moves the lid to the layer without collisions and back after the given seconds.
// m_layerBeforePause holds the layer to return to; -1 means no pause is pending.
engine::Routine ContainerLid::TempDisablePhysics(engine::Ref<ContainerLid> self, float seconds) {
  ContainerLid* lid = self.Get();
  if (!lid) co_return;
  lid->m_layerBeforePause = lid->gameObject()->layer();
  lid->SetItemLayer(Instance::noneLayer);
  co_await engine::Seconds(seconds);
  if (!(lid = self.Get())) co_return;
  lid->SetItemLayer(lid->m_layerBeforePause);
  lid->m_layerBeforePause = -1;
  lid->tempDisablePhysicsRoutine = {};
}

// A valid handle means the pause is still running, since the routine clears it at its end.
// Stopping the routine also skips its layer restore, so that is done here.
void ContainerLid::OnPreDrop() {
  if (!tempDisablePhysicsRoutine.valid()) return;
  tempDisablePhysicsRoutine.Stop();
  tempDisablePhysicsRoutine = {};
  // The hand restores only its own layer: a lid dropped within the pause would keep the layer
  // that meets nothing and fall through the floor.
  if (m_layerBeforePause >= 0) SetItemLayer(m_layerBeforePause);
  m_layerBeforePause = -1;
}

// [SECTION] Sitting on a container

void ContainerLid::Seat(Container* container) {
  // Seating twice on one container must do nothing: a second pass would record the container
  // itself as the former parent and the kinematic state set here as the original one.
  if (!container || m_seatedOn.Get() == container) return;
  if (m_seatedOn) Unseat();
  m_seatedOn     = container;
  m_formerParent = transform()->parent();
  transform()->SetParent(container->transform(), true);
  if (engine::Rigidbody* body = rigidBody()) {
    m_wasKinematic = body->isKinematic();
    body->SetIsKinematic(true);
  }
  IgnoreContainerContacts(container, true);
}

// Also works when the container has been destroyed: the links and the body state are still reset,
// and just the contact step is left out.
void ContainerLid::Unseat() {
  Container* container = m_seatedOn.Get();
  if (container) IgnoreContainerContacts(container, false);
  m_seatedOn = nullptr;
  // If something else has already moved the lid under another parent while the container exists,
  // that parent is kept.
  if (transform()->parent() && (!container || transform()->parent() == container->transform()))
    transform()->SetParent(m_formerParent.Get(), true);
  m_formerParent = nullptr;
  if (engine::Rigidbody* body = rigidBody()) {
    body->SetIsKinematic(m_wasKinematic);
    body->WakeUp();
  }
}

void ContainerLid::IgnoreContainerContacts(Container* container, bool ignore) {
  const auto mine = gameObject()->GetComponentsInChildren<engine::Collider>(true);
  for (engine::Collider* theirs : container->gameObject()->GetComponentsInChildren<engine::Collider>(true)) {
    // A seated lid is a child of the container, so the container's collider list includes the
    // lid's own colliders; those pairs are skipped.
    if (theirs->transform()->IsChildOf(transform())) continue;
    for (engine::Collider* c : mine) engine::Physics::IgnoreCollision(c, theirs, ignore);
  }
}

void ContainerLid::PlayOneShotHere(const std::string& clipName) {
  if (clipName.empty()) return;
  engine::AudioClipPtr clip = engine::AudioClip::Load(clipName);
  if (!clip) return;
  if (SoundManager* pool = SoundManager::main.Get()) pool->RequestHandle(transform()->position())->PlayOneShot(clip);
}

}  // namespace quom
