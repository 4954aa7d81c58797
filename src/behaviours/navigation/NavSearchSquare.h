#pragma once
// A box whose chosen sides become search lines for the navigation search: standing points
// just outside a counter, a bed or a table, probed along each side and facing into the box.
// The box is a box collider's centre and size, read in this component's own frame.

#include <vector>

#include "behaviours/navigation/NavSearch.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Math.h"

namespace engine {
class BoxCollider;
}

namespace quom {

class NavSearchSquare : public engine::Component {
public:
  enum Side : int { POS_X = 1, NEG_X = 2, POS_Z = 4, NEG_Z = 8 };

  struct NearestEdge {
    float           distance = 0;  // metres from the edge's line; +infinity when no side is selected
    engine::Vector3 edgeA, edgeB;  // the edge, shortened by shrinkPercent
    engine::Vector3 edgeNormal;    // into the box for the x sides, out of it for the z sides
  };

  engine::Ref<engine::BoxCollider> targetBounds;
  int   sideMask      = POS_X;  // Side flags: which sides make lines
  float offset        = 0.2f;   // metres outside the side
  float shrinkPercent = 0.2f;   // 0..1: part of each line cut off, half at each end

  void Fields(engine::FieldVisitor& v) override;

  // One line per selected side (POS_X, NEG_X, POS_Z, NEG_Z), 5 probes each, in world space,
  // each searching into the box. fromOutside does not change the lines.
  std::vector<std::shared_ptr<LocomotionBehaviors::NavSearchLine>> CreateSquareNavSearchLines(bool fromOutside) const;
  // The selected top edge nearest to from on the flat.
  NearestEdge GetNearestXZEdge(const engine::Vector3& from) const;
  static engine::Vector2 GetXZ(const engine::Vector3& v) { return engine::Vector2(v.x, v.z); }
};

}  // namespace quom
