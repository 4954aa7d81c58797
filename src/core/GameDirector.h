#pragma once
// The scene director: start-up, the four tick registries and their fixed passes, and the
// host of most routines (a routine started here lives as long as the director).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Containers.h"
#include "engine/core/Callback.h"
#include "engine/core/Component.h"
#include "engine/core/Enum.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"

namespace engine {
class AudioClip;
class AudioSource;
}  // namespace engine

namespace quom {

struct Language;
class Character;
class Flexa;
class GameSettings;
class Item;
class LampDirector;
class Mechanism;
class Player;
class QuomSessionAsset;
class SkyDirector;

// One saved property value (kind and text forms belong to the persistence code).
struct SerializedQuomProperty {
  std::string name;
  int32_t     storageIndex = 0;  // AssetStorage value, or 15 + DataStorage value
  std::string value;
};

class GameDirector : public engine::Component {
public:
  // Created before every persistable object, so their creation hooks find the director.
  static constexpr int kExecutionOrder = -1000;

  using OnQuomFileCallback = engine::Callback<void()>;

  // Background tracks; the value indexes the clip table `music`.
#define QUOM_MUSIC_LIST(X)                                                                  \
  X(NONE, 0) X(DAY_INDOOR, 1) X(DAY_INDOOR_VARIATION, 2) X(DAY_OUTDOOR, 3) X(NIGHT, 5)      \
  X(EXPLORING, 6) X(EXPLORING_NIGHT, 7) X(SUSPENSE, 8) X(ONSEN, 9) X(TOWN, 10)
  ENGINE_ENUM_NESTED(Music, int32_t, QUOM_MUSIC_LIST)
#undef QUOM_MUSIC_LIST
  static constexpr int kMusicSlots = 11;  // one per value 0..10 (4 stays empty)

  // [Save records]
  struct TransformSave {
    engine::Vector3    position;
    engine::Quaternion rotation = engine::Quaternion::identity();
    TransformSave() = default;
    explicit TransformSave(const engine::Transform* transform);  // world pose
  };
  struct QuomFile {
    struct SerializedAsset {
      bool                                targetsSceneAsset = false;
      std::string                         assetName;
      std::string                         sessionReferenceName;
      std::vector<SerializedQuomProperty> properties;
      TransformSave                       transform;
      SerializedAsset() = default;
      explicit SerializedAsset(const QuomSessionAsset& asset);
    };
    std::string                  languageName;
    std::vector<SerializedAsset> serializedAssets;
  };

  // [Process-wide state] set at the director's creation; Refs read as none once gone.
  inline static engine::Ref<GameDirector>      instance;
  inline static engine::Ref<SkyDirector>       skyDirector;
  inline static engine::Ref<LampDirector>      lampDirector;
  inline static engine::Ref<GameSettings>      settings;
  inline static engine::Ref<Player>            player;
  inline static engine::Ref<engine::Transform> utilityTransform;  // "UTILITY", parent of helper objects

  // The registries: registration order is tick order. They belong to the process; objects
  // add and remove themselves, and leave every registry when they are destroyed.
  static Set<engine::Ref<Character>>& characters();
  static Set<engine::Ref<Mechanism>>& mechanisms();
  static Set<engine::Ref<Item>>&      items();
  static Set<engine::Ref<Flexa>>&     flexas();

  // Clears the statics and the registries (tests; see ProcessState.h).
  static void ResetStatics();

  // [Content]
  engine::Ref<Player>       m_player;
  engine::Ref<SkyDirector>  m_skyDirector;
  engine::Ref<LampDirector> m_lampDirector;
  engine::Ref<GameSettings> m_settings;

  // [Run time]
  // True from the start of a physics step until the end of the next post-animation tick.
  bool               physicsFrame = false;
  OnQuomFileCallback onFinishLoadingQuomFile;  // load-finished callbacks, in subscription order

  void Fields(engine::FieldVisitor& v) override;

  // [Hooks]
  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  void Update() override;
  void LateUpdate() override;

