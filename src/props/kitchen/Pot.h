#pragma once
// The pot makes a pastry's fruit filling: a container of water that heats up while it sits in
// the oven; fruit dropped into the fully heated water dissolves into a filling whose colour is
// the average of the fruits'. The spoon takes the filling one scoop at a time; the last scoop
// leaves a plain, cold, empty pot.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/render/Material.h"
#include "props/substances/Container.h"

namespace quom {

class Oven;

class Pot : public Container {
public:
  // [Content]
  std::string          fruitDropSound;  // clip; "" none
  engine::MaterialDesc waterMat;        // the contents without fruit ("_WaterColor", "_Boil")
  engine::MaterialDesc fillingMat;      // the contents with fruit (main colour: the filling)
  float                timeToHeat = 10; // seconds of heating before fruit dissolves

  // [Saved]
  engine::Vector3 m_colorCount;      // the dissolved fruits' colours summed
  int32_t         m_fruitCount  = 0;
  float           m_timeHeated  = 0; // 0..timeToHeat

  const engine::Vector3& colorCount() const { return m_colorCount; }
  int32_t fruitCount() const { return m_fruitCount; }
  float   timeHeated() const { return m_timeHeated; }
  bool    fullyHeated() const { return m_timeHeated >= timeToHeat; }
  // The average colour of the fruits (alpha 1); none without fruit.
  std::optional<engine::Color> FillingColor() const;
  // The colour a fruit kind adds; none for what is no fruit.
  static std::optional<engine::Vector3> FruitColor(Item::Type type);

  void Fields(engine::FieldVisitor& v) override;
  const std::vector<QuomProperty>& savedProperties() const override;

  void OnUpdateStatusBar() override;
  void OnItemAwake() override;
  void OnPostPickup() override;
  void OnContainerCollisionEnter(const engine::Collision& collision) override;

  // One heating tick of the oven.
  void UpdateOvenState(Oven* oven, float time);
  // One unit of filling, or none without fruit.
  std::optional<engine::Color> AttemptScoopFilling();

  void UpdateWaterMaterial();
  void UpdateHeatedMaterial();
  std::string StatusText() const override;
  float       StatusMeter() const;
  std::string SummaryState() const override;

private:
  std::shared_ptr<engine::Material> m_water, m_filling;
};

}  // namespace quom
