#pragma once
// The kitchen as a fixture: pointed at while companions are selected, it asks each of them to
// start cooking there. Its centre, where she stands to work, is a point in its own space.

#include "core/director/Mechanism.h"
#include "engine/math/Math.h"

namespace quom {

class KitchenFacilities : public Mechanism {
public:
  engine::Vector3 centerLocalPos;  // content; the kitchen's centre in the fixture's space

  void Fields(engine::FieldVisitor& v) override {
    Mechanism::Fields(v);
    v.Visit("centerLocalPos", centerLocalPos);
  }
  engine::Vector3 center() const;
  // False without a companion; otherwise her cooking behaviour's answer.
  bool AttemptCommandUse(Companion* targetCompanion, Player* commandSource) override;
  void EndUse(Character*) override {}
};

}  // namespace quom
