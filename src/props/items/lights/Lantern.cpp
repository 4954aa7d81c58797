/*
 * The flag m_on is the source of truth, and UpdateLightState copies it to the light object and the
 * glass material. Awake and the action button both go through that method; SetOn changes the flag
 * alone, so its caller must refresh the look afterwards.
 */
#include "props/items/lights/Lantern.h"

#include "core/director/GameDirector.h"
#include "core/items/Character.h"
#include "core/save/SavedProperty.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Transform.h"
#include "engine/render/Renderer.h"
#include "player/PlayerHandState.h"

namespace quom {

REGISTER_COMPONENT(Lantern);

void Lantern::Fields(engine::FieldVisitor& v) {
  Item::Fields(v);
  v.Visit("lanternBaseMR", lanternBaseMR);
  v.Visit("lanternOff", lanternOff);
  v.Visit("lanternOn", lanternOn);
  v.Visit("lightContainer", lightContainer);
  v.Visit("lanternBase", lanternBase);
  v.Visit("m_on", m_on);
}

// The table is built on the first call and shared by all lanterns; its entry names the member, not
// one lantern's address.
const std::vector<QuomProperty>& Lantern::savedProperties() const {
  static const auto table = [this] {
    return SavedPropertyTable(this->Item::savedProperties(), {SavedProperty("on", &Lantern::m_on)});
  }();
  return table;
}

// Both materials must exist before the first update, which puts one of them on the glass.
void Lantern::OnItemAwake() {
  if (!m_offMaterial) m_offMaterial = lanternOff.Build();
  if (!m_onMaterial) m_onMaterial = lanternOn.Build();
  UpdateLightState();
}

void Lantern::UpdateLightState() {
  if (engine::GameObject* light = lightContainer.Get()) light->SetActive(m_on);
  engine::MeshRenderer* r = lanternBaseMR.Get();
  if (!r) return;
  std::vector<std::shared_ptr<engine::Material>> slots = r->sharedMaterials();
  // A renderer with fewer than two slots is widened so that index 1 exists; slot 0 keeps its
  // material.
  if (slots.size() < 2) slots.resize(2);
  slots[1] = m_on ? m_onMaterial : m_offMaterial;
  r->SetSharedMaterials(std::move(slots));
}

bool Lantern::glassLit() const {
  const engine::MeshRenderer* r = lanternBaseMR.Get();
  return r && r->sharedMaterials().size() > 1 && r->sharedMaterials()[1] == m_onMaterial;
}

// Only the player's hand switches it; the press is left for others to read.
void Lantern::OnItemLateUpdatePostIK() {
  Item::OnItemLateUpdatePostIK();
  auto* hand = dynamic_cast<PlayerHandState*>(mainOccupyState());
  if (!hand || !hand->actionState.isDown()) return;
  m_on = !m_on;
  UpdateLightState();
  engine::Log("[Lantern] " + sessionReferenceName() + (m_on ? " on" : " off"));
}

// The body keeps its world pose when detached, so it does not jump. No longer a child, it misses
// the lantern's own switching on and off, which is why the enable and disable hooks pass that on.
void Lantern::OnPostPickup() {
  if (engine::GameObject* base = lanternBase.Get()) base->transform()->SetParent(nullptr, true);
}

void Lantern::OnItemEnable() {
  if (engine::GameObject* base = lanternBase.Get()) base->SetActive(true);
}

void Lantern::OnItemDisable() {
  if (engine::GameObject* base = lanternBase.Get()) base->SetActive(false);
}

}  // namespace quom
