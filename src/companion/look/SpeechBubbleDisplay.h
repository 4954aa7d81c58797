#pragma once
// The symbol bubble over a companion's head: a textured quad that pops up with a slight
// overshoot, faces the camera, stays opaque for animLength seconds, fades over one more second
// and hides itself. Showing another symbol while it is up only swaps the symbol.

#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class MeshRenderer;
class Texture2D;
}  // namespace engine

namespace quom {

class SpeechBubbleDisplay : public engine::Component {
public:
  // [Content] the renderer's material has the symbol texture "_SymTex" and the value "_Alpha".
  engine::Ref<engine::MeshRenderer> meshRenderer;
  float growAnimLength = 1;  // seconds of the pop-up
  float animLength     = 3;  // seconds before the fade begins
  float startSize      = 1;
  float endSize        = 1;

  // [Run time] clock time at which the bubble was last shown
  double startTime = 0;  // game time

  static int symTexID();

  void Fields(engine::FieldVisitor& v) override;

  // Shows the symbol (none hides the bubble at once).
  void DisplayBubble(std::shared_ptr<engine::Texture2D> contentTexture);

  // The pop-up scale factor at t (0..1) of the pop-up: 0 at the start, 1 at the end, above 1
  // between (about 1.1575 near t 0.66).
  static float PopCurve(float t);

  void OnEnable() override;
  void LateUpdate() override;
};

}  // namespace quom
