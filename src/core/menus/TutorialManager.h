#pragma once
// The hint service: the one speech-bubble panel that teaches the player. One hint at a time,
// each text at most once per run; the bubble pops in beside its anchor, follows it smoothly,
// waits until the player looks at it, stays for a time that grows with the text and fades.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/director/QuomSessionAsset.h"
#include "engine/core/Routine.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"

namespace engine {
class AudioClip;
class Image;
class Text;
class Texture2D;
}  // namespace engine

namespace quom {

class Item;

class TutorialManager : public QuomSessionAsset {
public:
  // Runs beside a hint for its source item and ends it with StopHint() once the player did
  // what the hint asked.
  using ExitRoutineFunction = std::function<engine::Routine(engine::Ref<Item> source)>;

  static constexpr float kPopInTime       = 0.4f;   // seconds
  static constexpr float kBaseReadingTime = 4.5f;   // seconds
  static constexpr float kReadingPerUnit  = 0.14f;  // seconds per 16-bit text unit
  static constexpr float kLookAngle       = 10;     // degrees the camera may face away
  static constexpr float kFollowRate      = 8;      // 1/s, the bubble's smoothing toward its target
  static constexpr float kFadeWait        = 0.5f;
  static constexpr float kFadeTime        = 0.5f;
  static constexpr float kObjectHintRangeSq = 4;    // m^2 from the player's floor for an unheld item

  // The one instance, set when its creation hook runs.
  inline static engine::Ref<TutorialManager> main;

  // [Content]
  engine::Ref<engine::Transform> canvas;              // the bubble panel
  engine::Ref<engine::Text>      messageText;         // drawn black
  engine::Ref<engine::Image>     messageFrameImage;   // drawn white
  engine::Ref<engine::Image>     messageImage;        // optional picture; its parent shows only with one
  std::string                    m_hintSound;         // clip played when a hint comes up
  engine::Ref<engine::Transform> objectHintsContainer;  // children are the object hints, by name
  float                          globalHintScale = 0.002f;

  // [Run time]
  std::shared_ptr<engine::AudioClip> hintSound;
  std::vector<std::string>           hintsPlayed;  // texts shown this run
  std::optional<engine::Vector3>     messageContainerAverage;
  engine::RoutineHandle              activeMessageRoutine;
  engine::RoutineHandle              activeExitRoutine;
  // Kept while its routine may run: a coroutine lambda's captures live in this object.
  ExitRoutineFunction                activeExitFunction;

  void Fields(engine::FieldVisitor& v) override;
  bool IgnorePersistance() override { return true; }  // nothing of it is saved
  void OnAwake() override;
  void OnEngineDetach() override;

  // Shows text beside parent (offset localPos) unless it was shown before in this run; a
  // hint showing now is replaced at once.
  void DisplayHint(engine::Transform* parent, const engine::Vector3& localPos, const std::string& text,
                   std::shared_ptr<engine::Texture2D> sprite, float scale, Item* source,
                   ExitRoutineFunction exitFunction);
  // The prepared object hint objName for an item the player holds or stands near.
  void DisplayObjectHint(Item* source, std::string_view objName, ExitRoutineFunction exitFunction);
  // Ends the showing hint: stops its routines and fades the bubble out.
  void StopHint();

  bool WasPlayed(std::string_view text) const;
  bool IsShowing() const { return activeMessageRoutine.Running(); }
  // Length in 16-bit text units (a character outside the basic plane counts two).
  static size_t Utf16Length(std::string_view utf8);
  // How long a text stays after its pop-in, the pop-in included.
  static float ReadingTime(std::string_view text) { return kBaseReadingTime + kReadingPerUnit * float(Utf16Length(text)); }

  // Clears the instance (tests; see ProcessState.h).
  static void ResetStatics() { main = nullptr; }

private:
  engine::Component* Host();
  void PositionBubble(engine::Transform* anchor, const engine::Vector3& localPos, bool first);
  void FaceCamera();
  void SetAlpha(float alpha);
  static engine::Routine MessageRoutine(engine::Ref<TutorialManager> self, engine::Ref<engine::Transform> anchor,
                                        engine::Vector3 localPos, std::string message,
                                        std::shared_ptr<engine::Texture2D> sprite);
  static engine::Routine FadeRoutine(engine::Ref<TutorialManager> self);
};

}  // namespace quom
