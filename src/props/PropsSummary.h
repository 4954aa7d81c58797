#pragma once
// The end of a headless run: one line per persistable prop of the scene, in scene order,
//   [Props] summary <session name>: <state>
// so a scripted run can be checked by what the props hold at its end.

#include <string>
#include <vector>

namespace quom {

class PropsSummary {
public:
  // The lines for the current world's props (also what the run logs).
  static std::vector<std::string> Lines();
  static void Log();
};

}  // namespace quom
