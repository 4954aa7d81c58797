/*
 * Hands out a ring of audio sources through handles that notice when their source is gone. Awake
 * wraps each source from content in a handle and publishes the pool as main; RequestHandle steps
 * handleIndex, replaces a destroyed source, resets it through Setup and returns the slot's handle.
 * Callers must set volume, pitch and looping after the request, because Setup puts them back to
 * defaults each time.
 */
#include "core/sound/SoundManager.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Scene.h"

namespace quom {

REGISTER_COMPONENT(SoundManager);

// [SECTION] Handle

void SoundManager::AudioSourceHandle::Setup(const engine::Vector3& localPosition, engine::Transform* parent) {
  engine::AudioSource* s = source.Get();
  if (!s) return;
  engine::Transform* t = s->transform();
  // A parent that is being destroyed would take the source with it at once.
  if (parent && parent->isDestroyed()) parent = nullptr;
  // Parent first, so that the position set next is counted from the new parent.
  t->SetParent(parent, /*keepWorldPose=*/false);
  t->SetLocalPosition(localPosition);
  s->SetVolume(1);
  s->SetPitch(1);
  s->SetLoop(false);
  s->SetMaxDistance(kDefaultMaxDistance);
}

float SoundManager::AudioSourceHandle::volume() const {
  const engine::AudioSource* s = source.Get();
  return s ? s->volume() : 0.0f;
}

void SoundManager::AudioSourceHandle::SetVolume(float v) {
  if (engine::AudioSource* s = source.Get()) s->SetVolume(v);
}

void SoundManager::AudioSourceHandle::SetPitch(float p) {
  if (engine::AudioSource* s = source.Get()) s->SetPitch(p);
}

void SoundManager::AudioSourceHandle::SetLoop(bool loop) {
  if (engine::AudioSource* s = source.Get()) s->SetLoop(loop);
}

void SoundManager::AudioSourceHandle::SetMaxDistance(float metres) {
  if (engine::AudioSource* s = source.Get()) s->SetMaxDistance(metres);
}

void SoundManager::AudioSourceHandle::PlayOneShot(const engine::AudioClipPtr& clip) {
  engine::AudioSource* s = source.Get();
  if (!s || !clip) return;
  s->PlayOneShot(clip);
}

void SoundManager::AudioSourceHandle::Play(const engine::AudioClipPtr& clip) {
  engine::AudioSource* s = source.Get();
  if (!s || !clip) return;
  s->SetClip(clip);
  s->Play();
}

void SoundManager::AudioSourceHandle::PlayDelayed(const engine::AudioClipPtr& clip, float delay) {
  engine::AudioSource* s = source.Get();
  if (!s || !clip) return;
  s->SetClip(clip);
  s->PlayDelayed(delay);
}

void SoundManager::AudioSourceHandle::Stop() {
  if (engine::AudioSource* s = source.Get()) s->Stop();
}

// [SECTION] Pool

void SoundManager::Fields(engine::FieldVisitor& v) {
  v.Visit("audioSources", audioSources);
  v.Visit("audioSourcePrefab", audioSourcePrefab);
}

void SoundManager::Awake() {
  main = this;
  handles.clear();
  handles.reserve(audioSources.size());
  for (const auto& ref : audioSources) {
    // An empty reference still gets a handle, which keeps slot numbers equal in both lists;
    // RequestHandle makes its source when the slot comes up.
    auto handle = std::make_shared<AudioSourceHandle>(ref.Get());
    handle->Setup(engine::Vector3::zero(), nullptr);
    handles.push_back(std::move(handle));
  }
  if (handles.empty()) engine::LogError("[SoundManager] " + gameObject()->name() + " has no pooled audio sources");
}

SoundManager::HandlePtr SoundManager::RequestHandle(const engine::Vector3& localPosition, engine::Transform* parent) {
  if (handles.empty()) {
    engine::LogError("[SoundManager] RequestHandle: the pool is empty");
    return std::make_shared<AudioSourceHandle>(nullptr);
  }
  // The index moves before it is used: with four slots and a start at 0, requests get 1, 2, 3, 0
  // and then 1 again.
  handleIndex = (handleIndex + 1) % int32_t(handles.size());
  const size_t slot = size_t(handleIndex);
  if (!handles[slot]->valid()) {
    // Destroyed with an object it was parented to: the slot gets a fresh source.
    engine::AudioSource* fresh = MakeReplacementSource();
    // audioSources is public and may have changed size since Awake, so it is matched to handles
    // before the write by slot.
    audioSources.resize(handles.size());
    audioSources[slot] = fresh;
    // A new handle object, not the old one pointed elsewhere: a caller still holding the old
    // handle keeps a dead one and cannot alter the new sound.
    handles[slot]      = std::make_shared<AudioSourceHandle>(fresh);
  }
  handles[slot]->Setup(localPosition, parent);
  return handles[slot];
}

engine::AudioSource* SoundManager::MakeReplacementSource() {
  if (!audioSourcePrefab.empty()) {
    engine::Template tmpl = engine::Template::Load(audioSourcePrefab);
    if (tmpl.valid()) {
      if (engine::GameObject* go = engine::Instantiate(tmpl)) {
        if (auto* s = go->GetComponent<engine::AudioSource>()) return s;
        engine::LogError("[SoundManager] prefab " + audioSourcePrefab + " has no AudioSource");
        // An instance without a source is of no use to the pool, so it is removed before the plain
        // source is made.
        engine::Destroy(go);
      }
    }
  }
  // Without a usable prefab the pool still works with a plain positional source.
  engine::LogError("[SoundManager] No audio source prefab; making a plain source");
  engine::GameObject* go = engine::GameObject::Create("PooledAudioSource");
  // Kept inactive until the source is configured, so that play-on-awake is already off when the
  // object becomes active.
  go->SetActive(false);
  auto* s = go->AddComponent<engine::AudioSource>();
  s->SetPlayOnAwake(false);
  s->SetSpatialBlend(1);
  go->SetActive(true);
  return s;
}

}  // namespace quom
