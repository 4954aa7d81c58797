#pragma once
// Stands in for the world's chickens until they are built: a ChickenItem only counts the eggs
// that name it as their layer (it lays none), and a Chicken only carries the sound set it would
// cluck with. Both log what they fake. The kitchen calls only these, so the real chicken
// replaces them whole.

#include <cstdint>
#include <string>

#include "core/items/Item.h"
#include "engine/math/Math.h"

namespace quom {

class ChickenItem : public Item {
public:
  int32_t eggCount = 0;  // eggs that exist and name this chicken

  // One more existing egg.
  void OnEggSourceSet();
  // One fewer (the egg broke or went at position).
  void OnEggDestroyed(const engine::Vector3& position);
};

struct ChickenSettings {
  std::string bukku = "impact_soft";  // the cluck's sound set (here: one clip)
};

class Chicken : public engine::Component {
public:
  ChickenSettings settings;
  void Fields(engine::FieldVisitor& v) override { v.Visit("bukku", settings.bukku); }
};

}  // namespace quom
