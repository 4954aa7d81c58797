#pragma once
// The player's pointer and gesture recogniser. An empty hand points by pressing its grip: a
// short point selects or unselects the companion pointed at, or commands the selected ones to
// use the fixture pointed at; a second press right after a short point, held for a second,
// sends them to wait at the spot. In VR both hands' motions are watched for a wave, a beckon
// and an open palm held out; with keyboard and touch the hand animations fire the same
// gestures. One icon object shows each gesture and command.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Enum.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/math/Math.h"

namespace engine {
class AudioClip;
class GameObject;
class Material;
class Texture2D;
class Transform;
}  // namespace engine

namespace quom {

class Companion;
class Mechanism;
class Player;
class PlayerHandState;

class ObjectFingerPointer : public engine::Component {
public:
#define QUOM_GESTURE_LIST(X) X(FOLLOW, 0) X(PRESENT_START, 1) X(PRESENT_END, 2) X(HELLO, 3) X(MECHANISM, 4) X(WAIT, 5)
  ENGINE_ENUM_NESTED(Gesture, int32_t, QUOM_GESTURE_LIST)
#undef QUOM_GESTURE_LIST
  static constexpr int kGestureCount = 6;

  static constexpr float kPointLength       = 20;
  static constexpr float kShortPointVR      = 1.0f;   // a release sooner than this is short
  static constexpr float kShortPointDesktop = 0.3f;
  static constexpr float kValidateDelay     = 0.3f;   // a second press within this waits
  static constexpr float kWaitAtHold        = 1.0f;

  // One hand's gesture detectors; all directions are the target's axes in the head's frame.
  struct GestureHand {
    engine::Ref<engine::Transform> gestureTarget;    // content
    engine::Ref<PlayerHandState>   playerHandState;  // content

    int    follow_step = 0;
    double follow_lastSwingTime = 0;  // game time
    int    follow_targetSignForwardY = 0;
    float  follow_startForwardY = 0, follow_lastRelativeForwardY = 0;
    double present_lastPalmUpTime = 0;  // game time
    float  present_waitForReset = 0;
    int    hello_step = 0;
    double hello_lastWaveTime = 0;  // game time
    int    hello_targetSignForwardX = 0;
    float hello_startForwardX = 0, hello_lastForwardX = 0;

    void Fields(engine::FieldVisitor& v);
    bool AttemptHello(const engine::Transform* head);
    bool AttemptFollow(const engine::Transform* head);
    // True fires the start, false the end, nothing fires nothing.
    std::optional<bool> AttemptPresent(const engine::Transform* head);
    void ResetAll() { follow_step = hello_step = 0; }
  };

  // [Content]
  engine::Ref<engine::GameObject> gestureDisplay;  // the icon; its renderer's material is the icon's
  std::vector<std::string>        m_gestureTextureFiles;  // PNG per Gesture value ("" none)
  std::vector<std::string>        m_gestureSoundNames;    // clip per Gesture value
  std::string                     m_newSelectionSound;
  std::vector<GestureHand>        gestureHands = std::vector<GestureHand>(2);  // right, left
  engine::Ref<Player>             m_player;

  // [Run time]
  std::shared_ptr<engine::Material>               gestureDisplayMat;
  std::vector<std::shared_ptr<engine::Texture2D>> gestureTextures = std::vector<std::shared_ptr<engine::Texture2D>>(kGestureCount);
  std::vector<std::shared_ptr<engine::AudioClip>> gestureSounds = std::vector<std::shared_ptr<engine::AudioClip>>(kGestureCount);
  std::shared_ptr<engine::AudioClip>              newSelectionSound;
  std::vector<engine::Ref<Companion>>             selectedCompanions;
  engine::RoutineHandle                           pointingRoutine;
  engine::RoutineHandle                           gestureDisplayRoutine;
  engine::RoutineHandle                           pointMeshRoutine;
  bool                                            pointedShort = false;
  engine::Ref<Companion>                          pointedCompanion;
  engine::Ref<Mechanism>                          pointedMechanism;
  engine::Vector3                                 pointedPos;

  static const int clockProgressID;  // "_ClockProgress"
  static const int alphaID;          // "_Alpha"

  void Fields(engine::FieldVisitor& v) override;
  // Loads the textures and sounds, finds the icon's material and hides the icon.
  void Awake() override;

  GestureHand& rightGestureHand() { return gestureHands[0]; }
  GestureHand& leftGestureHand() { return gestureHands[1]; }
  GestureHand& gestureHand(bool right) { return gestureHands[right ? 0 : 1]; }
  Player* player() const;

  // [Pointing] bound to each hand's grip edges; they run as the input arrives.
  void PointDown(PlayerHandState* hand);
  void PointUp(PlayerHandState* hand);
  void OnPoint(PlayerHandState* hand);
  void ClearSelection();
  bool IsSelected(const Companion* companion) const;

  // [Gestures]
  void UpdateGestureDetection(GestureHand& gestureHand, const engine::Transform* head);
  void FireGesture(GestureHand& gestureHand, Gesture gesture);

  // [Icon]
  void PlayDisplayRoutine(const engine::Vector3& localPosition, engine::Transform* parent, Gesture gesture);
  void StopDisplayRoutine();
  void DisplayGestureStatic(const engine::Vector3& position, float clockProgress, float alpha, Gesture gesture, float size);
  void SetupDisplayTexture(Gesture gesture);
  void UpdateGestureDisplayRotation(float bias);

private:
  // Hosted on the director (or on the pointer without one); they read everything through self.
  static engine::Routine ValidateLastPointing(engine::Ref<ObjectFingerPointer> self);
  static engine::Routine ValidateWaitAt(engine::Ref<ObjectFingerPointer> self);
  static engine::Routine PointMesh(engine::Ref<engine::GameObject> pointer);
  static engine::Routine DisplayGesture(engine::Ref<ObjectFingerPointer> self);
  engine::RoutineHandle Host(engine::Routine routine);
  void StopPointingRoutine();
  // Selected companions that still exist, in selection order (gone ones leave the list).
  std::vector<Companion*> LiveSelection();
};

}  // namespace quom
