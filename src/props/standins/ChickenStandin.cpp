/*
 * Keeps a running egg count for each chicken: one call raises it, the other lowers it, and both
 * log the new total without touching the eggs themselves.
 */
#include "props/standins/ChickenStandin.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "props/PropsText.h"

namespace quom {

REGISTER_COMPONENT(ChickenItem);
REGISTER_COMPONENT(Chicken);

void ChickenItem::OnEggSourceSet() {
  ++eggCount;
  engine::Log("[Props stand-in] chicken " + gameObject()->name() + " counts " + std::to_string(eggCount) +
              " eggs; chickens are not built yet, so it lays none");
}

void ChickenItem::OnEggDestroyed(const engine::Vector3& p) {
  // Stops at zero, so a loss without a matching gain is logged but leaves 0, not -1.
  if (eggCount > 0) --eggCount;
  using props_text::Fixed2;
  engine::Log("[Props stand-in] chicken " + gameObject()->name() + " loses an egg at (" + Fixed2(p.x) + ", " +
              Fixed2(p.y) + ", " + Fixed2(p.z) + "): " + std::to_string(eggCount) + " left");
}

}  // namespace quom
