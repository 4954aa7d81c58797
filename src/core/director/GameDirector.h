#pragma once
// The scene director: start-up, the four tick registries and their fixed passes, and the
// host of most routines (a routine started here lives as long as the director).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "companion/look/SpeechBubble.h"
#include "core/foundations/Containers.h"
#include "core/standins/ClothingPreset.h"
#include "engine/core/Callback.h"
#include "engine/core/Component.h"
#include "engine/core/Enum.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/physics/Physics.h"

namespace engine {
class AudioClip;
class AudioSource;
class Camera;
class EventSystem;
class GameObject;
class Mesh;
class MeshFilter;
class PointerEventData;
class ParticleSystem;
class RenderTexture;
class Template;
class Texture2D;
}  // namespace engine

namespace quom {

struct Language;
class Character;
class Companion;
class CompanionSettings;
class FirstLoad;
class FileLoadStatus;
class Flexa;
class GamePostProcessing;
class GameUI;
class GameSettings;
class Item;
class LampDirector;
class Mechanism;
class Player;
class PoseCache;
class QuomSessionAsset;
class SkyDirector;
class UIMenu;

// One saved property value (kind and text forms belong to the persistence code).
struct SerializedQuomProperty {
  std::string name;
  int32_t     storageIndex = 0;  // AssetStorage value, or 15 + DataStorage value
  std::string value;
  static constexpr int32_t kAssetStorageCount = 15;  // the AssetStorage members
  bool usesAssetStorage() const { return storageIndex < kAssetStorageCount; }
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
  // The save file's root record; fields are in file key order (see core/QuomFileJson.h).
  struct QuomFile {
    struct SerializedAsset {
      bool                                targetsSceneAsset = false;
      std::string                         assetName;  // "" for a companion that is in no file yet
      std::string                         sessionReferenceName;
      std::vector<SerializedQuomProperty> properties;
      TransformSave                       transform;
      // Run time: false when the file's pose is missing or did not read (the object keeps its own).
      bool poseRead = true;
      SerializedAsset() = default;
      explicit SerializedAsset(const QuomSessionAsset& asset);
      // A new companion's record: no template, the origin, no properties.
      explicit SerializedAsset(std::string sessionReferenceName);
    };
    struct SerializedCompanion {
      struct SerializedTaskData {
        int32_t                             taskIndex = 0;  // the active behaviour; 0 idles
        std::vector<SerializedQuomProperty> properties;     // of its session object
        SerializedTaskData() = default;
        explicit SerializedTaskData(int32_t index) : taskIndex(index) {}
      };
      std::string        sourceCardFilename;  // "" when the file's did not read: she comes back without a card
      SerializedAsset    propertiesAsset;
      SerializedTaskData activeTaskSession;
      int32_t            serviceIndex = -1;  // the town service employing her, or -1
      SerializedCompanion() = default;
      SerializedCompanion(std::string cardFilename, SerializedAsset asset)
          : sourceCardFilename(std::move(cardFilename)), propertiesAsset(std::move(asset)) {}
    };
    std::string                      languageName;
    std::vector<SerializedAsset>     serializedAssets;
    std::vector<SerializedCompanion> companionAssets;
    // Run time: records of the file that cannot be restored (their names or kind do not read),
    // as compact JSON text. Written back after the others of their list, as they were, so a
    // damaged record is never lost by saving.
    std::vector<std::string> unreadableAssets;
    std::vector<std::string> unreadableCompanions;
  };

  // [Process-wide state] set at the director's creation; Refs read as none once gone.
  inline static engine::Ref<GameDirector>      instance;
  inline static engine::Ref<SkyDirector>       skyDirector;
  inline static engine::Ref<LampDirector>      lampDirector;
  inline static engine::Ref<GameSettings>      settings;
  inline static engine::Ref<Player>            player;
  inline static engine::Ref<GameUI>            gameUI;  // the touch overlay; set by its creation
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
  engine::Ref<engine::Camera> mainCamera;  // the engine's main camera when the director was created
  OnQuomFileCallback onFinishLoadingQuomFile;  // load-finished callbacks, in subscription order

