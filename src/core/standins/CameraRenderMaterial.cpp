/*
 * Builds the film material when the component awakes and puts it on the backdrop renderer, if one
 * is set.
 */
#include "core/standins/CameraRenderMaterial.h"

#include "engine/core/Registry.h"

namespace quom {

REGISTER_COMPONENT(CameraRenderMaterial);

void CameraRenderMaterial::Awake() {
  filmSepia = m_filmSepia.Build();
  if (engine::Renderer* r = m_backdrop.Get()) r->SetSharedMaterial(filmSepia);
}

}  // namespace quom
