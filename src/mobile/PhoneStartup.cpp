/*
 * Leads a phone run from its first scene to the preloader, with the user's consent asked in
 * between. PhoneStartup waits for the notice, then either loads the preloader or leaves that to
 * the dialog's accept callback. PrivacyControl ties a button to the same kind of dialog, without a
 * scene change.
 */
#include "mobile/PhoneStartup.h"

#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Scene.h"
#include "engine/ui/Controls.h"
#include "mobile/ProtocolController.h"

namespace quom {

REGISTER_COMPONENT(PhoneStartup);
REGISTER_COMPONENT(PrivacyControl);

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
  // The routine ends here with the dialog open. Accepting loads the scene; refusing takes the
  // dialog's default path, which quits.
  dialog->ShowDialg([] { engine::LoadSceneAsync(kPreloaderScene); });
}

void PrivacyControl::Fields(engine::FieldVisitor& v) {
  v.Visit("button", button);
  v.Visit("consent", consent);
}

void PrivacyControl::Awake() {
  engine::Button* b = button.Get();
  if (!b) return;
  // The click holds a Ref, not a bare pointer, so a click after this component is gone does
  // nothing. The dialog is looked up at the click, and a missing one is ignored.
  b->onClick.Add(engine::CallbackKey::Member(this, &PrivacyControl::Awake), [ref = engine::Ref<PrivacyControl>(this)] {
    PrivacyControl* self = ref.Get();
    if (ProtocolController* dialog = self ? self->consent.Get() : nullptr) dialog->ShowDialog();
  });
}

}  // namespace quom
