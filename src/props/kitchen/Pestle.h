#pragma once
// The pestle grinds: moved briskly with its end inside a mortar's bowl, pointing down into it,
// it turns the mortar's grain into flour at a rate that follows its speed.

#include <optional>
#include <string>

#include "core/items/Item.h"
#include "engine/audio/Audio.h"
#include "engine/core/Routine.h"

namespace quom {

class Mortar;

class Pestle : public Item {
public:
  static constexpr float kProbeRadius   = 0.025f;  // metres around the grinding point
  static constexpr float kAlignLimit    = -0.7f;   // cosine: it must point down into the bowl
  static constexpr float kGrindRate     = 0.01f;   // grain per unit of speed
  static constexpr float kGrindSoundHold = 0.1f;   // seconds the sound outlasts the grinding

  // [Content]
  float       bottomOffset = 0.01f;  // grinding point along its up axis, metres
  std::string grindSound;            // clip; "" none
  float       grindMinimum = 0;      // speed of the grinding point below which nothing grinds, m/s

  // [Run time]
  engine::Ref<Mortar>            targetMortar;
  std::optional<engine::Vector3> lastGrindBottom;  // in the mortar's space
  double                         lastGrindSoundTime = -1e9;
  engine::RoutineHandle          grindSoundRoutine;

  void Fields(engine::FieldVisitor& v) override;
  void OnItemFixedUpdate() override;

  engine::Vector3 GrindingPoint() const;

private:
  static engine::Routine GrindSoundRoutine(engine::Ref<Pestle> self);
  engine::AudioClipPtr m_grindClip;
};

}  // namespace quom
