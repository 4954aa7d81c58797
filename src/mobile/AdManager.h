#pragma once
// Timed ads of the game scene: in forced-ad mode a reward-format video every 240 s and a
// full-screen video 120 s after each; on the GALLIN channel outside it, a full-screen video every
// 120 s. Times are the bridge's (unscaled seconds since the app started).

#include "engine/core/Component.h"

namespace quom {

class AdManager : public engine::Component {
public:
  double last_fullvideo_time = 0;
  double last_video_time     = 0;

  inline static engine::Ref<AdManager> Instance;  // the last one created

  void Awake() override { Instance = this; }
  void Update() override;
  void ResetFullVideoTime();
};

}  // namespace quom
