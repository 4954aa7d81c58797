#pragma once
// A current in a water volume: sits beside the box trigger on the water layer and pushes
// the items floating in it.

#include "engine/core/Component.h"
#include "engine/math/Math.h"

namespace quom {

class WaterCurrent : public engine::Component {
public:
  engine::Vector3 force;  // newtons, world space; shared out among the currents an item is in

  void Fields(engine::FieldVisitor& v) override { v.Visit("force", force); }
};

}  // namespace quom
