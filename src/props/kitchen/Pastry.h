#pragma once
// A pastry: a piece of raw dough that may take a fruit filling before or after baking, bakes
// in the oven in 10 s and burns up 12 s later. Its filling and baked state are saved; the
// baking time is not.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/items/Item.h"
#include "engine/render/Material.h"

namespace engine {
class MeshRenderer;
}

namespace quom {

class Oven;

class Pastry : public Item {
public:
  static constexpr float kBurnAfter = 12;  // seconds past done

  // [Content]
  engine::Color        defaultFillingColor{0.9f, 0.85f, 0.7f, 1};
  engine::Ref<engine::MeshRenderer> meshRenderer;  // the body
  engine::MaterialDesc bakedMaterial;
  float                timeToBakeFully = 10;

  // [Saved]
  bool          m_hasFilling = false;
  engine::Color m_fillingColor{0.9f, 0.85f, 0.7f, 1};
  bool          m_baked = false;

  // [Run time]
  float timeBaked = 0;

  bool                 hasFilling() const { return m_hasFilling; }
  const engine::Color& fillingColor() const { return m_fillingColor; }
  bool                 isBaked() const { return m_baked; }

  void Fields(engine::FieldVisitor& v) override;
  const std::vector<QuomProperty>& savedProperties() const override;
  // A saved filling colour (the pastry's or a spoon's scoop): none unless its first three
  // parts read as finite numbers.
  static std::optional<engine::Color> ReadSavedFillingColor(std::string_view text);

  void OnUpdateStatusBar() override;
  void OnItemAwake() override;
  void OnPostPickup() override;

  void  SetFilling(std::optional<engine::Color> newFillingColor);
  void  FinishBaking();
  void  UpdateOvenState(Oven* oven, float time);
  float StatusMeter() const;

  // raw/baked, and the filling.
  std::string SummaryState() const;

};

}  // namespace quom
