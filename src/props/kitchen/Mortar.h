#pragma once
// A mortar: a container of flour that also holds up to three grains. A wheat spike that falls
// in is drawn into it and becomes a grain; a pestle worked briskly inside grinds the grains
// into flour, which pours out like any container's contents.

#include <array>
#include <string>
#include <vector>

#include "engine/core/Routine.h"
#include "props/substances/Container.h"

namespace quom {

class Mortar : public Container {
public:
  static constexpr float kMaxGrains   = 3;
  static constexpr float kSpikeFlight = 0.3f;  // seconds from the rim to the bottom

  // [Content]
  std::string                         grainPrepareClip;  // a grain arrives; "" none
  engine::Ref<engine::ParticleSystem> grainSpillFX;
  engine::Ref<SubstanceSpill>         grainSpillSubstance;

  // [Run time]
  std::array<int, 3> grainsBS{-1, -1, -1};  // "grains1".."grains3" on the contents mesh
  float              m_grainCount = 0;      // 0..3; saved
  int                grainToAdd   = 0;      // spikes on their way in, holding a place

  float grainCount() const { return m_grainCount; }
  void  SetGrainCount(float grains) { m_grainCount = grains; }
  bool  hasGrain() const { return m_grainCount > 0; }
  bool  hasMaxGrain() const { return m_grainCount == kMaxGrains; }

  void Fields(engine::FieldVisitor& v) override;
  const std::vector<QuomProperty>& savedProperties() const override;

  void OnUpdateStatusBar() override;
  void OnItemAwake() override;
  void OnItemLateUpdate() override;
  void OnPostPickup() override;
  void OnSpillContents() override;
  // Spikes fall in here; the container's own contact check does not run for the mortar.
  void OnContainerCollisionEnter(const engine::Collision& collision) override;

  void AddWheatGrain();
  // Turns up to grindAmount of grain into flour.
  void Grind(float grindAmount);
  void UpdateGrainBlendShapes();
  // The status text and its meter.
  std::string StatusText() const override;
  float       StatusMeter() const;
  std::string SummaryState() const override;

private:
  static engine::Routine WheatRoutine(engine::Ref<Mortar> self, engine::Ref<Item> spike);
  engine::AudioClipPtr m_grainClip;
};

}  // namespace quom
