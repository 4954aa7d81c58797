#include "props/items/fireworks/Fuse.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/Audio.h"
#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"

namespace quom {

REGISTER_COMPONENT(Fuse);

namespace {
int FuseID() {
  static const int id = engine::Shader::PropertyToID("_Fuse");
  return id;
}
int FuseGlowID() {
  static const int id = engine::Shader::PropertyToID("_FuseGlow");
  return id;
}
}  // namespace

void Fuse::Fields(engine::FieldVisitor& v) {
  v.Visit("fuseMR", fuseMR);
  v.Visit("fuseDuration", fuseDuration);
  v.Visit("localFusePath", localFusePath);
  v.Visit("fuseFXContainer", fuseFXContainer);
  v.Visit("fuseLoop", fuseLoop);
}

void Fuse::SetCord(int property, float value) {
  engine::MeshRenderer* cord = fuseMR.Get();
  if (const std::shared_ptr<engine::Material> m = cord ? cord->material() : nullptr) m->SetFloat(property, value);
}

void Fuse::StopSound() {
  if (fuseLoopHandle) fuseLoopHandle->Stop();
  fuseLoopHandle.reset();
}

void Fuse::OnEnable() {
  timeStart = engine::Time::time();
  if (engine::GameObject* spark = fuseFXContainer.Get()) spark->SetActive(true);
  SetCord(FuseGlowID(), 1);
  StopSound();
  SoundManager* pool = SoundManager::main.Get();
  if (!pool || fuseLoop.empty()) return;
  fuseLoopHandle = pool->RequestHandle(engine::Vector3::zero(), transform());
  fuseLoopHandle->SetLoop(true);
  if (engine::AudioClipPtr clip = engine::AudioClip::Load(fuseLoop)) fuseLoopHandle->Play(clip);
}

// A fuse starts out: lighting enables it.
void Fuse::Awake() { SetEnabled(false); }

bool Fuse::SparkPoint(const std::vector<engine::Vector3>& path, float progress, engine::Vector3& point,
                      engine::Vector3& heading) {
  const size_t n = path.size();
  if (n < 2) return false;
  const float  u = progress * float(n);
  const size_t i = size_t(std::max(0.0f, std::floor(u)));
  // From (n - 1) / n on it rests on the last point (frames rarely land exactly there).
  if (i + 1 >= n) {
    point   = path[n - 1];
    heading = path[n - 2] - path[n - 1];
    return true;
  }
  point   = path[i] + (path[i + 1] - path[i]) * (u - float(i));
  heading = path[i] - path[i + 1];
  return true;
}

void Fuse::Update() {
  const float progress = fuseDuration > 0 ? float((engine::Time::time() - timeStart) / double(fuseDuration)) : 1.0f;
  if (progress >= 1) {
    SetEnabled(false);
    onFuseEnd.Invoke();
    return;
  }
  SetCord(FuseID(), 1 - progress);
  engine::Vector3 point, heading;
  engine::GameObject* spark = fuseFXContainer.Get();
  if (!spark || !SparkPoint(localFusePath, progress, point, heading)) return;
  spark->transform()->SetLocalPosition(point);
  // Looks back along the cord, toward where it came from (a zero heading: as it was).
  if (heading.sqrMagnitude() > 1e-12f)
    spark->transform()->SetLocalRotation(engine::Quaternion::LookRotation(heading, engine::Vector3::up()));
}

void Fuse::OnDisable() {
  if (engine::GameObject* spark = fuseFXContainer.Get()) spark->SetActive(false);
  SetCord(FuseGlowID(), 0);
  StopSound();
  // Put away while burning (its object switched off, as in a bag): it goes out for good, so
  // switched on again it waits to be lit instead of starting over by itself.
  if (enabled() && !gameObject()->activeInHierarchy()) SetEnabled(false);
}

}  // namespace quom
