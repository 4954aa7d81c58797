// The bag's store-target indicator.

#include "props/items/bag/BagItemDetector.h"

#include "core/foundations/Instance.h"
#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "engine/ui/UI.h"
#include "props/items/bag/Bag.h"

namespace quom {

REGISTER_COMPONENT(BagItemDetector);

namespace {
// At most this many results of one query are examined. A held item that comes later in the list is
// not noticed.
constexpr size_t kSlots = 7;  // colliders looked at per query
}

void BagItemDetector::Fields(engine::FieldVisitor& v) {
  v.Visit("validStoreItemIndicator", validStoreItemIndicator);
  v.Visit("sourceBag", sourceBag);
  v.Visit("validIcon", m_validIcon);
  v.Visit("invalidIcon", m_invalidIcon);
}

bool BagItemDetector::indicatorShown() const {
  const engine::MeshRenderer* r = validStoreItemIndicator.Get();
  return r && r->enabled();
}

void BagItemDetector::HideIndicator() {
  if (engine::MeshRenderer* r = validStoreItemIndicator.Get()) r->SetEnabled(false);
}

// Each picture is loaded the first time its state is shown and then kept, so later switches only
// swap the texture. A state with an empty name loads nothing.
void BagItemDetector::Show(bool valid) {
  engine::MeshRenderer* r = validStoreItemIndicator.Get();
  if (!r) return;
  r->SetEnabled(true);
  m_showsValid = valid;
  std::shared_ptr<engine::Texture2D>& picture = valid ? m_valid : m_invalid;
  const std::string& name = valid ? m_validIcon : m_invalidIcon;
  if (!picture && !name.empty()) picture = engine::Image::LoadSprite(name);
  if (std::shared_ptr<engine::Material> m = r->material()) m->SetMainTexture(picture);
}

void BagItemDetector::UpdateDetectItem() {
  Bag* bag = sourceBag.Get();
  // Checked ahead of the time limit below, so the indicator goes off in the first update after the
  // bag is let go and not up to 0.25 s later.
  if (!bag || !bag->mainOccupyState()) {
    HideIndicator();
    return;
  }
  const double now = engine::Time::time();
  // Between queries the last result stays on display. The start value of lastDetectTime lies far
  // in the past, so the first query is not delayed.
  if (now - lastDetectTime < kInterval) return;
  lastDetectTime = now;
  const std::vector<engine::Collider*> found = engine::Physics::OverlapSphere(
      transform()->position(), kRadius, Instance::itemDetectorMask, engine::QueryTriggerInteraction::Collide);
  for (size_t i = 0; i < found.size() && i < kSlots; ++i) {
    Item* item = found[i]->gameObject()->GetComponent<Item>();
    // Items without an owner are passed over, so things lying near the opening never light the
    // indicator.
    if (!item || item == bag || !item->mainOwner()) continue;
    if (item->settings() && item->settings()->itemType == Item::Type::CHARACTER) continue;
    // The first held item that is not a character settles the result, even if the bag refuses it.
    // Later colliders are not consulted.
    Show(Bag::CanStoreItem(item));
    return;
  }
  HideIndicator();
}

}  // namespace quom
