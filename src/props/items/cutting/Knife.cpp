// The knife and its cut.

#include "props/items/cutting/Knife.h"

#include "core/foundations/GamePhysics.h"
#include "core/foundations/Tools.h"
#include "core/items/OccupyState.h"
#include "core/sound/SoundManager.h"
#include "engine/audio/Audio.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "props/items/cutting/MeshSlicer.h"
#include "props/items/cutting/SliceHalf.h"
#include "props/items/cutting/SliceTarget.h"

namespace quom {

using engine::Vector3;

REGISTER_COMPONENT(Knife);

namespace {

std::string NameOf(engine::GameObject* go) {
  if (auto* asset = go->GetComponent<QuomSessionAsset>(); asset && !asset->sessionReferenceName().empty())
    return asset->sessionReferenceName();
  return go->name();
}

}  // namespace

void Knife::Fields(engine::FieldVisitor& v) {
  Item::Fields(v);
  v.Visit("minBladeSpeed", minBladeSpeed);
  v.Visit("knifeSliceSound", knifeSliceSound);
}

void Knife::OnCollisionEnter(const engine::Collision& collision) {
  if (engine::Time::time() - lastSliceTime < kCooldown) return;
  engine::Rigidbody* body = rigidBody();
  if (!body || body->velocity().sqrMagnitude() < minBladeSpeed) return;
  engine::Transform* other = collision.transform ? collision.transform : (collision.gameObject ? collision.gameObject->transform() : nullptr);
  Item* item = other ? Tools::SearchTransformAncestors<Item>(other) : nullptr;
  if (!item) return;
  const std::optional<Vector3> contact = GamePhysics::AverageContactPosition(collision, 2);
  if (!contact) return;
  // Only the blade, in front of the knife's origin, cuts.
  if (transform()->InverseTransformPoint(*contact).z > 0) Cut(item->gameObject());
}

std::array<SliceHalf*, 2> Knife::Cut(engine::GameObject* target) {
  std::array<SliceHalf*, 2> none{nullptr, nullptr};
  SliceTarget* slice = target ? target->GetComponent<SliceTarget>() : nullptr;
  if (!slice) return none;
  // Whatever happens to the cut, it leaves the hand that held it.
  if (Item* item = target->GetComponent<Item>())
    if (OccupyState* holder = item->mainOccupyState()) holder->AttemptDrop();
  if (slice->slicesAllowed <= 0) return none;
  std::shared_ptr<engine::Mesh> mesh = slice->CutMesh();
  const std::string             name = NameOf(target);
  if (!mesh) {
    engine::Log("[Knife] " + name + " has no mesh to cut");
    return none;
  }
  engine::Transform* space = slice->MeshSpace();
  SliceCut plane;
  plane.point   = space->InverseTransformPoint(transform()->position());
  plane.normal  = space->InverseTransformDirection(transform()->right());
  plane.tangent = space->InverseTransformDirection(transform()->forward());
  MeshSlicer::SliceResult cut =
      MeshSlicer::Slice(*mesh, slice->GetVolumeBounds(), kMinContourCount, plane.point, plane.normal, plane.tangent);
  if (!cut) {
    engine::Log("[Knife] " + name + " stays whole: " + cut.refusal);
    return none;
  }
  if (!knifeSliceSound.empty())
    if (engine::AudioClipPtr clip = engine::AudioClip::Load(knifeSliceSound))
      if (SoundManager* pool = SoundManager::main.Get()) pool->RequestHandle(transform()->position())->PlayOneShot(clip);
  std::array<SliceHalf*, 2> halves = slice->SetSlicedMeshes(cut, plane);
  lastSliceTime = engine::Time::time();
  engine::Log("[Knife] cut " + name + " into " + (halves[0] ? NameOf(halves[0]->gameObject()) : "nothing") + " and " +
              (halves[1] ? NameOf(halves[1]->gameObject()) : "nothing"));
  return halves;
}

}  // namespace quom
