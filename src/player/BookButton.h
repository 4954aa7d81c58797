#pragma once
// The binding of a page button to the book's click handler it names.

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace quom {

// A page button names the book handler its click runs and the handler's argument.
class BookButton : public engine::Component {
public:
  // [Content]
  std::string m_handler;   // e.g. "clickShiftMusicVolume"
  float       m_argument = 0;
  std::string m_target;    // a scene object's name: the waypoint of "clickWaypoint", the panel of "closePanel"

  void Fields(engine::FieldVisitor& v) override;
};

}  // namespace quom
