// Halves of cut items: their record, and remaking them at load.

#include "props/items/cutting/SliceHalf.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/save/SavedProperty.h"
#include "engine/core/GameObject.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/physics/Physics.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "props/items/cutting/Knife.h"
#include "props/items/cutting/MeshSlicer.h"
#include "props/items/cutting/SliceTarget.h"

namespace quom {

using engine::Vector3;

// Gives a cut half its shape and keeps the record from which that shape can be made again. A fresh
// half gets its record through SetRecord and its mesh through Apply before OnAwake runs, so
// OnAwake finds it built. A loaded half has only the record: OnAwake calls Rebuild, which parses
// the text, replays the cuts in order on the original mesh and ends in the same Apply. The m_built
// flag tells the two cases apart.
REGISTER_COMPONENT(SliceHalf);

void SliceHalf::Fields(engine::FieldVisitor& v) { Item::Fields(v); }

// The table is built once, by the first half that asks, and shared by later ones; it may therefore
// hold member pointers but no values of that one half. The qualified Item call fetches the base's
// list without coming back into this override.
const std::vector<QuomProperty>& SliceHalf::savedProperties() const {
  static const auto table = [this] {
    QuomProperty cuts = SavedProperty("cuts", &SliceHalf::m_cuts);
    QuomProperty mass = SavedProperty("mass", &SliceHalf::m_mass);
    mass.keepUnlessFinite = true;
    return SavedPropertyTable(this->Item::savedProperties(),
                              {SavedProperty("sourceMesh", &SliceHalf::m_sourceMesh), cuts, mass,
                               SavedProperty("slicesAllowed", &SliceHalf::m_slicesAllowed)});
  }();
  return table;
}

std::string SliceHalf::CutsText(const std::vector<SliceCut>& cuts) {
  // Each of the nine floats brings its own trailing space, so the side follows directly, and a
  // semicolon goes in only between records. ParseCuts refuses an empty record, so a semicolon at
  // the end would make the whole text unreadable.
  std::string text;
  for (const SliceCut& c : cuts) {
    if (!text.empty()) text += ";";
    for (const Vector3* v : {&c.point, &c.normal, &c.tangent})
      for (float f : {v->x, v->y, v->z}) text += property_text::FromFloat(f) + " ";
    text += std::to_string(c.side);
  }
  return text;
}

std::optional<std::vector<SliceCut>> SliceHalf::ParseCuts(std::string_view text) {
  std::vector<SliceCut> cuts;
  // Text over 65536 characters is turned down before any parsing.
  if (text.size() > 64 * 1024) return std::nullopt;
  size_t start = 0;
  while (start <= text.size()) {
    // Without a further semicolon the record runs to the end of the text; start then becomes size
    // + 1, which ends the loop. Empty text still makes one pass, with an empty record, and is
    // refused.
    const size_t      end = std::min(text.find(';', start), text.size());
    std::string_view  record = text.substr(start, end - start);
    float             f[10];
    int               count = 0;
    const char*       p     = record.data();
    const char* const last  = record.data() + record.size();
    while (p < last && count < 10) {
      while (p < last && *p == ' ') ++p;
      if (p == last) break;
      auto [next, ec] = std::from_chars(p, last, f[count]);
      if (ec != std::errc() || !std::isfinite(f[count])) return std::nullopt;
      ++count;
      p = next;
    }
    while (p < last && *p == ' ') ++p;
    // Exactly ten numbers and nothing but spaces after them. The side was read as a float, so it
    // is compared with 0 and 1 exactly: Rebuild uses it as an index into two-element arrays.
    if (count != 10 || p != last || (f[9] != 0 && f[9] != 1)) return std::nullopt;
    cuts.push_back({Vector3(f[0], f[1], f[2]), Vector3(f[3], f[4], f[5]), Vector3(f[6], f[7], f[8]), int32_t(f[9])});
    start = end + 1;
  }
  if (cuts.empty()) return std::nullopt;
  return cuts;
}

void SliceHalf::SetRecord(std::string sourceMesh, std::vector<SliceCut> cuts, float mass, int32_t slicesAllowed) {
  m_sourceMesh    = std::move(sourceMesh);
  m_cutList       = std::move(cuts);
  // Made from m_cutList, because the parameter has just been moved from. Text and list must change
  // together: the text is what is saved, the list is what generation() and later cuts read.
  m_cuts          = CutsText(m_cutList);
  m_mass          = mass;
  m_slicesAllowed = slicesAllowed;
}

void SliceHalf::Apply(std::shared_ptr<engine::Mesh> mesh, const std::vector<Vector3>& hull, float mass,
                      const Vector3& centroid) {
  // Returning here leaves m_built false, so OnAwake would still try the record.
  SliceTarget* target = GetComponent<SliceTarget>();
  if (!target || !mesh) return;
  if (engine::MeshFilter* filter = target->meshFilter.Get()) filter->SetMesh(mesh);
  if (engine::MeshCollider* collider = target->meshCollider.Get()) {
    // The hull's margin lies outside its points: pull them in by it, so two halves that meet
    // at the cut rest against each other instead of pushing apart.
    const float margin = engine::MeshCollider::HullMargin(hull);
    Vector3     centre;
    for (const Vector3& p : hull) centre += p;
    if (!hull.empty()) centre = centre * (1.0f / float(hull.size()));
    std::vector<Vector3> inner = hull;
    // Each point moves toward the average of the points by the margin: with a margin of 0.01, a
    // point 0.05 away is scaled by 0.8 to 0.04. A point nearer than the margin lands on the centre
    // rather than passing through it.
    for (Vector3& p : inner) {
      const float d = (p - centre).magnitude();
      if (d > 0) p = centre + (p - centre) * std::max(0.0f, 1.0f - margin / d);
    }
    collider->SetConvex(true);
    collider->SetMesh(std::move(inner), {});
  }
  if (engine::Rigidbody* body = GetComponent<engine::Rigidbody>()) {
    if (mass > 0) body->SetMass(mass);
    // The half's mass lies in its own volume, not at the whole's centre on its cut face (or, for
    // a thin slice, outside it): so centred, a half on its rounded side rolled like the whole
    // fruit and a slice tipped about a point in the air. Its inertia is its bounds' box's.
    body->SetCenterOfMass(centroid);
    const Vector3 size = mesh->bounds().size();
    const Vector3 sq(size.x * size.x, size.y * size.y, size.z * size.z);
    // Solid box formula, m/12 times the sum of the two other sides squared. A 0.12 kg half
    // measuring 0.1 x 0.1 x 0.05 m gets 0.01 * (0.01 + 0.0025) = 0.000125 about x. The mass is
    // read back from the body, so this must follow SetMass.
    body->SetInertiaTensor(Vector3(sq.y + sq.z, sq.x + sq.z, sq.x + sq.y) * (body->mass() / 12.0f));
  }
  m_built = true;
}

bool SliceHalf::Rebuild() {
  SliceTarget* target = GetComponent<SliceTarget>();
  std::optional<std::vector<SliceCut>> cuts = ParseCuts(m_cuts);
  std::shared_ptr<engine::Mesh> mesh = m_sourceMesh.empty() || !engine::Mesh::IsPlainFileName(m_sourceMesh)
                                           ? nullptr
                                           : engine::Mesh::Find(m_sourceMesh);
  if (!target || !cuts || !mesh) return false;
  // The same bounds serve each replayed cut, so the cut faces of different generations share one
  // texture range.
  const std::optional<engine::Bounds> bounds = target->GetVolumeBounds();
  MeshSlicer::SliceResult r;
  for (const SliceCut& c : *cuts) {
    r = MeshSlicer::Slice(*mesh, bounds, Knife::kMinContourCount, c.point, c.normal, c.tangent);
    if (!r) return false;
    // The kept side is the input of the next cut, which is why the order of the record matters.
    // One cut that fails refuses the whole record, before any member has been changed.
    mesh = r.meshes[size_t(c.side)];
  }
  m_cutList = std::move(*cuts);
  target->slicesAllowed = std::max(0, m_slicesAllowed);
  // r still holds the last cut, so its hull belongs to the final mesh. ParseCuts never returns an
  // empty list, which makes back() valid. A mass that is not positive is passed as 0, and Apply
  // then leaves the body's own.
  Apply(mesh, r.hulls[size_t(m_cutList.back().side)], m_mass > 0 ? m_mass : 0, MeshSlicer::SolidOf(*mesh).centroid);
  if (engine::MeshRenderer* renderer = target->meshRenderer.Get()) renderer->SetSharedMaterials(target->BuiltMaterials());
  return true;
}

void SliceHalf::OnAwake() {
  // A half made from its template by other code, never cut, keeps the template's own shape.
  if (!m_built && !m_cuts.empty() && !Rebuild()) {
    engine::Log("[Knife] " + sessionReferenceName() + ": its cuts (\"" + engine::ClipForLog(m_cuts, 120) + "\" of \"" +
                engine::ClipForLog(m_sourceMesh, 64) + "\") give no half; it is dropped");
    // Leaves before Item::OnAwake, so a dropped half is never set up as an item.
    engine::Destroy(gameObject());
    return;
  }
  // A half fresh from a cut was already given its settings by SetSlicedMeshes; others load them by
  // the name on their SliceTarget.
  if (!settings())
    if (SliceTarget* target = GetComponent<SliceTarget>()) SetSettings(ItemSettings::Load(target->spawnSettings));
  Item::OnAwake();
}

// Counts the mesh now on the filter, over its submeshes, at three indices a triangle; without a
// target, filter or mesh the count is 0.
std::string SliceHalf::SummaryState() const {
  size_t triangles = 0;
  if (SliceTarget* target = GetComponent<SliceTarget>())
    if (engine::MeshFilter* filter = target->meshFilter.Get())
      if (const std::shared_ptr<engine::Mesh>& mesh = filter->sharedMesh())
        for (int s = 0; s < mesh->subMeshCount(); ++s) triangles += mesh->GetTriangles(s).size() / 3;
  return "gen " + std::to_string(generation()) + " tris " + std::to_string(triangles);
}

}  // namespace quom