  void Fields(engine::FieldVisitor& v) override;

  // Brings every free item below m_fallOutHeight back to its home (or, when its home lies out of
  // the world too, to the companion respawn point), logged; the director does so once a second.
  // Returns how many came back.
  int ReturnFallenItems();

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

  // [Load and save] (GameDirectorLoad.cpp)
  // Reads "Saves/save.quom" and starts the load; without a readable file, a first start. A
  // file that does not parse is moved aside first, so no later save overwrites it.
  void AttemptLoadQuomFile();
  // The director's own load-finished callback: language, sky, music.
  void OnPostLoadQuomFile();
  // Writes every persistable object of the scene into a new save file. False (logged) when
  // the file could not be written; the last good save then stays in place.
  bool Save();
  // The first-start routine: the first-load object, the VR preset and the beginner menu.
  engine::Routine FirstLoadTutorial();
  static engine::Routine WatchFallenItems(engine::Ref<GameDirector> self);

  // [Load] content
  engine::Ref<FileLoadStatus>     fileLoadStatus;       // the loading panel
  std::string                     firstLoadTemplate;    // template created at a first start
  engine::Ref<FirstLoad>          firstLoad;            // brings the first start's companion
  engine::Ref<engine::GameObject> firstLoadHints;       // shown when the first-start menu closes
  engine::Ref<engine::GameObject> afterFirstLoadHints;  // shown when a save file loads
  // The load gives up on restorations that have not called back after this many seconds.
  float m_loadTimeoutSeconds = 120;
  // True once the load-finished callbacks ran.
  bool loadFinished() const { return m_loadFinished; }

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

  // [Finders] Distances compare squared with "less than"; a character's position is its head;
  // ties and lists follow the registry order of characters().
  // The registered character of exactly class T closest to the point within radius, or none.
  template <class T>
  T* FindClosestCharacter(const engine::Vector3& point, float radius) {
    Character* found = FindClosestCharacterOfType(
        typeid(T), point, radius, [](Character* c) -> bool { return dynamic_cast<T*>(c) != nullptr; });
    return found ? dynamic_cast<T*>(found) : nullptr;
  }
  Player*    FindNearbyPlayer(const engine::Vector3& position, float distance);
  Companion* FindNearbyCompanion(const engine::Vector3& position, float distance);
  // typeMask: bits of Character::Type (1 companions, 2 the player).
  std::vector<Character*> FindCharactersInSphere(int32_t typeMask, const engine::Vector3& point, float radius);
  // Companions that can see the source and lie within maxBearing degrees of its facing.
  Companion* FindClosestGeneralDirectionCompanion(const engine::Transform* source, float maxBearing);
  std::vector<Companion*> FindGeneralDirectionCompanions(const engine::Transform* source, float maxBearing, float maxDist);
  // A character's position for the finders: its head.
  static engine::Vector3 FinderPosition(Character& character);

  // [Companion pool, templates, wardrobe, bubbles, splash] content
  std::string                                     companionTemplate;  // template of new companions
  engine::Ref<engine::Transform>                  companionPool;      // children wait for use
  engine::Ref<engine::Transform>                  companionRespawnPoint;
  float m_fallOutHeight = -20;  // metres: a free item below this has left the world
  engine::PhysicMaterial slipperyMaterial;  // a crawling companion's right hand slides on it
  engine::PhysicMaterial stickyMaterial;    // and grips again with this one
  std::vector<std::shared_ptr<engine::Texture2D>> speechBubbleTextures = std::vector<std::shared_ptr<engine::Texture2D>>(kSpeechBubbleCount);
  std::vector<std::string>                        m_speechBubbleTextureFiles;  // content PNGs, one per SpeechBubble value
  std::vector<std::string>                        itemTemplateManifest;  // every item template a save may name
  std::vector<ClothingPreset>                     m_wardrobe;
  engine::Ref<engine::ParticleSystem>             m_waterSplashFX;
  std::string                                     m_companionBasePose;  // PoseCache asset: the body's rest pose
  std::string                                     m_companionSettings;  // CompanionSettings asset name
  std::shared_ptr<const CompanionSettings>        companionSettings;    // the companions' body sounds; none: silent
  const std::vector<ClothingPreset>& wardrobe() const { return m_wardrobe; }
  // The companion body's base pose, one entry per bone of her body mesh; none when not set.
  const std::shared_ptr<const PoseCache>& companionBasePose() const { return m_companionBasePoseCache; }

