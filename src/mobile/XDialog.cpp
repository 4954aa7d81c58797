/*
 * Collects pointer positions into a stroke each frame, judges the stroke once it holds ten
 * samples, and adds the panel component to the same object when enough circles are counted.
 * Sampling runs before judging, and both work on the stored stroke and its tally, which a reversal
 * or a broken gesture resets. The panel computes its rectangles and its white texture in Awake,
 * then registers a draw callback that rebuilds the text on each call, until a click destroys the
 * component and OnDestroy removes the callback.
 */
#include "mobile/XDialog.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Utf8.h"
#include "engine/input/Input.h"
#include "engine/render/image/Texture2D.h"
#include "engine/ui/Canvas.h"
#include "mobile/BrenkSdk.h"

namespace quom {

REGISTER_COMPONENT(XDialog);
REGISTER_COMPONENT(XDialogGUI);

// [SECTION] The circle

void XDialog::Update() {
  if (isGestureDone()) show();
}

bool XDialog::isGestureDone() {
  Sample();
  const engine::Vector2 screen = engine::UISystem::ScreenSize();
  return Evaluate(int(screen.x), int(screen.y));
}

void XDialog::show() { gameObject()->AddComponent<XDialogGUI>(); }

// Dropping only the points keeps the tally, so that consecutive circles can add up to
// numOfCircleToShow; a broken gesture drops both.
void XDialog::ClearStroke(bool resetCount) {
  gestureDetector.clear();
  if (resetCount) gestureCount = 0;
}

void XDialog::AddPoint(const engine::Vector2& point) {
  // Samples closer than 10 px to the last one add nothing but noise.
  if (gestureDetector.empty() || (point - gestureDetector.back()).magnitude() > 10) gestureDetector.push_back(point);
}

void XDialog::Sample() {
  if (BrenkSdk::OnPhone()) {
    const auto& touches = engine::Input::touches();
    // An empty touch list lands here just as a second finger does, so a frame without exactly one
    // touch also loses the tally.
    if (touches.size() != 1) {
      ClearStroke(true);
      return;
    }
    const engine::Touch& touch = touches[0];
    if (touch.phase == engine::TouchPhase::CANCELED || touch.phase == engine::TouchPhase::ENDED) ClearStroke(false);
    else if (touch.phase == engine::TouchPhase::MOVED) AddPoint(touch.position);
    return;
  }
  if (engine::Input::GetMouseButtonUp(0)) ClearStroke(true);
  else if (engine::Input::GetMouseButton(0)) AddPoint(engine::Input::mousePosition());
}

bool XDialog::Evaluate(int screenWidth, int screenHeight) {
  // The whole stroke is measured again on each call. With the minimum of ten samples, eight steps
  // are summed.
  if (gestureDetector.size() <= 9) return false;
  gestureLength = 0;
  gestureSum    = engine::Vector2();
  engine::Vector2 previous;
  // The last sample's step is left out.
  for (size_t i = 0; i + 2 < gestureDetector.size(); ++i) {
    const engine::Vector2 step = gestureDetector[i + 1] - gestureDetector[i];
    gestureSum    = gestureSum + step;
    gestureLength += step.magnitude();
    // For the first step previous is still the zero vector, so the product is 0 and cannot count
    // as a reversal.
    if (engine::Vector2::Dot(previous, step) < 0) {
      // Turned back by more than a right angle: a zigzag, not a circle.
      ClearStroke(true);
      return false;
    }
    previous = step;
  }
  const int sum = screenWidth + screenHeight;
  // The path must be long while its ends lie close together. On a 1080 x 1920 screen the sum is
  // 3000, so the path must exceed 750 px and the net displacement must stay below 375 px.
  if (!(gestureLength > float(sum / 4) && gestureSum.magnitude() < float(sum / 8))) return false;
  // The points are used up here, otherwise the same circle would be counted again on the next
  // frame.
  ClearStroke(false);
  ++gestureCount;
  return gestureCount >= numOfCircleToShow;
}

// [SECTION] The panel

std::string XDialogGUI::fixedText(const std::string& text, int32_t count) {
  if (text.empty()) return {};
  if (count < 1) return text + "\n";
  std::string out, piece;
  int32_t     inPiece = 0;
  // Counting decoded characters keeps a multi-byte character from being split. With a count of 10,
  // 23 characters become lines of 10, 10 and 3.
  for (uint32_t c : engine::DecodeUtf8(text)) {
    engine::AppendUtf8(piece, c);
    if (++inPiece == count) {
      out += piece + "\n";
      piece.clear();
      inPiece = 0;
    }
  }
  // An exact multiple of the count leaves no remainder, so no blank line is added.
  if (!piece.empty()) out += piece + "\n";
  return out;
}

std::string XDialogGUI::text() const {
  BrenkSdk*         sdk     = BrenkSdk::Instance();
  const std::string version = sdk && sdk->serviceGameVersion ? *sdk->serviceGameVersion : std::string();
  const std::string id      = sdk && sdk->serviceId ? *sdk->serviceId : std::string();
  // The label before the id is part of the wrapped text: it takes 7 of the first line's 10
  // characters, which leaves 3 for the id.
  return "测试包版本: v" + BrenkSdk::getAppVersion() + "\n服务器版本: v" + version + "\n" +
         fixedText("服务器ID: " + id, charCountPerLine);
}

void XDialogGUI::Layout(int screenWidth, int screenHeight) {
  // A 1000 x 2000 screen gives a centred square of side 800 at (100, 600), a text square of side
  // 640 at (180, 680) and a font size of 64.
  const float side = 0.8f * float(std::min(screenWidth, screenHeight));
  dialogRect = {(float(screenWidth) - side) / 2, (float(screenHeight) - side) / 2, side, side};
  const float inner = 0.8f * side;
  textRect   = {(float(screenWidth) - inner) / 2, (float(screenHeight) - inner) / 2, inner, inner};
  fontSize   = int32_t(dialogRect.width * 0.8f / 10);
  // The texture does not depend on the screen size, so a repeated Layout keeps the first one.
  if (!bg) {
    bg = std::make_shared<engine::Texture2D>(500, 500, engine::TextureFormat::RGBA32, false);
    bg->SetPixels32(std::vector<engine::Color32>(size_t(500) * 500, engine::Color32(255, 255, 255, 255)));
    bg->Apply(false);
  }
}

void XDialogGUI::Awake() {
  const engine::Vector2 screen = engine::UISystem::ScreenSize();
  // Layout must come before the panel is added, since OnGUI dereferences bg without a check.
  Layout(int(screen.x), int(screen.y));
  m_panel      = engine::ImmediateGui::AddPanel([ref = engine::Ref<XDialogGUI>(this)] {
    if (XDialogGUI* self = ref.Get()) self->OnGUI();
  });
  m_panelAdded = true;
  std::string shown = text();
  if (!shown.empty() && shown.back() == '\n') shown.pop_back();
  // The replacement is three characters long, so the search resumes just behind it. The final line
  // break was removed first to keep the log line from ending in a separator.
  for (size_t at = 0; (at = shown.find('\n', at)) != std::string::npos; at += 3) shown.replace(at, 1, " / ");
  engine::Log("[XDialogGUI] shown: " + shown);
}

void XDialogGUI::OnDestroy() {
  // The flag limits the removal to a key that Awake really obtained, and to one removal.
  if (m_panelAdded) engine::ImmediateGui::RemovePanel(m_panel);
  m_panelAdded = false;
}

void XDialogGUI::OnGUI() {
  engine::ImmediateGui::DrawTexture(dialogRect, *bg);
  engine::ImmediateGui::Label(textRect, text(), float(fontSize), engine::Color(0, 0, 0, 1));
  // Each panel has its own button, so two open panels close one by one.
  const std::string id = "##xdialog" + std::to_string(reinterpret_cast<uintptr_t>(this));
  if (engine::ImmediateGui::InvisibleButton(id.c_str(), dialogRect)) {
    engine::Log("[XDialogGUI] closed");
    engine::Destroy(this);
  }
}

}  // namespace quom
