#pragma once
// A carried lantern, switched by the holding player's action button; its on state is saved. Its
// body swings from the handle as a separate object once it is first picked up.

#include <string>
#include <vector>

#include "core/items/Item.h"
#include "engine/render/Material.h"

namespace engine {
class MeshRenderer;
}  // namespace engine

namespace quom {

class Lantern : public Item {
public:
  // [Content]
  engine::Ref<engine::MeshRenderer> lanternBaseMR;  // its second material slot is the glass
  engine::MaterialDesc              lanternOff;
  engine::MaterialDesc              lanternOn;
  engine::Ref<engine::GameObject>   lightContainer;  // active means lit
  engine::Ref<engine::GameObject>   lanternBase;     // the swinging body
  bool                              m_on = false;    // saved as "on"

  void Fields(engine::FieldVisitor& v) override;
  const std::vector<QuomProperty>& savedProperties() const override;

  void OnItemAwake() override;
  void OnItemLateUpdatePostIK() override;
  void OnPostPickup() override;
  void OnItemEnable() override;
  void OnItemDisable() override;

  bool on() const { return m_on; }
  void SetOn(bool value) { m_on = value; }
  // The light and the glass show `on`.
  void UpdateLightState();
  // True when the glass shows the lit material.
  bool glassLit() const;

  // "on" or "off".
  std::string SummaryState() const { return m_on ? "on" : "off"; }

private:
  std::shared_ptr<engine::Material> m_offMaterial;
  std::shared_ptr<engine::Material> m_onMaterial;
};

}  // namespace quom
