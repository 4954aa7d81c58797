#include "mobile/PhoneStartup.h"

#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Scene.h"
#include "mobile/ProtocolController.h"

namespace quom {

REGISTER_COMPONENT(PhoneStartup);

void PhoneStartup::Fields(engine::FieldVisitor& v) {
  v.Visit("consent", consent);
  v.Visit("noticeSeconds", noticeSeconds);
}

void PhoneStartup::Start() { StartRoutine(AfterTheNotice()); }

engine::Routine PhoneStartup::AfterTheNotice() {
  co_await engine::Seconds(noticeSeconds);
  if (ProtocolController::Accepted()) {
    engine::Log("[PhoneStartup] the privacy terms were accepted at an earlier start");
    engine::LoadSceneAsync(kPreloaderScene);
    co_return;
  }
  ProtocolController* dialog = consent.Get();
  if (!dialog) {
    engine::LogError("[PhoneStartup] the scene has no consent dialog: the game starts without asking");
    engine::LoadSceneAsync(kPreloaderScene);
    co_return;
  }
  dialog->ShowDialg([] { engine::LoadSceneAsync(kPreloaderScene); });
}

}  // namespace quom
