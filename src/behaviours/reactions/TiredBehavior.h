#pragma once
// Her tiredness late in the day. When the sun's pitch enters the evening window she becomes
// tired (and very happy), shows it once with her transition into the tired stance, then rubs
// her eyes now and then while she stands idle. Only the end of a sleep clears it: whoever ends
// her sleep sets her Tired flag back to false, and the next evening she tires again.

#include "behaviours/jobs/PassiveBehaviors.h"

namespace quom {

class TiredBehavior : public PassiveBehaviors::PassiveTask {
public:
  // Radians of sun pitch; strictly inside the window she tires.
  static constexpr float tiredSunPitchRadianStart = 4.3f;
  static constexpr float tiredSunPitchRadianEnd   = 5.0f;
  static constexpr float kFirstRubEyesSeconds     = 10;

  explicit TiredBehavior(Companion& self) : PassiveTask(self, 0) {}

  bool  hasShownTired = false;                 // her tired transition has played this evening
  float rubEyesTimer  = kFirstRubEyesSeconds;  // seconds of standing idle to the next eye rub

  // Her Tired flag, which this reaction sets.
  bool tired() const;
  // How often she became tired (for her summary).
  int timesTired = 0;

  // Tired (nothing when she already is): happiness +4, the transition still to show.
  void BecomeTired();
  // The eye-rub countdown while she stands idle.
  void UpdateTired();
  // Whether a sun pitch lies inside the evening window.
  static bool IsTiringSunPitch(float sunPitchRadian);

  void OnUpdate() override;
  void OnAnimationChange(Animation oldAnim, Animation newAnim) override;
};

}  // namespace quom
