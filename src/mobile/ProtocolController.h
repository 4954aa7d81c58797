#pragma once
// The phone build's start-up panels: the privacy-consent dialog, which records an acceptance in
// the stored preferences ("YinSi" = 1) and quits when the user refuses, and the notice that
// shows the panel of the screen's orientation for 2.5 s.

#include <functional>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

namespace engine {
class Button;
class Text;
}  // namespace engine

namespace quom {

class ProtocolController : public engine::Component {
public:
  static constexpr const char* kConsentKey = "YinSi";

  // [Content]
  engine::Ref<engine::GameObject> bg;  // the backdrop; optional
  engine::Ref<engine::GameObject> Dialog;
  engine::Ref<engine::Button>     TextButton;    // opens the full terms
  engine::Ref<engine::Button>     RefuseButton;
  engine::Ref<engine::Button>     AcceptButton;
  engine::Ref<engine::GameObject> Content;       // the full terms
  engine::Ref<engine::Button>     ReturnButton;  // closes them

  // [Class-wide state] the first dialog made
  inline static engine::Ref<ProtocolController> Instance;
  static void ResetClassState() { Instance = nullptr; }

  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;

  void ShowDialog();                                  // refusing quits, accepting stores the consent
  void ShowDialg(std::function<void()> onAccept);     // refusing quits
  void ShowDialog(std::function<void()> onRefuse, std::function<void()> onAccept);
  void HideDialog();
  void ShowContent();
  void OnReturn();
  void ShowContentInGame();
  // The default refusal: a toast, and the app quits 1 s later.
  void OnCustomRefuse();

  // Whether the stored preferences hold an acceptance.
  static bool Accepted();

private:
  void Show(std::function<void()> onRefuse, std::function<void()> onAccept);
  void ClearBottomButtons();
  static engine::Routine QuitAfterASecond();
};

class Warning : public engine::Component {
public:
  // [Content]
  engine::Ref<engine::GameObject> warningLand;  // for screens wider than high
  engine::Ref<engine::GameObject> warningPort;  // for the others, square ones too
  engine::Ref<engine::Text>       ruanzhu_text, gongsi_text;

  void Fields(engine::FieldVisitor& v) override;
  void Start() override;

  // Whether a screen of that size shows the landscape notice.
  static bool Landscape(int width, int height) { return width > height; }

private:
  engine::Routine HideLater();
};

}  // namespace quom
