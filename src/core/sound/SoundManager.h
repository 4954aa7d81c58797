#pragma once
// The pool of positional audio sources every short sound of the game plays on.
//
// Callers ask for a handle, place it at a point or on a moving object, set it up and play a
// clip. The pool hands out its sources round-robin whether or not they are still playing,
// so a handle kept for a long sound is shared with the next requester once the pool wraps
// back to its slot. Music and ambience loops do not use the pool.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Math.h"

namespace quom {

class SoundManager : public engine::Component {
public:
  // Controls one pooled source; one handle object per slot, returned again on every request
  // of that slot. Every call does nothing once the source is gone.
  class AudioSourceHandle {
  public:
    explicit AudioSourceHandle(engine::AudioSource* source) : source(source) {}

    engine::Ref<engine::AudioSource> source;

    // The source still exists.
    bool valid() const { return bool(source); }

    // Parents the source to parent (nullptr: the scene root) without keeping its world pose,
    // sets its local position, then volume 1, pitch 1, no loop, audible to 16 m. A playing
    // sound goes on.
    void Setup(const engine::Vector3& localPosition, engine::Transform* parent);

    float volume() const;  // 0 when the source is gone
    void  SetVolume(float volume);
    void  SetPitch(float pitch);
    void  SetLoop(bool loop);
    void  SetMaxDistance(float metres);

    // Once, on top of whatever the source plays.
    void PlayOneShot(const engine::AudioClipPtr& clip);
    // Makes clip the source's clip and starts it from the beginning.
    void Play(const engine::AudioClipPtr& clip);
    // The same after delay seconds of game time.
    void PlayDelayed(const engine::AudioClipPtr& clip, float delay);
    void Stop();
  };
  using HandlePtr = std::shared_ptr<AudioSourceHandle>;

  static constexpr float kDefaultMaxDistance = 16.0f;  // metres

  // The single pool of the scene, set at its creation.
  inline static engine::Ref<SoundManager> main;
  static void ResetStatics() { main = nullptr; }

  // [Content]
  std::vector<engine::Ref<engine::AudioSource>> audioSources;  // the pool; its size is the pool size
  std::string                                   audioSourcePrefab;  // template replacing a destroyed source

  // [Run time]
  std::vector<HandlePtr> handles;  // one per slot
  int32_t                handleIndex = 0;  // the slot handed out last

  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;

  // The least recently requested slot, set up at localPosition under parent. A slot whose
  // source was destroyed gets a new source from the prefab and a new handle. Never null:
  // without any pooled source the handle is an invalid one (logged).
  HandlePtr RequestHandle(const engine::Vector3& localPosition, engine::Transform* parent = nullptr);

  int32_t poolSize() const { return int32_t(handles.size()); }

private:
  engine::AudioSource* MakeReplacementSource();
};

}  // namespace quom
