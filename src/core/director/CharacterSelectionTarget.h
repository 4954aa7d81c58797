#pragma once
// The ring under a selected companion: grows in on selection, shrinks out on deselection.

#include <memory>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

namespace quom {

// What the ring draws through: its renderer's switch and the floats of its own material.
// By default the renderer on the ring's object; tests put their own view in.
class SelectionRingView {
public:
  virtual ~SelectionRingView() = default;
  virtual void SetVisible(bool visible) = 0;
  virtual void SetFloat(int propertyId, float value) = 0;
};

class CharacterSelectionTarget : public engine::Component {
public:
  static constexpr float kAnimationSeconds = 0.25f;

  // Ids of the ring material's "_Scale", "_Alpha" and "_Additive".
  static const int scaleID;
  static const int alphaID;
  static const int additiveID;
  static int PropertyId(std::string_view name);

  void SetView(std::shared_ptr<SelectionRingView> view);
  // Takes the renderer on its object as the view when none was set.
  void Awake() override;

  void OnSelected() { ShowStatus(0.075f, 0.0f, 0.125f, 0.8f); }
  void OnUnselected() { ShowStatus(0.125f, 1.0f, 0.0f, 0.0f); }
  // Restarts the ring animation from these start values (hosted on the director).
  void ShowStatus(float startSize, float startAlpha, float endSize, float endAlpha);

  // What the ring shows now.
  bool  visible() const { return m_visible; }
  float scale() const { return m_scale; }
  float alpha() const { return m_alpha; }
  float additive() const { return m_additive; }
  bool  animating() const { return m_animationRoutine.Running(); }

private:
  engine::Routine Animate(float startSize, float endSize, float startAlpha, float endAlpha);
  void SetVisible(bool visible);
  void SetFloat(int id, float& store, float value);

  std::shared_ptr<SelectionRingView> m_view;
  engine::RoutineHandle              m_animationRoutine;
  bool  m_visible  = false;  // hidden until first selected
  float m_scale    = 0;
  float m_alpha    = 0;
  float m_additive = 0;
};

}  // namespace quom
