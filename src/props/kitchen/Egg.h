#pragma once
// Eggs. An egg set down in an egg holder glides into the nearest free cup; a hard landing on
// something facing up splats it (a decal, nothing usable); a crack (the holding hand's action,
// or a cooking companion) breaks it into a yolk that carries one egg's worth into the bowl it
// falls into. An egg remembers, saved, the chicken that laid it, so the chicken can count its
// eggs.

#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/core/Routine.h"
#include "props/kitchen/Harvest.h"
#include "props/substances/SubstanceSpill.h"

namespace engine {
class MeshRenderer;
class Rigidbody;
}  // namespace engine

namespace quom {

class ChickenItem;
class EggHolder;

class Egg : public Harvest {
public:
  static constexpr float kCrackLife = 2.0f;  // seconds a cracked shell stays
  static constexpr float kSplatLife = 8.0f;  // seconds a splat stays
  static constexpr float kSplatLift = 0.005f;

  // [Content]
  std::string                       eggSplatSound, eggCrackSound;  // clips; "" none
  engine::Ref<engine::MeshRenderer> eggMR;                         // the shell
  engine::Ref<engine::GameObject>   eggSplat;                      // inactive until a splat
  float                             breakStrength = 3;             // impulse (N s) that splats it
  std::string                       eggYolk;                       // template of the yolk
  engine::Ref<QuomSessionAsset>     m_sourceChickenItem;           // saved

  // [Run time]
  bool                   splat = false;  // broken, by splat or crack
  engine::Ref<EggHolder> currentEggHolder;
  int                    currentEggHolderSlot = -1;

  void Fields(engine::FieldVisitor& v) override;
  const std::vector<QuomProperty>& savedProperties() const override;

  void OnItemAwake() override;
  void OnItemLateUpdate() override;
  void OnPostPickup() override;
  void OnItemDestroy() override;
  void OnCollisionEnter(const engine::Collision& collision) override;

  QuomSessionAsset* sourceChickenItem() const { return m_sourceChickenItem.Get(); }
  // A chicken item becomes the egg's source (and counts it); anything else is ignored.
  void SetSourceChicken(QuomSessionAsset* newSourceChicken);
  void Crack();

  // The line of the run's summary.
  std::string SummaryState() const { return splat ? "broken" : "whole"; }

private:
  void PlayHere(const std::string& clipName);
  void CaptureInCup(const engine::Collision& collision);
  // The chicken this egg has been counted by: a restored egg is counted once, whichever of the
  // load and its creation names the chicken first.
  engine::Ref<ChickenItem> m_countedBy;
};

// The yolk a crack leaves: a short chain of bodies, kinematic in the template, let go one per
// 0.1 s; it spills one egg's worth through its own carriers, and once a container took it, its
// bodies are gathered over that container.
class EggYolk : public SubstanceSpill {
public:
  static constexpr float kReleasePace  = 0.1f;  // seconds between two bodies let go
  static constexpr float kGatherRadius = 0.3f;  // metres around the point over the container
  static constexpr float kLifeAfterLast = 2.0f;

  // [Content]
  std::vector<engine::Ref<engine::Rigidbody>> rigidBodies;  // in release order

  // [Run time]
  engine::Ref<engine::Transform> spawnParent;
  engine::Vector3                spawnPos;
  int                            yolkBoneDrop      = 0;
  float                          yolkBoneDropTimer = 0;
  engine::Ref<engine::Transform> consumeTarget;

  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  void LateUpdate() override;
  void OnConsumeSpill(Container* container) override;
  // One frame of the release, gathering and holding (LateUpdate with the frame's time).
  void Step(float dt);
};

}  // namespace quom
