/*
 * Runs full-screen effects and renderer groups that sample a half-size copy of the camera image.
 * Awake builds the materials; Start makes the copy texture and sets the cloud material as the
 * resting one. Effects put their material in a queue whose last entry becomes m_screenMaterial,
 * and UpdateScreenBlit keeps the copy commands on the camera while the queue, a running effect or
 * a renderer group needs them. Timed effects are coroutines that drive _Alpha and finish in
 * EndEffect.
 */
#include "core/effects/GamePostProcessing.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/director/GameDirector.h"
#include "core/foundations/Tools.h"
#include "engine/app/CommandLine.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/Graphics.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"

namespace quom {

using engine::Material;
using MaterialPtr = std::shared_ptr<Material>;

REGISTER_COMPONENT(GamePostProcessing);

namespace {

const engine::Switch<std::string> kScreenEffect(
    "--screen-effect", "NAME[@S]", "shows the screen effect HURT or SPLASH at S seconds of game time (screenshots)", "",
    [](const std::string& value) {
      GamePostProcessing::Effect effect;
      float                      at = 0;
      return GamePostProcessing::ParseEffectSwitch(value, effect, at) ? "" : "takes HURT or SPLASH, then @ and a time of 0 s or more, not " + value;
    });

// A new material from the description, registered under its name (replacing one of an
// earlier scene), so every renderer created after this that names it draws this very material.
MaterialPtr BuildShared(const engine::MaterialDesc& desc) {
  auto built  = Material::Create(desc.m_shader);
  // Without a name of its own the material is only labelled with its shader's name and is not
  // registered, so unnamed materials of one shader do not replace each other.
  built->name = desc.m_name.empty() ? desc.m_shader : desc.m_name;
  built->SetColor(desc.m_color);
  built->SetMainTextureScale(desc.m_textureScale);
  built->SetMainTextureOffset(desc.m_textureOffset);
  built->SetFloat("_Cull", 0);  // screen quads are drawn whichever way they face
  built->SetFloat("_Alpha", 0);
  if (!desc.m_name.empty()) Material::Register(desc.m_name, built);
  return built;
}

}  // namespace

GamePostProcessing::GamePostProcessing() : alphaID(engine::Shader::PropertyToID("_Alpha")) {}
GamePostProcessing::~GamePostProcessing() = default;

void GamePostProcessing::Fields(engine::FieldVisitor& v) {
  v.Visit("screenMaterials", m_screenMaterials);
  v.Visit("playerHurtMat", m_playerHurtMat);
  v.Visit("playerSplashMat", m_playerSplashMat);
  v.Visit("cloudCameraMaterial", m_cloudCameraMaterial);
}

// Turns the descriptions read by Fields (m_playerHurtMat) into live materials (playerHurtMat). It
// has to run before Start, which uses cloudCameraMaterial.
void GamePostProcessing::Awake() {
  screenMaterials.clear();
  for (const auto& d : m_screenMaterials) screenMaterials.push_back(BuildShared(d));
  playerHurtMat       = BuildShared(m_playerHurtMat);
  playerSplashMat     = BuildShared(m_playerSplashMat);
  cloudCameraMaterial = BuildShared(m_cloudCameraMaterial);
  // Parsing also fills m_switchEffect and m_switchAt, which Update reads once the flag is set.
  m_pendingSwitch     = kScreenEffect.given() && ParseEffectSwitch(*kScreenEffect, m_switchEffect, m_switchAt);
}

void GamePostProcessing::Start() {
  EnsureScreenTexture();
  if (GameDirector* director = GameDirector::instance.Get()) {
    if (const auto& clouds = director->GetCloudRT()) cloudCameraMaterial->SetTexture(engine::Shader::PropertyToID("_CloudsRT"), clouds);
  }
  m_screenMaterial = cloudCameraMaterial;
}

void GamePostProcessing::Update() {
  if (!m_pendingSwitch || engine::Time::time() < m_switchAt) return;
  // Cleared before the effect is asked for, so the switch fires once even if DisplayScreenEffect
  // turns it down.
  m_pendingSwitch = false;
  engine::Log("[PostProcessing] Showing " + std::string(engine::EnumName(m_switchEffect)) + " from the command line");
  DisplayScreenEffect(m_switchEffect);
}

void GamePostProcessing::OnEngineDetach() {
  // The routine may be running on the director, which can outlive this component, so it is stopped
  // explicitly.
  m_activeEffectRoutine.Stop();
  engine::Camera* cam = m_camera.Get();
  if (cam && m_renderTextureCommands) cam->RemoveCommandBuffer(engine::CameraEvent::BEFORE_TRANSPARENT, m_renderTextureCommands);
  for (auto& [group, list] : m_postProcessRenderers) {
    // Each list leaves the camera before it is released, so the camera does not keep a released
    // buffer.
    if (cam) cam->RemoveCommandBuffer(engine::CameraEvent::BEFORE_TRANSPARENT, list);
    list->Release();
  }
  m_postProcessRenderers.clear();
  m_screenBlitActive = false;
}

// [SECTION] The screen copy

void GamePostProcessing::EnsureScreenTexture() {
  if (m_screenTexture) return;
  // Half the screen each way: 1920 x 1080 gives 960 x 540. The lower limit of 1 keeps a one-pixel
  // or zero-sized screen from asking for an empty texture.
  const int w = std::max(1, engine::Graphics::screenWidth() / 2);
  const int h = std::max(1, engine::Graphics::screenHeight() / 2);
  m_screenTexture       = std::make_shared<engine::RenderTexture>(w, h, 16, /*sRGB=*/false);
  m_screenTexture->name = "ScreenTexture";
  m_renderTextureCommands       = std::make_shared<engine::CommandBuffer>();
  m_renderTextureCommands->name = kCopyCommandsName;
  m_renderTextureCommands->CopyCameraImage(m_screenTexture);
}

engine::Camera* GamePostProcessing::attachedCamera() const { return m_camera.Get(); }

engine::Camera* GamePostProcessing::TargetCamera() {
  // The main camera is looked up only while none is held, so commands are later removed from the
  // same camera they were added to.
  if (!m_camera) m_camera = engine::Camera::main();
  return m_camera.Get();
}

void GamePostProcessing::UpdateScreenBlit() {
  // Renderer groups sample the copy too: with the copy detached they would show a stale image.
  const bool needed = m_queue.Count() > 0 || effectRunning() || !m_postProcessRenderers.empty();
  // The flag mirrors whether the copy commands are attached, which keeps them from being added
  // twice. Call this after every change to the queue, the effect or the groups.
  if (needed == m_screenBlitActive) return;
  EnsureScreenTexture();
  engine::Camera* cam = TargetCamera();
  if (needed) {
    if (!cam) return;  // nothing to copy from yet; tried again at the next change
    cam->AddCommandBuffer(engine::CameraEvent::BEFORE_TRANSPARENT, m_renderTextureCommands);
    m_screenBlitActive = true;
  } else {
    if (cam) cam->RemoveCommandBuffer(engine::CameraEvent::BEFORE_TRANSPARENT, m_renderTextureCommands);
    m_screenBlitActive = false;
    m_screenMaterial   = cloudCameraMaterial;
  }
}

void GamePostProcessing::AddToQueue(const MaterialPtr& material) {
  if (!material) return;
  m_queue.Add(material);
  UpdateScreenBlit();
  EnsureScreenTexture();
  material->SetMainTexture(m_screenTexture);
  // The newest material is the one shown: after A and then B are queued, B shows, and removing B
  // brings A back.
  m_screenMaterial = m_queue.objects.back();
}

void GamePostProcessing::RemoveFromQueue(const MaterialPtr& material) {
  m_queue.Remove(material);
  UpdateScreenBlit();
  m_screenMaterial = m_queue.Count() > 0 ? m_queue.objects.back() : nullptr;
}

void GamePostProcessing::EnableUnderwaterEffect() {
  if (screenMaterials.empty()) {
    engine::LogError("[PostProcessing] No underwater screen material");
    return;
  }
  // The underwater quad shows only while its material is full strength.
  screenMaterials[0]->SetFloat(alphaID, 1);
  AddToQueue(screenMaterials[0]);
  m_usingUnderwater = true;
}

void GamePostProcessing::DisableUnderwaterEffect() {
  m_screenMaterial = cloudCameraMaterial;
  if (!screenMaterials.empty()) {
    screenMaterials[0]->SetFloat(alphaID, 0);
    RemoveFromQueue(screenMaterials[0]);
  }
  // Cleared before the splash, since DisplayScreenEffect returns at once while it is set.
  m_usingUnderwater = false;
  DisplayScreenEffect(Effect::SPLASH);
}

void GamePostProcessing::DisableGhostEffect() { m_screenMaterial = cloudCameraMaterial; }

bool GamePostProcessing::IncreaseScreenTextureUse(const RendererGroup* targetMRs, const MaterialPtr& targetMaterial) {
  if (!targetMRs || !targetMaterial) {
    engine::LogError("ERROR null screen texture use args");
    return false;
  }
  // A group is recognised by its address, not its contents. The caller must keep it in place and
  // pass the same pointer to DecreaseScreenTextureUse; adding it twice returns false and changes
  // nothing.
  for (const auto& entry : m_postProcessRenderers)
    if (entry.first == targetMRs) return false;
  auto list  = std::make_shared<engine::CommandBuffer>();
  list->name = "POST_PROCESSING_RENDERERS";
  // The draws are recorded once, here, so renderers put into the group later are not drawn by this
  // list.
  for (const auto& r : *targetMRs)
    if (engine::Renderer* renderer = r.Get()) list->DrawRenderer(renderer, targetMaterial);
  // Entered before UpdateScreenBlit, which counts the groups to decide whether the copy is needed.
  // The draw list goes on the camera last, behind the copy it samples.
  m_postProcessRenderers.emplace_back(targetMRs, list);
  UpdateScreenBlit();
  EnsureScreenTexture();
  targetMaterial->SetMainTexture(m_screenTexture);
  if (engine::Camera* cam = TargetCamera()) cam->AddCommandBuffer(engine::CameraEvent::BEFORE_TRANSPARENT, list);
  return true;
}

bool GamePostProcessing::DecreaseScreenTextureUse(const RendererGroup* targetMRs) {
  auto it = std::find_if(m_postProcessRenderers.begin(), m_postProcessRenderers.end(),
                         [&](const auto& entry) { return entry.first == targetMRs; });
  if (it == m_postProcessRenderers.end()) return false;
  std::shared_ptr<engine::CommandBuffer> list = it->second;
  if (engine::Camera* cam = m_camera.Get()) cam->RemoveCommandBuffer(engine::CameraEvent::BEFORE_TRANSPARENT, list);
  list->Release();
  // Erased before UpdateScreenBlit, so that the last group to leave lets the copy be detached.
  m_postProcessRenderers.erase(it);
  UpdateScreenBlit();
  return true;
}

// [SECTION] Effects

void GamePostProcessing::DisplayScreenEffect(Effect effect) {
  if (m_usingUnderwater) return;
  const double now = engine::Time::time();
  // A request within the cooldown is dropped, not postponed, and does not restart the cooldown.
  if (now - m_lastScreenEffect < kEffectCooldown) return;
  m_lastScreenEffect = now;

  // The replaced effect will not reach its end, so its material leaves the queue here.
  if (effectRunning()) {
    m_activeEffectRoutine.Stop();
    m_activeEffectRoutine = {};
    if (m_activeEffectMaterial) {
      m_activeEffectMaterial->SetFloat(alphaID, 0);
      RemoveFromQueue(m_activeEffectMaterial);
    }
  }

  // The director hosts the routine when there is one, this component otherwise. Since the host may
  // outlive this object, the coroutines hold a reference and test it after each wait.
  engine::Component* host = GameDirector::instance.Get();
  if (!host) host = this;
  engine::Ref<GamePostProcessing> self(this);
  if (effect == Effect::SPLASH) {
    m_activeEffectMaterial = playerSplashMat;
    AddToQueue(playerSplashMat);
    m_activeEffectRoutine = host->StartRoutine(SplashAnimation(self));
  } else {
    m_activeEffectMaterial = playerHurtMat;
    AddToQueue(playerHurtMat);
    m_activeEffectRoutine = host->StartRoutine(HurtAnimation(self));
  }
}

void GamePostProcessing::EndEffect() {
  m_activeEffectRoutine = {};
  // Moving the material out empties the member, so a later effect cannot take the same material
  // off the queue again.
  MaterialPtr material  = std::move(m_activeEffectMaterial);
  if (material) {
    material->SetFloat(alphaID, 0);
    RemoveFromQueue(material);
  }
  UpdateScreenBlit();
  // Set last, because RemoveFromQueue leaves null here when the queue has run empty.
  m_screenMaterial = cloudCameraMaterial;
}

engine::Routine GamePostProcessing::SplashAnimation(engine::Ref<GamePostProcessing> self) {
  self->m_screenMaterial = self->playerSplashMat;
  for (float t = 0; t < 2;) {
    // Cubic fade over two seconds: full at t = 0, 0.125 at t = 1, and 0 at t = 2, where EndEffect
    // takes over.
    if (const MaterialPtr& m = self->m_screenMaterial) m->SetFloat(self->alphaID, std::pow(1 - t / 2, 3.0f));
    co_await engine::NextFrame();
    if (!self) co_return;
    t = std::min(2.0f, t + engine::Time::deltaTime());
  }
  self->EndEffect();
}

engine::Routine GamePostProcessing::HurtAnimation(engine::Ref<GamePostProcessing> self) {
  MaterialPtr material   = self->playerHurtMat;
  self->m_screenMaterial = material;
  // Quick rise over 0.1 s that slows towards the end: at t = 0.05, k is 0.5 and the alpha is
  // already 0.75.
  for (float t = 0; t < 0.1f;) {
    const float k = 1 - t / 0.1f;
    if (material) material->SetFloat(self->alphaID, 1 - k * k);
    co_await engine::NextFrame();
    if (!self) co_return;
    t += engine::Time::deltaTime();
  }
  // Then an eased fall over 0.3 s; the timer counts down, so the ratio runs from 1 towards 0.
  for (float timer = 0.3f; timer > 0;) {
    if (material) material->SetFloat(self->alphaID, Tools::EaseInOutQuad(timer / 0.3f));
    co_await engine::NextFrame();
    if (!self) co_return;
    timer -= engine::Time::deltaTime();
  }
  self->EndEffect();
}

// [SECTION] Command-line switch

bool GamePostProcessing::ParseEffectSwitch(const std::string& value, Effect& outEffect, float& outAt) {
  const size_t      at     = value.find('@');
  // Without an @, find returns npos and substr takes the whole value as the name; the time then
  // stays 0.
  const std::string name   = value.substr(0, at);
  auto              parsed = engine::EnumParse<Effect>(name);
  if (!parsed) return false;
  float seconds = 0;
  if (at != std::string::npos) {
    const char* first = value.data() + at + 1;
    const char* last  = value.data() + value.size();
    auto [p, ec]      = std::from_chars(first, last, seconds);
    // The number must use up the rest of the text, so HURT@3 passes and HURT@3s fails.
    if (ec != std::errc() || p != last || !std::isfinite(seconds) || seconds < 0) return false;
  }
  // Written only once everything has parsed, so a refused value leaves the caller's variables as
  // they were.
  outEffect = *parsed;
  outAt     = seconds;
  return true;
}

}  // namespace quom
