#pragma once
// The little display that floats over an item (a bowl, a pot, a pastry, the mortar): one line
// of text and an optional fill meter, turned toward the main camera. The item base shows and
// turns it; each item kind fills it in from Item::OnUpdateStatusBar.
//
// Its parts are content (content/templates/StatusBar.json is the usual one): a world-space
// canvas whose root carries the info text, with the meter under it so both turn together.
// The meter is either a filled canvas image or a mesh renderer whose material reads "_Fill"
// and "_FillColor"; a bar may have both.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/math/Math.h"

namespace engine {
class Image;
class Renderer;
class Text;
}  // namespace engine

namespace quom {

class StatusBar : public engine::Component {
public:
  // [Content]
  engine::Ref<engine::Text>       infoText;        // the line; FaceCamera turns its object
  engine::Ref<engine::GameObject> meterContainer;  // holds text and meter, shown or hidden as a whole
  engine::Ref<engine::Renderer>   meterMR;         // optional mesh meter; its own material gets the fill
  engine::Ref<engine::Image>      m_meterImage;    // optional canvas meter: a FILLED image
  engine::Ref<engine::GameObject> m_meterObject;   // hidden without a meter value; none: the image's object

  // Fill colours: filling, and exactly full.
  static constexpr engine::Color kFillingColor = engine::Color::red();
  static constexpr engine::Color kFullColor    = engine::Color::green();

  void Fields(engine::FieldVisitor& v) override;

  // An empty info with a meter of exactly 0 hides the whole bar. Otherwise the line shows the
  // info (an empty line when there is none) and the container is shown; a meter of exactly 0
  // hides the meter, any other value shows it filled to the value (clamped to 0..1, NaN reads
  // as 0) in red, or in green when it is full.
  void SetInfoText(std::string_view info, float meterPercent);
  // Turns the text so its forward points from the main camera to the text, with the camera's
  // up as up. Nothing without a main camera or a text.
  void FaceCamera();
  // Whether the container is shown (false without one).
  bool shown() const;

  // Material property ids of the mesh meter.
  static int FillID();
  static int FillColorID();

private:
  engine::GameObject* meterObject() const;
  bool                m_missingLogged = false;  // content without a text or container is named once
};

// Shows a fixed count, word and meter on a status bar, for a bar that no item kind fills in
// (a display prop, the default scene). Keeps the bar over m_target, when set, and facing the
// main camera every frame.
class StatusBarDisplay : public engine::Component {
public:
  // [Content]
  engine::Ref<StatusBar>         m_statusBar;  // none: the bar on this object
  int32_t                        m_count = -1; // < 0: no count, only the word
  std::string                    m_word;
  float                          m_fill  = 0;  // 0..1; 0 shows no meter
  engine::Ref<engine::Transform> m_target;     // the bar hovers over it; none: the bar stays put
  engine::Vector3                m_offset{0, 0.25f, 0};  // metres, world space, from the target

  void Fields(engine::FieldVisitor& v) override;
  void Start() override;
  void LateUpdate() override;

  // The line it shows: "<count> <word>", or the word alone without a count.
  std::string Line() const;
  // Writes count, word and fill to the bar again (after code changed them).
  void Refresh();

private:
  StatusBar* bar() const;
  void       Follow();
};

}  // namespace quom