  // The pool's first companion, detached keeping its pose, else a new one from the template
  // at the origin; not activated here.
  Companion* GetCompanionFromPool();
  // The first companion in the character registry, or none.
  static Companion* FirstRegisteredCompanion();
  // The manifest's template of exactly that name; an invalid template (logged) when none.
  engine::Template FindItemTemplateByName(std::string_view name);
  const ClothingPreset* FindClothing(std::string_view clothingName) const;
  std::shared_ptr<engine::Texture2D> GetSpeechBubbleTexture(SpeechBubble bubble) const;
  // Moves the splash system to the pose and emits num particles with start size in
  // [size / 2, size] and start speed in [startSpeed / 2, startSpeed]; companions near it are
  // splashed, except madeBy (whose own footsteps made it).
  void SplashWaterFXAt(int num, const engine::Vector3& position, const engine::Quaternion& rotation, float size,
                       float startSpeed, const Character* madeBy = nullptr);

  // [Highlight] content
  engine::Ref<engine::GameObject>    highlightObj;  // mesh holder and renderer; hidden when unused
  std::string                        m_highlightSound;
  std::shared_ptr<engine::AudioClip> highlightSound;
  engine::RoutineHandle              highlightRoutine;
  const int highlightColorID;    // "_Color"
  const int highlightOutlineID;  // "_Outline"
  // Shows the fixture's outline and fades it out over 1 s; a second call restarts it.
  void HighlightMechanism(Mechanism* targetMechanism);

  // [Photoshoot] content
  struct PhotoshootRequest;  // core/PhotoshootRequest.h
  struct Resolution {
    int32_t width  = 0;
    int32_t height = 0;
  };
  engine::Ref<engine::Camera>     photoshootCamera;  // renders on demand only
  engine::Ref<engine::Camera>     utilityCamera;     // item icons; its object is off while unused
  engine::Ref<engine::GameObject> photoshootStage;   // hidden when unused
  engine::Ref<engine::Transform>  photoshootSun;
  // Routine (run it on the director): poses the companion on the stage and renders her
  // into request->texture.
  engine::Routine RenderPhotoshoot(engine::Ref<Companion> companion, std::shared_ptr<PhotoshootRequest> request);
  // Renders the camera once into a new texture of the resolution (RGB, no mips, linear); the
  // camera keeps no target. None (logged) without a camera or for a bad size.
  static std::shared_ptr<engine::Texture2D> RenderPhotoshootTexture(engine::Camera* camera, Resolution resolution);

  // [Screen effects]
  engine::Ref<GamePostProcessing>        m_postProcessing;
  std::shared_ptr<engine::RenderTexture> m_cloudRT;  // handed to the screen-effect material
  GamePostProcessing* postProcessing() const { return m_postProcessing.Get(); }
  const std::shared_ptr<engine::RenderTexture>& cloudRT() const { return m_cloudRT; }
  const std::shared_ptr<engine::RenderTexture>& GetCloudRT() const { return m_cloudRT; }

  // [Menu input] (GameDirectorUI.cpp) one world-space menu at a time takes the pointer: the
  // mouse in keyboard mode, a hand laser in VR. The control state tells the player how much
  // of its input is allowed.
#define QUOM_CONTROLS_ALLOWED_LIST(X) X(ALL, 0) X(HAND_INPUT_ONLY, 1) X(NONE, 2)
  ENGINE_ENUM_NESTED(ControlsAllowed, int32_t, QUOM_CONTROLS_ALLOWED_LIST)
#undef QUOM_CONTROLS_ALLOWED_LIST
  using ControlOverrideCallback = std::function<void()>;

