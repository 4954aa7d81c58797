/*
 * Moves a towel between hanging, carried and lying by changing its rigid body, its spring-bone
 * chain and blend shape 0. SetLastWallClip makes the body kinematic, and the fixed step reads that
 * same flag to keep the heap flat. A pickup registers the chain and frees the clip if it still
 * holds this towel. Letting go takes two steps: OnPreDrop stores a free clip in m_rackOnDrop, and
 * OnPostDrop has to run after it to hand the towel over.
 */
#include "props/items/bath/Towel.h"

#include <algorithm>

#include "companion/hair/Flexa.h"
#include "core/director/GameDirector.h"
#include "core/foundations/GamePhysics.h"
#include "core/foundations/Instance.h"
#include "core/items/OccupyState.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "engine/render/Renderer.h"
#include "props/standins/TowelClip.h"

namespace quom {

using engine::Vector3;

REGISTER_COMPONENT(Towel);

void Towel::Fields(engine::FieldVisitor& v) {
  Item::Fields(v);
  v.Visit("towelFlexa", towelFlexa);
  v.Visit("towelSMR", towelSMR);
}

std::string Towel::SummaryState() const {
  const TowelClip* clip = m_lastWallClip.Get();
  // m_lastWallClip survives a pickup, so the clip's own activeTowel decides whether the towel
  // still hangs there.
  if (clip && clip->activeTowel.Get() == this) return "on " + clip->sessionReferenceName();
  return "loose";
}

void Towel::SetLastWallClip(TowelClip* clip) {
  m_lastWallClip = clip;
  if (engine::Rigidbody* body = rigidBody()) body->SetIsKinematic(true);
  m_heapWeight = 0;
  if (engine::SkinnedMeshRenderer* r = towelSMR.Get()) r->SetBlendShapeWeight(0, 0);
}

void Towel::OnPostPickup() {
  if (Flexa* chain = towelFlexa.Get()) {
    GameDirector::flexas().Add(engine::Ref<Flexa>(chain));
    chain->FreezeAllParticles(1);
  }
  // A towel that never hung has no clip to free.
  if (TowelClip* clip = m_lastWallClip.Get(); clip && clip->activeTowel.Get() == this) {
    clip->activeTowel      = nullptr;
    clip->activeTowelAsset = nullptr;
  }
  if (engine::Rigidbody* body = rigidBody()) body->SetIsKinematic(false);
}

void Towel::OnUnregisterItemLogic() {
  if (Flexa* chain = towelFlexa.Get()) GameDirector::flexas().Remove(engine::Ref<Flexa>(chain));
}

// b is 1 minus the towel's height above the floor in metres: 0.4 m up gives 0.6 and a weight of
// 60, 1 m or more gives 0, and a floor point at or above the towel is capped at 100. A kinematic
// body forces b to 0.
float Towel::HeapWeight(float floorY, float towelY, bool kinematic) {
  const float b = kinematic ? 0 : floorY - towelY + kFloorProbe;
  return b >= 0 ? 100 * std::min(b, 1.0f) : 0;
}

void Towel::OnItemFixedUpdate() {
  const Vector3 at = transform()->position();
  const std::optional<Vector3> hit = GamePhysics::getRaycastPos(at, Vector3::down(), kFloorProbe, Instance::wallsMask,
                                                                engine::QueryTriggerInteraction::Ignore, 0.01f);
  // A miss places the floor one probe length down, which brings the weight out at about 0.
  const float floorY   = hit ? hit->y : at.y - kFloorProbe;
  engine::Rigidbody* body = rigidBody();
  m_heapWeight = HeapWeight(floorY, at.y, body && body->isKinematic());
  if (engine::SkinnedMeshRenderer* r = towelSMR.Get()) r->SetBlendShapeWeight(0, m_heapWeight);
}

// The clip is found while it is still held and racks it once the hand has let go: racking from
// inside the drop would drop it a second time and move it with the hand's joint still on.
void Towel::OnPreDrop() {
  if (engine::Rigidbody* body = rigidBody()) body->SetIsKinematic(false);
  m_rackOnDrop = nullptr;
  for (engine::Collider* c : engine::Physics::OverlapSphere(transform()->position(), kClipReach, Instance::regionMask,
                                                            engine::QueryTriggerInteraction::Collide)) {
    auto* clip = c->gameObject()->GetComponent<TowelClip>();
    // The first free clip in the query's order wins, not the nearest one.
    if (clip && !clip->occupied()) {
      m_rackOnDrop = clip;
      break;
    }
  }
}

void Towel::OnPostDrop() {
  TowelClip* clip = m_rackOnDrop.Get();
  m_rackOnDrop    = nullptr;
  if (clip) clip->RackTowel(this);
}

}  // namespace quom
