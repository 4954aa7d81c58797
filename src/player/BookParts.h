#pragma once
// Pieces of the book model and its content: the opening and closing motion of the covers, and
// the binding of a page button to the book's click handler it names.

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Transform;
}

namespace quom {

// The book's "open" and "close" states: the left half swings about the spine between lying on
// the right half (closed, 180 degrees) and lying open beside it (0 degrees).
class BookAnimation : public engine::Component {
public:
  // [Content]
  engine::Ref<engine::Transform> m_hinge;       // turns about its local y axis
  float                          m_duration = 0.6f;  // seconds of a swing, <= the book's 1 s wait

  // [Run time]
  std::string state = "close";
  float       angle = 180;  // degrees of the hinge

  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Update() override;

  // Switches to the state at once (the transition time is the fade into it, 0 here); unknown
  // state names are logged and change nothing.
  void CrossFade(const std::string& stateName, float transition);
  // Moves the swing on by dt seconds (the frame hook calls it; tests may too).
  void Advance(float dt);

private:
  void Apply();
};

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
