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

// Prefers the session reference name and falls back to the object's own name when there is no
// asset or its name is empty.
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
  // lastSliceTime moves on after a completed cut, so a refused one does not start the cooldown.
  if (engine::Time::time() - lastSliceTime < kCooldown) return;
  engine::Rigidbody* body = rigidBody();
  // Both sides are squared speeds: the default 0.0001 lets the blade cut from 0.01 m/s.
  if (!body || body->velocity().sqrMagnitude() < minBladeSpeed) return;
  engine::Transform* other = collision.transform ? collision.transform : (collision.gameObject ? collision.gameObject->transform() : nullptr);
  Item* item = other ? Tools::SearchTransformAncestors<Item>(other) : nullptr;
  if (!item) return;
  const std::optional<Vector3> contact = GamePhysics::AverageContactPosition(collision, 2);
  if (!contact) return;
  // Only the blade, in front of the knife's origin, cuts.
  if (transform()->InverseTransformPoint(*contact).z <= 0) return;
  // In this step the blade pushed the fruit ahead of it (the contact's impulse pushed the knife;
  // its opposite the fruit): a blade that cuts goes in instead. What else pushed back (a table
  // under the fruit) stays.
  const Vector3 travel = body->velocity().normalized();
  // collision.impulse acts on the knife, so its negative is the push on the fruit. With travel
  // (0,0,1) and impulse (0,0,-2), ahead is 2 and Cut receives (0,0,2); an impulse along the travel
  // gives a negative value and passes zero.
  const float   ahead  = Vector3::Dot(-collision.impulse, travel);
  Cut(item->gameObject(), ahead > 0 ? travel * ahead : Vector3::zero());
}

// Restores collisions between the knife and the halves that Cut let it pass through. An entry
// leaves the list once its collider is gone or once it is clear of the whole knife.
void Knife::FixedUpdate() {
  if (m_inCut.empty()) return;
  const std::vector<engine::Collider*> own = gameObject()->GetComponents<engine::Collider>();
  std::erase_if(m_inCut, [&](const engine::Ref<engine::Collider>& ref) {
    engine::Collider* half = ref.Get();
    if (!half) return true;
    // Empty bounds: not in the simulation yet.
    const engine::Bounds b = half->bounds();
    // Such bounds would pass the overlap test below as clear, and collisions would come back while
    // the blade is still between the halves.
    if (b.extents == Vector3::zero()) return false;
    // One knife collider that still overlaps, or has no bounds yet, keeps the half ignored by all
    // of them. Hence the separate loop: nothing is restored until each has been checked.
    for (engine::Collider* c : own) {
      const engine::Bounds a = c->bounds();
      if (a.extents == Vector3::zero() || a.Intersects(b)) return false;
    }
    for (engine::Collider* c : own) engine::Physics::IgnoreCollision(c, half, false);
    return true;
  });
}

// Works in stages that can each refuse: find the target, drop it, slice its mesh, then replace it
// with halves. The sound, the cooldown and the ignored collisions come after the slicer has
// succeeded, so a refusal leaves none of them behind.
std::array<SliceHalf*, 2> Knife::Cut(engine::GameObject* target, const Vector3& bladePush) {
  std::array<SliceHalf*, 2> none{nullptr, nullptr};
  SliceTarget* slice = target ? target->GetComponent<SliceTarget>() : nullptr;
  if (!slice) return none;
  // Whatever happens to the cut, it leaves the hand that held it.
  if (Item* item = target->GetComponent<Item>())
    if (OccupyState* holder = item->mainOccupyState()) holder->AttemptDrop();
  // Checked after the drop, so a piece with no slices left is still knocked out of the hand.
  if (slice->slicesAllowed <= 0) return none;
  std::shared_ptr<engine::Mesh> mesh = slice->CutMesh();
  // Read before the split, so the closing log line needs nothing from the target.
  const std::string             name = NameOf(target);
  if (!mesh) {
    engine::Log("[Knife] " + name + " has no mesh to cut");
    return none;
  }
  engine::Transform* space = slice->MeshSpace();
  SliceCut plane;
  // The slicer compares the plane with raw vertices, so the knife's position and axes are brought
  // into the mesh's space. The normal is the knife's local x, which makes the cut its y-z plane;
  // local z serves as the tangent that orients the cap's texture.
  plane.point   = space->InverseTransformPoint(transform()->position());
  plane.normal  = space->InverseTransformDirection(transform()->right());
  plane.tangent = space->InverseTransformDirection(transform()->forward());
  MeshSlicer::SliceResult cut =
      MeshSlicer::Slice(*mesh, slice->GetVolumeBounds(), kMinContourCount, plane.point, plane.normal, plane.tangent,
                        &m_scratch);
  // The slicer reads the mesh as const and returns new ones, so a refusal leaves the target's mesh
  // as it was.
  if (!cut) {
    engine::Log("[Knife] " + name + " stays whole: " + cut.refusal);
    return none;
  }
  if (!knifeSliceSound.empty())
    if (engine::AudioClipPtr clip = engine::AudioClip::Load(knifeSliceSound))
      if (SoundManager* pool = SoundManager::main.Get()) pool->RequestHandle(transform()->position())->PlayOneShot(clip);
  std::array<SliceHalf*, 2> halves = slice->SetSlicedMeshes(cut, plane, bladePush);
  lastSliceTime = engine::Time::time();
  const std::vector<engine::Collider*> own = gameObject()->GetComponents<engine::Collider>();
  for (SliceHalf* half : halves)
    if (half)
      for (engine::Collider* c : half->gameObject()->GetComponents<engine::Collider>()) {
        // Each knife collider is paired with each collider of the half, and FixedUpdate undoes the
        // same pairs. A half missing from m_inCut would stay passable to the knife.
        for (engine::Collider* k : own) engine::Physics::IgnoreCollision(k, c, true);
        m_inCut.emplace_back(c);
      }
  engine::Log("[Knife] cut " + name + " into " + (halves[0] ? NameOf(halves[0]->gameObject()) : "nothing") + " and " +
              (halves[1] ? NameOf(halves[1]->gameObject()) : "nothing"));
  return halves;
}

}  // namespace quom
