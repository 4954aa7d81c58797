#pragma once
// Screen effects: a half-resolution copy of the main camera's image that screen materials and
// re-drawn renderer groups sample (underwater view, the ghost game's overlay, the hurt flash,
// the splash), and the two short effect animations. One per scene, reached through the director.
//
// The copy runs only while something needs it: a queued screen material, a running effect or
// a registered renderer group. Each effect takes its material out of the queue when it ends.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/foundations/Containers.h"
#include "engine/core/Component.h"
#include "engine/core/Enum.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/render/Material.h"

namespace engine {
class Camera;
class CommandBuffer;
class RenderTexture;
class Renderer;
}  // namespace engine

namespace quom {

class GamePostProcessing : public engine::Component {
public:
  // Builds and names its materials before the scene's renderers look them up by name.
  static constexpr int kExecutionOrder = -900;

#define QUOM_SCREEN_EFFECT_LIST(X) X(HURT, 0) X(SPLASH, 1)
  ENGINE_ENUM_NESTED(Effect, int32_t, QUOM_SCREEN_EFFECT_LIST)
#undef QUOM_SCREEN_EFFECT_LIST

  // Seconds of game time between two effects.
  static constexpr float kEffectCooldown = 4.0f;
  static constexpr const char* kCopyCommandsName = "POST_PROCESSING_TEXTURE";

  // A group of renderers drawn again with a material that samples the screen copy; the
  // group is known by the array itself, so the caller keeps it alive while registered.
  using RendererGroup = std::vector<engine::Ref<engine::Renderer>>;

  // [Content] Materials by description; each is registered under its name at creation, so
  // the renderers that show it (the screen quads) share it. screenMaterials[0] is underwater.
  std::vector<engine::MaterialDesc> m_screenMaterials;
  engine::MaterialDesc              m_playerHurtMat;
  engine::MaterialDesc              m_playerSplashMat;
  engine::MaterialDesc              m_cloudCameraMaterial;

  // The built materials.
  std::vector<std::shared_ptr<engine::Material>> screenMaterials;
  std::shared_ptr<engine::Material>              playerHurtMat;
  std::shared_ptr<engine::Material>              playerSplashMat;
  std::shared_ptr<engine::Material>              cloudCameraMaterial;

  const int alphaID;  // "_Alpha"

  GamePostProcessing();
  ~GamePostProcessing() override;

  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  // First frame: the screen copy at half the screen size; the cloud material becomes current.
  void Start() override;
  // Shows an effect asked for on the command line once its time has come.
  void Update() override;
  void OnEngineDetach() override;

  // Ignored underwater and within kEffectCooldown of the last effect; replaces a running one.
  void DisplayScreenEffect(Effect effect);
  void AddToQueue(const std::shared_ptr<engine::Material>& material);
  void RemoveFromQueue(const std::shared_ptr<engine::Material>& material);
  void EnableUnderwaterEffect();
  // Leaving the water also shows a splash.
  void DisableUnderwaterEffect();
  void DisableGhostEffect();
  // Draws every renderer of the group with targetMaterial before transparent geometry. False
  // for missing arguments (logged) and for a group already registered.
  bool IncreaseScreenTextureUse(const RendererGroup* targetMRs, const std::shared_ptr<engine::Material>& targetMaterial);
  // False for a group that is not registered.
  bool DecreaseScreenTextureUse(const RendererGroup* targetMRs);

  const std::shared_ptr<engine::RenderTexture>& screenTexture() const { return m_screenTexture; }
  bool usingUnderwater() const { return m_usingUnderwater; }
  bool screenBlitActive() const { return m_screenBlitActive; }
  const std::shared_ptr<engine::Material>& screenMaterial() const { return m_screenMaterial; }
  const Set<std::shared_ptr<engine::Material>>& postProcessingQueue() const { return m_queue; }
  bool  effectRunning() const { return m_activeEffectRoutine.Running(); }
  double lastScreenEffect() const { return m_lastScreenEffect; }
  size_t rendererGroupCount() const { return m_postProcessRenderers.size(); }
  // The camera the copy and the groups' lists are attached to, or none.
  engine::Camera* attachedCamera() const;

  // Reads the value of "--screen-effect NAME[@SECONDS]": the effect shows at that game time (at
  // the first frame without one). False for anything unreadable.
  static bool ParseEffectSwitch(const std::string& value, Effect& outEffect, float& outAt);

private:
  // Hosted on the director; they read everything through self, which reads as none once gone.
  static engine::Routine SplashAnimation(engine::Ref<GamePostProcessing> self);
  static engine::Routine HurtAnimation(engine::Ref<GamePostProcessing> self);
  void EnsureScreenTexture();
  // Attaches or detaches the copy as the need changed.
  void UpdateScreenBlit();
  void EndEffect();
  engine::Camera* TargetCamera();

  std::shared_ptr<engine::RenderTexture>  m_screenTexture;
  std::shared_ptr<engine::CommandBuffer>  m_renderTextureCommands;
  Set<std::shared_ptr<engine::Material>>  m_queue;
  std::shared_ptr<engine::Material>       m_screenMaterial;
  std::vector<std::pair<const RendererGroup*, std::shared_ptr<engine::CommandBuffer>>> m_postProcessRenderers;
  engine::RoutineHandle                   m_activeEffectRoutine;
  std::shared_ptr<engine::Material>       m_activeEffectMaterial;
  engine::Ref<engine::Camera>             m_camera;  // where the lists are attached
  double m_lastScreenEffect = -1e9;  // the first effect always shows
  bool  m_usingUnderwater  = false;
  bool  m_screenBlitActive = false;
  bool  m_pendingSwitch    = false;
  Effect m_switchEffect    = Effect::HURT;
  float m_switchAt         = 0;
};

}  // namespace quom
