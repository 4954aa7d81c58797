/*
 * Animates the selection ring's size, opacity and additive flash over a quarter of a second.
 * ShowStatus starts the Animate routine on the director, and each frame's values go through
 * SetFloat into both the component's fields and the view. The view is optional: Awake wraps the
 * object's renderer when no view is set, and without one the fields still follow the animation.
 */
#include "core/director/CharacterSelectionTarget.h"

#include <algorithm>
#include <string>

#include "core/director/GameDirector.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"

namespace quom {

REGISTER_COMPONENT(CharacterSelectionTarget);

int CharacterSelectionTarget::PropertyId(std::string_view name) { return engine::Shader::PropertyToID(name); }

namespace {
// Draws the ring through the renderer on the ring's object and that renderer's own material.
class RendererRingView final : public SelectionRingView {
public:
  explicit RendererRingView(engine::Renderer* renderer) : m_renderer(renderer) {}
  void SetVisible(bool visible) override {
    // The Ref is resolved on each call because the renderer can be destroyed while the view lives
    // on.
    if (engine::Renderer* r = m_renderer.Get()) r->SetEnabled(visible);
  }
  void SetFloat(int propertyId, float value) override {
    engine::Renderer* r = m_renderer.Get();
    if (!r) return;
    if (auto m = r->material()) m->SetFloat(propertyId, value);
  }

private:
  engine::Ref<engine::Renderer> m_renderer;
};
}  // namespace

void CharacterSelectionTarget::Awake() {
  if (m_view) return;
  if (auto* renderer = GetComponent<engine::Renderer>()) SetView(std::make_shared<RendererRingView>(renderer));
}

const int CharacterSelectionTarget::scaleID    = CharacterSelectionTarget::PropertyId("_Scale");
const int CharacterSelectionTarget::alphaID    = CharacterSelectionTarget::PropertyId("_Alpha");
const int CharacterSelectionTarget::additiveID = CharacterSelectionTarget::PropertyId("_Additive");

void CharacterSelectionTarget::SetView(std::shared_ptr<SelectionRingView> view) {
  m_view = std::move(view);
  // A new view gets the current visibility at once; the three floats reach it with the next
  // animation step.
  if (m_view) m_view->SetVisible(m_visible);
}

void CharacterSelectionTarget::SetVisible(bool visible) {
  m_visible = visible;
  if (m_view) m_view->SetVisible(visible);
}

void CharacterSelectionTarget::SetFloat(int id, float& store, float value) {
  store = value;
  if (m_view) m_view->SetFloat(id, value);
}

void CharacterSelectionTarget::ShowStatus(float startSize, float startAlpha, float endSize, float endAlpha) {
  // Two running animations would write the same values in turn, so the old one stops first.
  m_animationRoutine.Stop();
  m_animationRoutine = {};
  GameDirector* host = GameDirector::instance.Get();
  if (!host) {
    engine::LogError("[CharacterSelectionTarget] No game director to run the ring animation");
    return;
  }
  // Animate takes both sizes and then both alphas, unlike this method; all four are floats, so a
  // mix-up would still compile.
  m_animationRoutine = host->StartRoutine(Animate(startSize, endSize, startAlpha, endAlpha));
}

engine::Routine CharacterSelectionTarget::Animate(float startSize, float endSize, float startAlpha, float endAlpha) {
  engine::Ref<CharacterSelectionTarget> self(this);
  SetVisible(true);
  float timer = 0;
  while (timer < kAnimationSeconds) {
    // Clamping the timer makes the last pass land exactly on the end values and then ends the
    // loop.
    timer   = std::min(timer + engine::Time::deltaTime(), kAnimationSeconds);
    float k = 1 - timer / kAnimationSeconds;
    // Halfway, at 0.125 s, k is 0.5 and e is 0.75: a selected ring has scale 0.1125, alpha 0.6 and
    // additive 0.25.
    float e = 1 - k * k;  // ease-out
    float c = std::clamp(e, 0.0f, 1.0f);
    SetFloat(scaleID, m_scale, startSize + c * (endSize - startSize));
    SetFloat(alphaID, m_alpha, startAlpha + c * (endAlpha - startAlpha));
    SetFloat(additiveID, m_additive, 1 - e);  // a flash that fades as the ring settles
    co_await engine::NextFrame();
    // The director keeps running this routine after the ring is destroyed, so members are touched
    // only once self is checked.
    if (!self) co_return;
  }
  // Deselection ends at alpha 0 and hides the ring; selection ends at 0.8 and leaves it shown.
  if (endAlpha <= 0) SetVisible(false);
  m_animationRoutine = {};
}

}  // namespace quom
