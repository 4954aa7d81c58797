#pragma once
// The phone build's port controls: its first scene (after the start-up notice the consent
// dialog, unless the user accepted at an earlier start, then the preloader scene) and the game's
// privacy button, which shows the dialog again so consent can be withdrawn.

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

namespace engine {
class Button;
}

namespace quom {

class ProtocolController;

class PhoneStartup : public engine::Component {
public:
  static constexpr const char* kPreloaderScene = "preloader";

  // [Content]
  engine::Ref<ProtocolController> consent;
  float                           noticeSeconds = 2.5f;  // game seconds the notice shows

  void Fields(engine::FieldVisitor& v) override;
  void Start() override;

private:
  engine::Routine AfterTheNotice();
};

class PrivacyControl : public engine::Component {
public:
  // [Content]
  engine::Ref<engine::Button>     button;
  engine::Ref<ProtocolController> consent;

  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
};

}  // namespace quom
