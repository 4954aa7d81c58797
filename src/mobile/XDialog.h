#pragma once
// The service-test build's hidden trigger on the bridge object: drawing a closed circle with one
// finger (or the held left mouse button off the phone) opens the test panel, XDialogGUI, which
// shows the app version, the server's game version and the service id; a tap on it closes it.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Callback.h"
#include "engine/math/Math.h"
#include "engine/ui/ImmediateGui.h"

namespace engine {
class Texture2D;
}

namespace quom {

class XDialog : public engine::Component {
public:
  // [Run time] added at run time, so these are its only values
  std::vector<engine::Vector2> gestureDetector;  // the stroke's samples, screen pixels
  engine::Vector2              gestureSum;       // the stroke's net displacement
  float                        gestureLength = 0;
  int32_t                      gestureCount = 0;  // circles completed in a row
  int32_t                      numOfCircleToShow = 1;

  void Update() override;
  // Samples the pointer, then answers whether a circle that opens the panel was just completed.
  bool isGestureDone();
  void show();

  // The two halves of isGestureDone, for tests: what the devices gave this frame, then the
  // stroke's judgement on a screen of that size.
  void Sample();
  bool Evaluate(int screenWidth, int screenHeight);

private:
  void AddPoint(const engine::Vector2& point);
  void ClearStroke(bool resetCount);
};

class XDialogGUI : public engine::Component {
public:
  static constexpr int32_t charCountPerLine = 10;

  // [Run time]
  std::shared_ptr<engine::Texture2D> bg;  // 500 x 500, all white
  engine::ImmediateGui::Rect         dialogRect;  // screen pixels from the top-left
  engine::ImmediateGui::Rect         textRect;
  int32_t                            fontSize = 0;

  void Awake() override;
  void OnDestroy() override;

  // Lays the panel out for a screen of that size (Awake uses the current one).
  void Layout(int screenWidth, int screenHeight);
  std::string text() const;  // what the panel shows

  // The text in pieces of that many characters (not bytes), each followed by "\n"; a count
  // below 1 gives the text as one line.
  static std::string fixedText(const std::string& text, int32_t charCountPerLine);

private:
  void OnGUI();
  engine::CallbackKey m_panel;
  bool                m_panelAdded = false;
};

}  // namespace quom