  ControlsAllowed                   m_controlsAllowed = ControlsAllowed::ALL;
  ControlOverrideCallback           lastControlChange;  // told when the control state next changes
  engine::Ref<UIMenu>               lastMenu;           // the active menu
  engine::Ref<Player>               sourcePlayer;       // who operates it
  bool                              useRightHandForVRPointer = true;
  engine::RoutineHandle             uiRoutine;          // the pointer routine
  bool                              pauseUIInput     = false;  // the pointer skips casts and clicks
  bool                              disableNextClick = false;  // the next release is swallowed
  bool                              aimingAtUI       = false;  // the VR laser hits a menu
  engine::Ref<engine::GameObject>   lastUIObjectHovered;
  engine::Ref<engine::GameObject>   lastUIObjectDowned;
  std::shared_ptr<engine::PointerEventData> eventData;  // made anew every pointer frame
  engine::Ref<engine::EventSystem>  eventSystem;        // content
  engine::Ref<engine::MeshFilter>   raycastLaserMF;     // content: shows the laser; active while a laser points
  std::shared_ptr<engine::Mesh>     laserMesh;          // built on first use
  std::vector<engine::Vector3>      laserVertices;
  std::vector<engine::Vector2>      laserUVs;
  std::vector<int>                  laserIndices = std::vector<int>(12);
  ControlsAllowed                   controlsBeforeFocusLoss = ControlsAllowed::ALL;

  ControlsAllowed controlsAllowed() const { return m_controlsAllowed; }
  // Makes newMenu the active menu for newSourcePlayer (the same menu again does nothing).
  void BeginUIInput(UIMenu* newMenu, Player* newSourcePlayer, bool useRightHandForVRPointer);
  // Ends menu input; nothing while no pointer routine runs.
  void StopUIInput();
  // Stores the state and sets the cursor; tells the stored change callback, then keeps onChanged.
  void SetEnableControls(ControlsAllowed allowed, ControlOverrideCallback onChanged);
  // Restarts the pointer for the source player's current control type.
  void UpdateSourcePlayerUIControlType();
  bool IsAnyUIMenuActive() const { return uiRoutine.Running(); }
  bool isUIMenuActive(const UIMenu* menu) const { return lastMenu == menu; }
  bool IsAimingAtUI() const { return aimingAtUI; }
  void PauseUIInput() { pauseUIInput = true; }
  void ResumeUIInput() { pauseUIInput = false; }
  void DisableNextClick() { disableNextClick = true; }
  // The hovered element gets pointer-exit and is forgotten.
  void UpdateLastHovered();
  // Losing the focus remembers the control state; regaining it with no menu open restores it.
  void OnApplicationFocus(bool focused) override;
  // The laser ribbon from start to end, its two quads offset along right and forward.
  void DrawLaser(const engine::Vector3& start, const engine::Vector3& end, const engine::Vector3& right,
                 const engine::Vector3& forward);

  GameDirector();
  ~GameDirector() override;

private:
  // [Menu input]
  void FieldsOfMenuInput(engine::FieldVisitor& v);
  void ChangeActiveMenu(UIMenu* menu);
  void BuildLaserMesh();
  void SetLaserVisible(bool visible);

  Character* FindClosestCharacterOfType(const std::type_info& exactType, const engine::Vector3& point, float radius,
                                        bool (*convertible)(Character*));
  void FieldsOfSceneServices(engine::FieldVisitor& v);
  void SetUpSceneServices();
  static engine::Routine HighlightFade(engine::Ref<GameDirector> self, engine::Ref<Mechanism> target, float length);

  engine::Routine LoadQuomFile(std::shared_ptr<const QuomFile> file);
  void FieldsOfLoad(engine::FieldVisitor& v);
  bool m_loadFinished = false;
  engine::Routine MusicFade(Music newMusic, float fadeTime);
  float MusicVolume() const;
  void  LoadMusicClips();

  bool                            m_userIsIndoors = false;
  bool                            m_musicFading   = false;
  std::shared_ptr<const Language> m_language;
  std::string                     m_languageName = "english";

  std::shared_ptr<const PoseCache> m_companionBasePoseCache;
  bool  m_useClouds          = true;
  float m_currentMusicVolume = 1;
};

}  // namespace quom
