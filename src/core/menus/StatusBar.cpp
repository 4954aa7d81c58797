/*
 * Draws a line of text with an optional fill meter and keeps it readable from the main camera.
 * SetInfoText decides what is visible: the whole container, the line alone, or line and meter,
 * with the same fill and colour given to the mesh and the canvas image. StatusBarDisplay drives
 * such a bar from fixed content values: Start writes the values once, and LateUpdate then moves
 * and turns the bar without rewriting them. Code that changes those values later has to call
 * Refresh.
 */
#include "core/menus/StatusBar.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Graphic.h"

namespace quom {

using engine::Color;
using engine::GameObject;
using engine::Vector3;

REGISTER_COMPONENT(StatusBar);
REGISTER_COMPONENT(StatusBarDisplay);

// [SECTION] StatusBar

void StatusBar::Fields(engine::FieldVisitor& v) {
  Component::Fields(v);
  v.Visit("infoText", infoText);
  v.Visit("meterContainer", meterContainer);
  v.Visit("meterMR", meterMR);
  v.Visit("m_meterImage", m_meterImage);
  v.Visit("m_meterObject", m_meterObject);
}

// Looked up on the first call and kept in a local static, so later updates skip the name lookup.
int StatusBar::FillID() {
  static const int id = engine::Shader::PropertyToID("_Fill");
  return id;
}

int StatusBar::FillColorID() {
  static const int id = engine::Shader::PropertyToID("_FillColor");
  return id;
}

// An explicit meter object wins, which lets content hide a frame or background along with the
// image; otherwise the image's own object is switched.
GameObject* StatusBar::meterObject() const {
  if (GameObject* go = m_meterObject.Get()) return go;
  engine::Image* image = m_meterImage.Get();
  return image ? image->gameObject() : nullptr;
}

bool StatusBar::shown() const {
  GameObject* container = meterContainer.Get();
  return container && container->activeSelf();
}

void StatusBar::SetInfoText(std::string_view info, float meterPercent) {
  engine::Text* text      = infoText.Get();
  GameObject*   container = meterContainer.Get();
  // Logged once per bar, since this may be called often; with both parts missing the message names
  // infoText. The parts that do exist are still updated.
  if ((!text || !container) && !m_missingLogged) {
    m_missingLogged = true;
    engine::LogError("[StatusBar] " + name() + (text ? " has no meterContainer" : " has no infoText"));
  }
  // NaN compares unequal to everything; treat it as no meter rather than a red empty one.
  const bool noMeter = meterPercent == 0 || std::isnan(meterPercent);
  if (info.empty() && noMeter) {
    if (container) container->SetActive(false);
    return;
  }
  if (text) text->SetText(std::string(info));
  if (container) container->SetActive(true);

  engine::Renderer* mesh  = meterMR.Get();
  engine::Image*    image = m_meterImage.Get();
  GameObject*       meter = meterObject();
  if (noMeter) {
    // The mesh meter is hidden through its renderer, the canvas meter through its object; a bar
    // with both needs the two switches.
    if (mesh) mesh->SetEnabled(false);
    if (meter) meter->SetActive(false);
    return;
  }
  const float fill  = engine::Mathf::Clamp01(meterPercent);
  // Compared after clamping, so 1.3 becomes 1 and shows green, while 0.99 stays red. A negative
  // value such as -0.2 is not "no meter": it shows an empty red one.
  const Color color = fill == 1.0f ? kFullColor : kFillingColor;
  if (mesh) {
    mesh->SetEnabled(true);
    if (auto material = mesh->material()) {
      material->SetFloat(FillID(), fill);
      material->SetColor(FillColorID(), color);
    }
  }
  if (image) {
    image->SetFillAmount(fill);
    image->SetColor(color);
  }
  if (meter) meter->SetActive(true);
}

void StatusBar::FaceCamera() {
  engine::Text*   text = infoText.Get();
  engine::Camera* cam  = engine::Camera::main();
  if (!text || !cam) return;
  engine::Transform* t    = text->transform();
  engine::Transform* view = cam->transform();
  // Points from the camera to the text. The limit below is on the squared length, so 1e-12 stands
  // for a distance of 1e-6.
  const Vector3 away = t->position() - view->position();
  // At the camera there is no direction to face; keep the last one.
  if (away.sqrMagnitude() < 1e-12f) return;
  t->SetRotation(engine::Quaternion::LookRotation(away, view->up()));
}

// [SECTION] StatusBarDisplay

void StatusBarDisplay::Fields(engine::FieldVisitor& v) {
  Component::Fields(v);
  v.Visit("m_statusBar", m_statusBar);
  v.Visit("m_count", m_count);
  v.Visit("m_word", m_word);
  v.Visit("m_fill", m_fill);
  v.Visit("m_target", m_target);
  v.Visit("m_offset", m_offset);
}

// A bar set in content takes precedence over one on this object; the choice is made again on each
// call, so a destroyed m_statusBar falls back too.
StatusBar* StatusBarDisplay::bar() const {
  if (StatusBar* b = m_statusBar.Get()) return b;
  return GetComponent<StatusBar>();
}

std::string StatusBarDisplay::Line() const {
  // Zero is a real count: 0 with "eggs" gives "0 eggs", and -1 gives "eggs". With no count, no
  // word and a fill of 0, Refresh hides the bar.
  if (m_count < 0) return m_word;
  if (m_word.empty()) return std::to_string(m_count);
  return std::to_string(m_count) + " " + m_word;
}

void StatusBarDisplay::Refresh() {
  if (StatusBar* b = bar()) b->SetInfoText(Line(), m_fill);
}

void StatusBarDisplay::Follow() {
  StatusBar*         b      = bar();
  engine::Transform* target = m_target.Get();
  if (!b || !target) return;
  // Moves the bar's own object, whereas FaceCamera turns the text's object.
  b->transform()->SetPosition(target->position() + m_offset);
}

void StatusBarDisplay::Start() {
  StatusBar* b = bar();
  if (!b) {
    engine::LogError("[StatusBarDisplay] " + name() + " has no status bar");
    return;
  }
  Refresh();
  Follow();
  b->FaceCamera();
}

void StatusBarDisplay::LateUpdate() {
  StatusBar* b = bar();
  if (!b) return;
  // Position first: FaceCamera derives its direction from where the text is now, so the reverse
  // order would aim from last frame's place.
  Follow();
  b->FaceCamera();
}

}  // namespace quom
