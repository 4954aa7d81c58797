#pragma once
// Stand-in for the card maker's camera pose asset: where the photoshoot camera stands on the
// stage (local position, local Euler angles in degrees) and its field of view.

#include "engine/core/Fields.h"
#include "engine/math/Math.h"

namespace quom {

struct CameraPose {
  engine::Vector3 position;
  engine::Vector3 rotation;  // Euler degrees
  float           fov = 60;  // degrees

  void Fields(engine::FieldVisitor& v) {
    v.Visit("position", position);
    v.Visit("rotation", rotation);
    v.Visit("fov", fov);
  }
};

}  // namespace quom
