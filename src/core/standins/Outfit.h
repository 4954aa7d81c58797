#pragma once
// Stand-in for the companion's outfit until the wardrobe lands: a list of clothing names and
// its save text (the count, then the names, separated by "*").

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Routine.h"

namespace quom {

class Outfit {
public:
  std::vector<std::string> clothing;

  std::string Serialize() const;
  // Routine (run it on the director): rebuilds an outfit from its save text and calls onFinish
  // once, one frame later (the clothing cards load meanwhile). The empty text calls back with
  // none at once; a text that does not parse is logged and calls back with none.
  static engine::Routine Deserialize(std::string text, std::function<void(std::shared_ptr<Outfit>)> onFinish);
  // Parses a save text now; none when it does not parse.
  static std::shared_ptr<Outfit> Parse(const std::string& text);
};

}  // namespace quom
