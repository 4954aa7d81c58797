/*
 * Asks for privacy consent and stores or withdraws it, and shows a timed notice fitted to the
 * screen. The three ways of opening the dialog meet in Show, which puts one-time handlers on the
 * two bottom buttons; a click on either clears both. The stored preference is the state shared
 * with later starts, and Accepted reads it. Warning works apart from the dialog, with its own
 * timer.
 */
#include "mobile/ProtocolController.h"

#include "engine/app/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/io/Preferences.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Controls.h"
#include "engine/ui/UI.h"
#include "mobile/BrenkSdk.h"

namespace quom {

REGISTER_COMPONENT(ProtocolController);
REGISTER_COMPONENT(Warning);

namespace {
const char* const kRefuseText = "游戏将在1秒后关闭...";

// Content references are optional here: an empty one is skipped without a log line.
void SetShown(const engine::Ref<engine::GameObject>& object, bool shown) {
  if (engine::GameObject* go = object.Get()) go->SetActive(shown);
}
}  // namespace

// [SECTION] The consent dialog

void ProtocolController::Fields(engine::FieldVisitor& v) {
  v.Visit("bg", bg);
  v.Visit("Dialog", Dialog);
  v.Visit("TextButton", TextButton);
  v.Visit("RefuseButton", RefuseButton);
  v.Visit("AcceptButton", AcceptButton);
  v.Visit("Content", Content);
  v.Visit("ReturnButton", ReturnButton);
}

void ProtocolController::Awake() {
  if (engine::Button* b = TextButton.Get())
    b->onClick.Add(engine::CallbackKey::Member(this, &ProtocolController::ShowContent), [this] { ShowContent(); });
  if (engine::Button* b = ReturnButton.Get())
    b->onClick.Add(engine::CallbackKey::Member(this, &ProtocolController::OnReturn), [this] { OnReturn(); });
  if (!Instance) Instance = this;
}

bool ProtocolController::Accepted() { return engine::Preferences::GetInt(kConsentKey) == 1; }

void ProtocolController::ShowDialog() { Show(nullptr, nullptr); }
void ProtocolController::ShowDialg(std::function<void()> onAccept) { Show(nullptr, std::move(onAccept)); }
// An empty onRefuse means the default refusal, which quits; an empty onAccept means that accepting
// just stores the consent and closes the dialog.
void ProtocolController::ShowDialog(std::function<void()> onRefuse, std::function<void()> onAccept) {
  Show(std::move(onRefuse), std::move(onAccept));
}

void ProtocolController::Show(std::function<void()> onRefuse, std::function<void()> onAccept) {
  // The handlers stay on the buttons until a click, so they hold a Ref and do nothing once the
  // dialog is gone.
  engine::Ref<ProtocolController> self(this);
  if (engine::Button* b = RefuseButton.Get())
    b->onClick.Add([self, onRefuse] {
      ProtocolController* me = self.Get();
      if (!me) return;
      me->HideDialog();
      me->ClearBottomButtons();
      engine::Log("[ProtocolController] refused");
      // A refusal withdraws an earlier acceptance, so the next start asks again.
      engine::Preferences::DeleteKey(kConsentKey);
      // A caller's own refusal action replaces the default one, so the app then quits only if that
      // action does it. The stored consent is already deleted by this point.
      if (onRefuse) onRefuse();
      else me->OnCustomRefuse();
    });
  if (engine::Button* b = AcceptButton.Get())
    b->onClick.Add([self, onAccept] {
      ProtocolController* me = self.Get();
      if (!me) return;
      me->ClearBottomButtons();
      engine::Log("[ProtocolController] accepted");
      // With a callback, the acceptance is stored after the callback returns, so an Accepted()
      // call inside it still sees the earlier value. Without one, it is stored before the dialog
      // closes.
      if (onAccept) {
        me->HideDialog();
        onAccept();
        engine::Preferences::SetInt(kConsentKey, 1);
      } else {
        engine::Preferences::SetInt(kConsentKey, 1);
        me->HideDialog();
      }
    });
  SetShown(Dialog, true);
  SetShown(bg, true);
  engine::Log("[ProtocolController] shown");
}

// Clears both buttons whichever was clicked; otherwise the other button would keep this showing's
// action and run it at the next showing.
void ProtocolController::ClearBottomButtons() {
  if (engine::Button* b = RefuseButton.Get()) b->onClick.Clear();
  if (engine::Button* b = AcceptButton.Get()) b->onClick.Clear();
}

void ProtocolController::HideDialog() {
  SetShown(Dialog, false);
  SetShown(bg, false);
}

void ProtocolController::ShowContent() { SetShown(Content, true); }
void ProtocolController::OnReturn() { SetShown(Content, false); }

// Shows the full terms alone. OnReturn closes just the terms, so the dialog does not come back
// behind them.
void ProtocolController::ShowContentInGame() {
  SetShown(bg, false);
  SetShown(Dialog, false);
  SetShown(Content, true);
}

void ProtocolController::OnCustomRefuse() {
  // The refuse button's handler has deleted the key already, but this method is public and must
  // withdraw the consent when called directly too.
  engine::Preferences::DeleteKey(kConsentKey);
  engine::Log(kRefuseText);
  BrenkSdk::showToast(kRefuseText);
  StartRoutine(QuitAfterASecond());
}

// Static because it touches no member; the second gives the toast time to be read.
engine::Routine ProtocolController::QuitAfterASecond() {
  co_await engine::Seconds(1);
  engine::Log("Quit !!!!!!");
  engine::Application::RequestQuit();
}

// [SECTION] The start-up notice

void Warning::Fields(engine::FieldVisitor& v) {
  v.Visit("warningLand", warningLand);
  v.Visit("warningPort", warningPort);
  v.Visit("ruanzhu_text", ruanzhu_text);
  v.Visit("gongsi_text", gongsi_text);
}

void Warning::Start() {
  const engine::Vector2 screen = engine::UISystem::ScreenSize();
  // 1920 x 1080 picks the landscape panel, 1080 x 1920 the portrait one. The size is read once, so
  // turning the screen later does not swap the panels.
  const bool            land   = Landscape(int(screen.x), int(screen.y));
  SetShown(warningLand, land);
  SetShown(warningPort, !land);
  engine::Log(std::string("[Warning] ") + (land ? "landscape" : "portrait"));
  StartRoutine(HideLater());
}

engine::Routine Warning::HideLater() {
  co_await engine::Seconds(2.5);
  // Switches off this component's own object, not just the panel picked. PhoneStartup counts its
  // noticeSeconds separately, so changing one time does not change the other.
  gameObject()->SetActive(false);
}

}  // namespace quom
