// Sliceable objects and the halves a cut makes of them.

#include "props/items/cutting/SliceTarget.h"

#include <cmath>

#include "core/director/QuomSessionAsset.h"
#include "engine/core/GameObject.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "props/items/cutting/SliceHalf.h"

namespace quom {

using engine::Vector3;

// Holds what a cut needs to know about an object and turns a finished cut into two new objects.
// The getters supply the mesh to cut, the space it lies in and the texture bounds; SetSlicedMeshes
// then takes the slicer's result, makes each half from the template, hands it this object's
// settings, record and share of the mass, and destroys this object. Halves carry a SliceTarget
// themselves, so they can be cut again until slicesAllowed runs out.
REGISTER_COMPONENT(SliceTarget);

void SliceTarget::Fields(engine::FieldVisitor& v) {
  v.Visit("m_sliceMesh", m_sliceMesh);
  v.Visit("slicedTemplate", slicedTemplate);
  v.Visit("materials", materials);
  v.Visit("spawnSettings", spawnSettings);
  v.Visit("meshFilter", meshFilter);
  v.Visit("meshRenderer", meshRenderer);
  v.Visit("meshCollider", meshCollider);
  v.Visit("volumeMesh", volumeMesh);
  v.Visit("slicesAllowed", slicesAllowed);
}

// With none, the slicer maps the cut faces over their outlines' own range instead.
std::optional<engine::Bounds> SliceTarget::GetVolumeBounds() const {
  if (volumeMesh.empty()) return std::nullopt;
  std::shared_ptr<engine::Mesh> mesh = engine::Mesh::Find(volumeMesh);
  if (!mesh) return std::nullopt;
  return mesh->bounds();
}

std::shared_ptr<engine::Mesh> SliceTarget::CutMesh() const {
  // A name that finds no mesh falls through to the filter's mesh.
  if (!m_sliceMesh.empty())
    if (std::shared_ptr<engine::Mesh> mesh = engine::Mesh::Find(m_sliceMesh)) return mesh;
  if (engine::MeshFilter* filter = meshFilter.Get()) return filter->sharedMesh();
  return nullptr;
}

std::string SliceTarget::SourceMeshName() const {
  // A half answers with its original's name, not its own mesh: its record lists the cuts from the
  // original onward, and Rebuild replays them on that mesh.
  if (auto* half = GetComponent<SliceHalf>(); half && !half->m_sourceMesh.empty()) return half->m_sourceMesh;
  if (!m_sliceMesh.empty()) return m_sliceMesh;
  if (engine::MeshFilter* filter = meshFilter.Get()) return filter->m_mesh;
  return "";
}

engine::Transform* SliceTarget::MeshSpace() const {
  if (engine::MeshFilter* filter = meshFilter.Get()) return filter->transform();
  return transform();
}

const std::vector<std::shared_ptr<engine::Material>>& SliceTarget::BuiltMaterials() {
  // Later changes to materials have no effect once the list is filled.
  if (m_built.empty())
    for (const engine::MaterialDesc& desc : materials) m_built.push_back(desc.Build());
  return m_built;
}

std::array<SliceHalf*, 2> SliceTarget::SetSlicedMeshes(const MeshSlicer::SliceResult& cut, const SliceCut& plane,
                                                       const Vector3& bladePush) {
  std::array<SliceHalf*, 2> halves{nullptr, nullptr};
  engine::GameObject* self = gameObject();
  const engine::Template tmpl = engine::Template::Load(slicedTemplate);
  // Nothing has been created yet, so on this path the object stays as it was.
  if (!tmpl.valid() || !cut) {
    engine::LogError("[Knife] " + self->name() + " has no half template \"" + engine::ClipForLog(slicedTemplate) + "\"");
    return halves;
  }
  // The halves keep the original's frame: their meshes are in the space the cut was made in.
  engine::Transform*   space     = MeshSpace();
  const Vector3        position  = space->position();
  const engine::Quaternion rotation = space->rotation();
  engine::Rigidbody*   body      = GetComponent<engine::Rigidbody>();
  const float          mass      = body ? body->mass() : 1.0f;
  // The blade went in: what it pushed the whole with in this step is no motion of the halves.
  const Vector3        velocity  = body ? body->velocity() - bladePush * (1.0f / mass) : Vector3::zero();
  const MeshSlicer::Solid solids[2] = {MeshSlicer::SolidOf(*cut.meshes[0]), MeshSlicer::SolidOf(*cut.meshes[1])};
  const double         total     = solids[0].volume + solids[1].volume;
  std::vector<SliceCut> parentCuts;
  // Empty for an uncut original; a half with two cuts hands both on, and each new half then
  // records three.
  if (auto* parent = GetComponent<SliceHalf>()) parentCuts = parent->cuts();
  const std::string source = SourceMeshName();
  const std::shared_ptr<const ItemSettings> settings = ItemSettings::Load(spawnSettings);

  for (int k = 0; k < 2; ++k) {
    // Named at creation, set up once its cut is in place.
    QuomSessionAsset::autoAwake = false;
    engine::GameObject* go      = engine::Instantiate(tmpl, position, rotation);
    // Switched back on at once, so that only this Instantiate is affected; the half's OnAwake is
    // called by hand below.
    QuomSessionAsset::autoAwake = true;
    SliceHalf*   half   = go ? go->GetComponent<SliceHalf>() : nullptr;
    SliceTarget* target = go ? go->GetComponent<SliceTarget>() : nullptr;
    if (!half || !target) {
      engine::LogError("[Knife] The half template " + slicedTemplate + " lacks a SliceHalf or a SliceTarget");
      if (go) engine::Destroy(go);
      continue;
    }
    target->slicedTemplate = slicedTemplate;
    target->materials      = materials;
    // Hands on materials already built, so that BuiltMaterials returns the same ones for the half
    // rather than building them again.
    target->m_built        = m_built;
    target->spawnSettings  = spawnSettings;
    target->volumeMesh     = volumeMesh;
    const std::shared_ptr<engine::Mesh>& mesh = cut.meshes[size_t(k)];
    // Extents of 0.01 m along each axis have length 0.017, below the limit, so that half takes no
    // more cuts. A larger half of an object allowing 5 gets 4. The record below stores the same
    // number.
    target->slicesAllowed = mesh->bounds().extents.magnitude() < kMinCutExtents ? 0 : slicesAllowed - 1;

    std::vector<SliceCut> cuts = parentCuts;
    cuts.push_back(plane);
    cuts.back().side = k;
    // Volumes of 2 and 1 split 0.3 kg into 0.2 and 0.1. If the volumes do not add up to something
    // positive, each half gets half the mass.
    const double share = total > 0 ? solids[k].volume / total : 0.5;
    half->SetRecord(source, std::move(cuts), float(mass * share), target->slicesAllowed);
    half->Apply(mesh, cut.hulls[size_t(k)], float(mass * share), solids[k].centroid);
    if (engine::MeshRenderer* renderer = target->meshRenderer.Get()) renderer->SetSharedMaterials(target->BuiltMaterials());
    half->SetSettings(settings);
    // Must come after Apply and SetSettings: the half then counts as built and has its settings,
    // so it neither replays its record nor loads them again.
    half->OnAwake();
    if (engine::Rigidbody* halfBody = go->GetComponent<engine::Rigidbody>()) halfBody->SetVelocity(velocity);
    halves[size_t(k)] = half;
  }
  // Last, since the loop reads this object's fields for both halves. It is reached even when a
  // half could not be made.
  engine::Destroy(self);
  return halves;
}

}  // namespace quom
