#pragma once
// Stand-in for the photo camera's film pass: the film material of the photoshoot camera. Until
// the real film pass lands, the material is shown on a backdrop renderer of the stage, so the
// picture's background ("_Background") appears behind the companion.

#include <memory>

#include "engine/core/Component.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"

namespace quom {

class CameraRenderMaterial : public engine::Component {
public:
  // After the renderers' creation, so the backdrop keeps the film material.
  static constexpr int kExecutionOrder = 100;

  // [Content]
  engine::MaterialDesc           m_filmSepia = FilmDesc();
  engine::Ref<engine::Renderer>  m_backdrop;  // shows the film material; none: nothing shows it

  // Built at creation from m_filmSepia; the photoshoot sets its "_Background".
  std::shared_ptr<engine::Material> filmSepia;

  void Fields(engine::FieldVisitor& v) override {
    v.Visit("m_filmSepia", m_filmSepia);
    v.Visit("m_backdrop", m_backdrop);
  }
  void Awake() override;

private:
  static engine::MaterialDesc FilmDesc() {
    engine::MaterialDesc d;
    d.m_shader = "FilmBackdrop";
    return d;
  }
};

}  // namespace quom
