#pragma once
// Input scripts replay device input at set game times, for headless runs and tests. The file is
// a JSON array of records:
//   {"t": 1.5, "path": "<Keyboard>/w", "value": 1}
//   {"t": 2.0, "path": "<Mouse>/position", "value": [640, 360]}
//   {"t": 2.0, "path": "<Mouse>/position", "at": "Menu Kiosk/Kiosk Panel/Close"}   (a UI element's screen centre)
//   {"t": 3.0, "path": "<XRController>{RightHand}/triggerButton", "value": 1}
//   {"t": 4.0, "text": "walkspeed 3"}   (typed text, as the window's text input delivers it)
// A record applies in the first frame whose input phase reaches its time; a value stays until
// the script sets it again. A bad record logs its index and is skipped.

#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Math.h"

namespace engine {

class InputScript {
public:
  struct Record {
    float       t = 0;
    std::string path;
    Vector4     value;
    std::string at;    // object path whose screen centre is the value (mouse and touch positions)
    std::string text;  // a text record: typed in its frame; path and value unused
  };

  // False (with outError) when the text is not a JSON array; bad records are logged and left out.
  bool Parse(std::string_view text, std::string& outError);
  bool Load(const std::string& file, std::string& outError);

  // Applies every record due by game time `now` that has not been applied.
  void Apply(double now);
  const std::vector<Record>& records() const { return m_records; }
  size_t applied() const { return m_next; }

  // Runs the script in the current world's input phase (before XR devices and actions).
  static void Install(InputScript script);
  static void Uninstall();

private:
  std::vector<Record> m_records;
  size_t              m_next = 0;
};

}  // namespace engine
