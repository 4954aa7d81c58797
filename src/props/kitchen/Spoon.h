#pragma once
// The mixing spoon stirs a bowl's batter when moved briskly inside it pointing down, takes a
// scoop of filling from a heated pot with fruit, and puts that scoop into a pastry or paints a
// companion's finger or toe nails with it. The scoop and its colour are saved.

#include <optional>
#include <string>
#include <vector>

#include "core/items/Item.h"
#include "engine/audio/Audio.h"
#include "engine/core/Routine.h"

namespace engine {
class Collider;
class MeshRenderer;
}  // namespace engine

namespace quom {

class MixingBowl;

class Spoon : public Item {
public:
  static constexpr float kProbeRadius     = 0.04f;   // metres around the working point
  static constexpr float kAlignLimit      = -0.7f;   // cosine: it must point down into the bowl
  static constexpr float kMixRate         = 0.015f;  // egg units per unit of speed
  static constexpr float kGrindSoundHold  = 0.1f;    // seconds the sound outlasts the stirring
  static constexpr float kSameColourSqr   = 1e-10f;  // nails already this colour keep the scoop

  // [Content]
  float                             bottomOffset = 0.01f;  // working point along its up axis, metres
  std::string                       grindSound, jellyScoopSound, jellyApplySound;  // clips; "" none
  float                             grindMinimum = 0;      // speed below which stirring does nothing, m/s
  engine::Ref<engine::MeshRenderer> fillingMeshRenderer;   // the scoop shown in the spoon

  // [Saved]
  bool          m_hasFillingScoop = false;
  engine::Color m_fillingColor{1, 1, 1, 1};

  // [Run time]
  std::optional<engine::Vector3> lastGrindBottom;  // in the bowl's space; never cleared
  double                         lastGrindSoundTime = -1e9;
  engine::RoutineHandle          grindSoundRoutine;

  bool                 hasFillingScoop() const { return m_hasFillingScoop; }
  const engine::Color& fillingColor() const { return m_fillingColor; }

  void Fields(engine::FieldVisitor& v) override;
  const std::vector<QuomProperty>& savedProperties() const override;

  void OnItemAwake() override;
  void OnItemFixedUpdate() override;
  void OnItemLateUpdate() override;

  // None empties the spoon; a colour fills it.
  void SetFillingScoop(std::optional<engine::Color> newFillingColor);
  // Paints a companion's nails with the scoop when the collider is her palm or foot and the
  // nails are not that colour yet; true when it painted.
  bool CheckIfCanPaintNails(engine::Collider* collider);
  engine::Vector3 WorkingPoint() const;
  // One stirring step inside a bowl at the working point p.
  void StirBowl(MixingBowl& bowl, const engine::Vector3& p);

  // "scoop r,g,b" while it carries one.
  std::string SummaryState() const;

private:
  static engine::Routine GrindSoundRoutine(engine::Ref<Spoon> self);
  void PlayHere(const std::string& clipName);
  engine::AudioClipPtr m_grindClip;
};

}  // namespace quom
