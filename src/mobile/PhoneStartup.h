#pragma once
// The phone build's first scene: after the start-up notice the consent dialog, unless the user
// accepted at an earlier start, then the preloader scene.

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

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

}  // namespace quom
