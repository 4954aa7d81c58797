#pragma once
// A rocket's fuse: enabled, it burns for fuseDuration seconds, a spark running along its path
// and the cord glowing, then disables itself and calls onFuseEnd. Disabled early, the glow,
// spark and sound stop and nothing fires; put away while burning (its object switched off), it
// goes out and waits to be lit again.

#include <string>
#include <vector>

#include "core/sound/SoundManager.h"
#include "engine/core/Callback.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Math.h"

namespace engine {
class MeshRenderer;
}  // namespace engine

namespace quom {

class Fuse : public engine::Component {
public:
  // [Content]
  engine::Ref<engine::MeshRenderer> fuseMR;          // the cord; its material gets "_Fuse" and "_FuseGlow"
  float                             fuseDuration = 4;  // seconds from lighting to the end
  std::vector<engine::Vector3>      localFusePath;     // the spark's way, in this object's space
  engine::Ref<engine::GameObject>   fuseFXContainer;   // the spark, a child in the same space
  std::string                       fuseLoop;          // the burning sound's clip
  engine::OnGenericCallback         onFuseEnd;

  // [Run time]
  double                     timeStart = 0;  // game time of the lighting
  SoundManager::HandlePtr    fuseLoopHandle;

  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  void OnEnable() override;
  void Update() override;
  void OnDisable() override;

  // Lighting: a fuse already burning goes on as it was.
  void Light() { SetEnabled(true); }
  bool burning() const { return enabled(); }
  // Where the spark is at progress p (0 to 1) along the path and which way it looks: none for
  // fewer than two points; from (n - 1) / n on, the last point.
  static bool SparkPoint(const std::vector<engine::Vector3>& path, float progress, engine::Vector3& point,
                         engine::Vector3& heading);

private:
  void SetCord(int property, float value);
  void StopSound();
};

}  // namespace quom