  // Locks and hides the cursor (false) or frees and shows it (true).
  void SetEnableCursor(bool enable);

  // Removes the callback, then adds it at the end: an owner whose set-up runs twice is called once.
  template <class C>
  void AddOnFinishLoadingCallback(C* owner, void (C::*method)()) {
    onFinishLoadingQuomFile.Remove(owner, method);
    onFinishLoadingQuomFile.Add(owner, method);
  }
  void AddOnFinishLoadingCallback(const engine::CallbackKey& key, std::function<void()> fn);

  // [Load] Until the save-file load lands this is the first-start path only: the callbacks
  // fire one frame after the load began.
  void AttemptLoadQuomFile();
  void OnPostLoadQuomFile();

  // [Settings carried into the engine]
  void ApplyAntiAliasingSettings();
  void ApplyAllQualitySettings();
  void SetCloud(bool on) { m_useClouds = on; }
  bool UseClouds() const { return m_useClouds; }
  // Brings the playing music to the settings' volume.
  void UpdateMusicVolume();
  float currentMusicVolume() const { return m_currentMusicVolume; }

  // [Music] content (set in the scene)
  bool                                     muteMusic = false;  // muted by the player
  engine::Ref<engine::AudioSource>         musicSourceA;       // fades the old track out
  engine::Ref<engine::AudioSource>         musicSourceB;       // carries the current track
  engine::Ref<engine::AudioSource>         globalSoundSource;  // non-positional interface sounds
  std::vector<std::string>                 m_musicClipNames;   // content "music": a clip name per Music value
  std::vector<std::shared_ptr<engine::AudioClip>> music;       // kMusicSlots clips; NONE's is empty

  // [Music] run time
  Music                 currentMusic = Music::NONE;  // the track the last finished fade ended on
  Music                 queuedMusic  = Music::NONE;  // the track most recently asked for
  engine::RoutineHandle musicFadeRoutine;            // the cross-fade in progress
  bool                  lockMusic       = false;     // requests are ignored while set
  bool                  userIsExploring = false;
  bool                  userInOnsen     = false;
  bool                  userInTown      = false;

  bool userIsIndoors() const { return m_userIsIndoors; }
  bool musicFading() const { return m_musicFading; }

  // The track for the sky's day segment and the player's place.
  Music GetDefaultMusic();
  // Asks for a track with a cross-fade of fadeTime seconds; a request during a fade is
  // played after it.
  void SetMusic(Music newMusic, float fadeTime);
  void SetMuteMusic(bool enable);
  bool IsMusicMuted() const { return muteMusic; }
  void LockMusic(bool lock) { lockMusic = lock; }
  void SetUserIsIndoors(bool indoors);
  void SetUserInOnsen(bool onsen);
  void SetUserInTown(bool town);
  void SetUserIsExploring(bool exploring);
  // Both music sources loop.
  void InitMusic();
  // Plays the clip once on the global source.
  void PlayGlobalSound(const std::shared_ptr<engine::AudioClip>& clip);
  // The clip of a track; none for NONE, an empty slot or a value outside the table.
  std::shared_ptr<engine::AudioClip> MusicClip(Music track) const;

  // [Language]
  const std::shared_ptr<const Language>& language() const { return m_language; }
  const std::string& languageName() const { return m_languageName; }
  void SetLanguageName(std::string name) { m_languageName = std::move(name); }
  // Reads "Languages/" + languageName + ".lang" from the working folder.
  void LoadLanguage();

private:
  engine::Routine LoadQuomFile();
  engine::Routine MusicFade(Music newMusic, float fadeTime);
  float MusicVolume() const;
  void  LoadMusicClips();

  bool                            m_userIsIndoors = false;
  bool                            m_musicFading   = false;
  std::shared_ptr<const Language> m_language;
  std::string                     m_languageName = "english";

  bool  m_useClouds          = true;
  float m_currentMusicVolume = 1;
};

}  // namespace quom
