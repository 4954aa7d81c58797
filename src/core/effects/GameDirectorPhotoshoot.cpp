// The photoshoot: a companion posed on the hidden stage and rendered into a card-sized picture.
#include "core/effects/PhotoshootRequest.h"
#include "companion/Companion.h"
#include "companion/body/Marionel.h"
#include "core/standins/CameraRenderMaterial.h"
#include "core/standins/SkyDirector.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/Lighting.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/image/Texture2D.h"

namespace quom {

using engine::Ref;

// Runs as a coroutine over about one second: pose her on the stage, wait 0.5 s, render into
// request->texture, wait 0.5 s, then put things back. The texture is therefore ready about
// half-way through; it is null if the render failed and untouched if the camera is gone by then.
// Missing arguments end the routine before anything is changed.
engine::Routine GameDirector::RenderPhotoshoot(Ref<Companion> companion, std::shared_ptr<PhotoshootRequest> request) {
  // The director can be destroyed while the routine is suspended, so this reference is tested
  // after each wait before any member is used.
  Ref<GameDirector> self(this);
  engine::Camera*     cam   = photoshootCamera.Get();
  engine::GameObject* stage = photoshootStage.Get();
  if (!companion || !request || !cam || !stage) {
    engine::LogError("[GameDirector] RenderPhotoshoot needs a companion, a request, the camera and the stage");
    co_return;
  }
  cam->transform()->SetLocalPosition(request->cameraPose.position);
  cam->transform()->SetLocalEulerAngles(request->cameraPose.rotation);
  cam->m_fieldOfView = request->cameraPose.fov;

  // World pose, taken before the teleport, so that she can be returned to it at the end.
  const engine::Vector3    homePosition = companion->transform()->position();
  const engine::Quaternion homeRotation = companion->transform()->rotation();

  // Out of the registry for the render, so her tick cannot move her off the stage.
  companion->Teleport(stage->transform()->position(), stage->transform()->rotation());
  characters().Remove(Ref<Character>(companion.Get()));
  if (Marionel* body = companion->marionel()) body->SetEnableGravity(false);
  stage->SetActive(true);
  companion->ResetEyeUniforms();
  companion->ForceImmediatePose(request->pose);

  co_await engine::Seconds(0.5);
  if (!self) co_return;

  SkyDirector* sky = skyDirector.Get();
  if (sky) {
    const engine::Quaternion sunRotation =
        photoshootSun ? photoshootSun->rotation() : engine::Quaternion::identity();
    sky->OverrideDayNightCycleLighting(sky->defaultDayNightPhase(), sunRotation);
    if (engine::Light* sun = sky->sun().Get()) sun->m_color = engine::Color(0, 0, 0, 1);
  }
  // Looked up afresh, because the raw pointer taken before the wait may no longer be valid.
  if (engine::Camera* shootCam = photoshootCamera.Get()) {
    if (auto* film = shootCam->gameObject()->GetComponent<CameraRenderMaterial>(); film && film->filmSepia)
      film->filmSepia->SetTexture(engine::Shader::PropertyToID("_Background"), request->background);
    request->texture = RenderPhotoshootTexture(shootCam, request->resolution);
  }

  co_await engine::Seconds(0.5);
  if (!self) co_return;

  if (SkyDirector* s = skyDirector.Get()) s->RestoreDayNightCycleLighting();
  // Companion, sky and stage are each looked up again and restored on their own, so one that has
  // vanished does not keep the others from being put back.
  if (Companion* c = companion.Get()) {
    characters().Add(Ref<Character>(c));
    c->Teleport(homePosition, homeRotation);
    if (Marionel* body = c->marionel()) body->SetEnableGravity(true);
    c->ForceImmediatePose(c->GetLastReturnableIdleAnimation());
  }
  if (engine::GameObject* s = photoshootStage.Get()) s->SetActive(false);
}

// Renders one frame at once into a temporary target and copies it into a texture. Each side must
// be from 1 to kMaxTextureSize, so 0 x 512 is refused with a log line and a null result.
std::shared_ptr<engine::Texture2D> GameDirector::RenderPhotoshootTexture(engine::Camera* camera, Resolution resolution) {
  if (!camera) {
    engine::LogError("[GameDirector] RenderPhotoshootTexture without a camera");
    return nullptr;
  }
  const int w = resolution.width, h = resolution.height;
  if (w <= 0 || h <= 0 || w > engine::kMaxTextureSize || h > engine::kMaxTextureSize) {
    engine::LogError("[GameDirector] RenderPhotoshootTexture: bad resolution " + std::to_string(w) + " x " +
                     std::to_string(h));
    return nullptr;
  }
  auto target  = std::make_shared<engine::RenderTexture>(w, h, 16, /*sRGB=*/true);
  target->name = "Photoshoot";
  std::shared_ptr<engine::RenderTexture> previousTarget = camera->targetTexture;
  camera->targetTexture = target;
  // The read-back below names no source, so the new target has to stay active until the pixels are
  // copied. The earlier one is kept to be put back.
  engine::RenderTexture* previousActive = engine::RenderTexture::active();
  engine::RenderTexture::SetActive(target.get());
  camera->Render();

  // Read back at the size rendered, whatever the card size is.
  auto picture  = std::make_shared<engine::Texture2D>(w, h, engine::TextureFormat::RGB24, /*mipChain=*/false,
                                                     /*linear=*/true);
  picture->name = "Photoshoot";
  // The result is only acted on in the return, so a failed read still restores both targets and
  // releases the temporary one.
  const bool read = engine::ReadPixels(*picture, engine::PixelRect{0, 0, w, h});
  picture->Apply(false);

  engine::RenderTexture::SetActive(previousActive);
  camera->targetTexture = previousTarget;  // never left holding the released target
  target->Release();
  return read ? picture : nullptr;
}

}  // namespace quom
