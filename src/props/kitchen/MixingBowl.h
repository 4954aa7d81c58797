#pragma once
// The mixing bowl, where batter is made: flour poured in (from the mortar or a jar), eggs that
// arrive as yolks, and brisk stirring with the spoon turn at least 6 flour and the eggs into up
// to four pieces of raw dough at the dough spawn points. The flour is the container amount;
// the egg count is saved, the stirring progress starts over after a load.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/render/Material.h"
#include "props/substances/Container.h"

namespace quom {

class MixingBowl : public Container {
public:
  static constexpr float   kDoughFlour    = 6;       // flour a batter needs
  // Pours arrive in many float shares and leave a hair less than they carried (six of one flour
  // came to 5.9999933): amounts within this count as reached.
  static constexpr float   kFlourSlack    = 0.001f;
  static constexpr int32_t kMaxEggs       = 4;
  static constexpr int     kMaxDough      = 4;       // pieces made, one per spawn point
  static constexpr int     kDoughFX       = 30;      // effect particles when the dough appears
  static constexpr float   kPullSpeed     = 0.0035f; // batter bone toward the spoon, metres a second
  static constexpr float   kReturnPerStep = 0.001f;  // ... and back to the centre, times the physics step
  static constexpr float   kSwirlLimit    = 30;      // degrees a call may turn the batter, before mixSpinSpeed

  // [Content]
  std::vector<engine::MaterialDesc>           eggMaterialLayers;  // the contents with 0, 1, 2, 3 eggs
  engine::MaterialDesc                        batterLayer;        // with 4 eggs
  engine::Ref<engine::Transform>              mixerCenterBone;    // follows the spoon; its parent swirls
  float                                       mixSpinSpeed = 0.2f;
  std::string                                 rawDough;           // template of one piece of dough
  std::vector<engine::Ref<engine::Transform>> rawDoughSpawnPoints;
  std::string                                 pastryCreatedSound; // clip; "" none
  engine::Ref<engine::ParticleSystem>         pastryCreatedFX;

  // [Saved]
  int32_t m_eggCount = 0;  // 0..4

  // [Run time]
  float eggsToMix = 0;  // egg units still to stir in
  float eggsMixed = 0;  // egg units stirred in so far

  int32_t eggCount() const { return m_eggCount; }
  bool    HasFlour(float amount) const { return m_substanceAmount >= amount - kFlourSlack; }

  void Fields(engine::FieldVisitor& v) override;
  const std::vector<QuomProperty>& savedProperties() const override;

  void OnUpdateStatusBar() override;
  void OnItemAwake() override;
  void OnItemFixedUpdate() override;
  void OnItemLateUpdate() override;
  // Every spill is consumed: eggs count, flour fills, anything else is lost in the batter.
  bool OnReceiveSubstanceSpill(Substance substance, float amount) override;

  void IncreaseEggCount();
  // Stirs in up to amount egg units; the last one turns the batter into dough.
  void Mix(float amount);
  void UpdateLayerMaterial();
  // Pulls the batter bone toward a world point and swirls the batter with it.
  void SetBatterPullPosition(const engine::Vector3& pos);
  // The batter bone's angle from its local y toward x, radians; none at the centre.
  std::optional<float> GetCurrentPullRadian() const;

  std::string StatusText() const override;
  float       StatusMeter() const;
  std::string SummaryState() const override;

private:
  std::vector<std::shared_ptr<engine::Material>> m_eggLooks;
  std::shared_ptr<engine::Material>              m_batterLook;
  engine::AudioClipPtr                           m_createdClip;
};

}  // namespace quom
