#pragma once
// One half of a cut sliceable item: an ordinary item (its kind from the cut object's spawn
// settings) whose mesh, hull collider and mass come from the cut. It saves the cuts that made
// it, in its original's mesh space, and remakes its mesh from the original's at load; a record
// whose cuts no longer give a half is logged and dropped.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/items/Item.h"
#include "engine/math/Math.h"

namespace engine {
class Mesh;
}

namespace quom {

class SliceTarget;

// One cut that made a half: the blade's plane and tangent in the original's mesh space, and
// which side of it the half is (0 negative, 1 positive).
struct SliceCut {
  engine::Vector3 point, normal, tangent;
  int32_t         side = 0;
};

class SliceHalf : public Item {
public:
  // [Saved]
  std::string m_sourceMesh;         // the original's named mesh
  std::string m_cuts;               // the cuts as text (CutsText)
  float       m_mass          = 0;  // kg; 0 keeps the template's
  int32_t     m_slicesAllowed = 0;

  void Fields(engine::FieldVisitor& v) override;
  const std::vector<QuomProperty>& savedProperties() const override;

  // Set-up: the mesh from the record when it has none yet (a load), then the item's own.
  void OnAwake() override;

  // Gives the half its mesh, a hull collider of the given points and its mass, centred on the
  // centroid of the mesh's volume.
  void Apply(std::shared_ptr<engine::Mesh> mesh, const std::vector<engine::Vector3>& hull, float mass,
             const engine::Vector3& centroid);
  // The record of a half made just now.
  void SetRecord(std::string sourceMesh, std::vector<SliceCut> cuts, float mass, int32_t slicesAllowed);
  const std::vector<SliceCut>& cuts() const { return m_cutList; }
  int         generation() const { return int(m_cutList.size()); }
  std::string SummaryState() const;  // "gen <g> tris <t>"

  // "px py pz nx ny nz tx ty tz side" per cut, joined by ";". Parse gives none for text that is
  // not such a list of finite numbers with sides 0 or 1.
  static std::string                          CutsText(const std::vector<SliceCut>& cuts);
  static std::optional<std::vector<SliceCut>> ParseCuts(std::string_view text);

private:
  bool Rebuild();  // false: the record gives no half
  std::vector<SliceCut> m_cutList;
  bool                  m_built = false;
};

}  // namespace quom
