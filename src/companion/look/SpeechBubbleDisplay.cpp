/*
 * Runs the life of a symbol bubble from one clock, the time since it was enabled. DisplayBubble
 * sets the symbol and activates the object, OnEnable stamps the start time, and LateUpdate derives
 * rotation, size and opacity from the elapsed time until it deactivates the object again.
 */
#include "companion/look/SpeechBubbleDisplay.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/director/GameDirector.h"
#include "core/foundations/Instance.h"
#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"

namespace quom {

using engine::Vector3;

REGISTER_COMPONENT(SpeechBubbleDisplay);

int SpeechBubbleDisplay::symTexID() {
  static const int id = engine::Shader::PropertyToID("_SymTex");
  return id;
}

void SpeechBubbleDisplay::Fields(engine::FieldVisitor& v) {
  v.Visit("meshRenderer", meshRenderer);
  v.Visit("growAnimLength", growAnimLength);
  v.Visit("animLength", animLength);
  v.Visit("startSize", startSize);
  v.Visit("endSize", endSize);
}

void SpeechBubbleDisplay::DisplayBubble(std::shared_ptr<engine::Texture2D> contentTexture) {
  if (!contentTexture) {
    gameObject()->SetActive(false);
    return;
  }
  gameObject()->SetActive(true);
  if (engine::MeshRenderer* r = meshRenderer.Get())
    if (auto m = r->material()) m->SetTexture(symTexID(), std::move(contentTexture));
}

void SpeechBubbleDisplay::OnEnable() { startTime = engine::Time::time(); }

// The sine term lifts the straight line t and vanishes at both ends: at 0.5 the result is 0.5 +
// 0.5 x 0.707 x 1.7, about 1.1.
float SpeechBubbleDisplay::PopCurve(float t) {
  const float c = std::sin(t * std::numbers::pi_v<float> * 0.5f);
  return t + (1 - t) * c * 1.7f;
}

void SpeechBubbleDisplay::LateUpdate() {
  const float elapsed = float(engine::Time::time() - startTime);
  engine::Transform* t = transform();

  // Without a camera there is nothing to face; the bubble keeps its rotation.
  GameDirector* director = GameDirector::instance.Get();
  if (engine::Camera* camera = director ? director->mainCamera.Get() : nullptr) {
    const Vector3 toCamera = camera->transform()->position() - t->position();
    // At zero distance there is no direction to look in, so the rotation is left as it is.
    if (toCamera.sqrMagnitude() > 0) t->SetRotation(engine::Quaternion::LookRotation(toCamera, Vector3::up()));
  }

  // A pop-up of no length shows the end size at once; after the pop-up the size is exactly
  // the end size.
  const float grow = growAnimLength > 0 ? std::clamp(elapsed / growAnimLength, 0.0f, 1.0f) : 1.0f;
  // The curve scales the difference between the sizes: from 0 to 2 the bubble measures about 2.2
  // halfway. With equal sizes there is no visible pop.
  const float size = grow >= 1 ? endSize : startSize + PopCurve(grow) * (endSize - startSize);
  t->SetLocalScale(Vector3(size, size, size));

  // animLength counts from the showing, not from the end of the pop-up. With 3 s, the alpha is
  // 0.75 at 3.25 s and the bubble hides at 4 s. Until then the clamp gives 0, which makes a bubble
  // shown again opaque.
  const float fade = std::clamp(elapsed - animLength, 0.0f, 1.0f);
  if (engine::MeshRenderer* r = meshRenderer.Get())
    if (auto m = r->material()) m->SetFloat(Instance::alphaID, 1 - fade);
  if (fade >= 1) gameObject()->SetActive(false);
}

}  // namespace quom
