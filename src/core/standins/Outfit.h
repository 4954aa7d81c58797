#pragma once
// Stand-in for the companion's outfit until the wardrobe lands: its clothing pieces in order
// (found by name in the director's wardrobe), texture overrides per piece and the nail
// colours. Its save text is the count, then the piece names, separated by "*"; the overrides
// and nail colours are not saved.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/standins/ClothingPreset.h"
#include "engine/core/Routine.h"
#include "engine/math/Math.h"

namespace engine {
class Texture2D;
}

namespace quom {

class Outfit {
public:
  struct ClothingOverride {
    std::shared_ptr<engine::Texture2D> texture;
  };

  std::vector<std::string>                clothing;  // names, as saved
  std::vector<ClothingPreset>             pieces;    // the names the wardrobe knows, in order
  std::map<std::string, ClothingOverride> clothingOverrides;  // by piece name
  engine::Color fingerNailColor{1, 0.76f, 0.74f, 1};
  engine::Color toeNailColor{1, 0.62f, 0.58f, 1};

  int GetClothingPieceCount() const { return int(pieces.size()); }
  // none outside 0..count-1.
  const ClothingPreset* GetClothingPiece(int index) const;

  // The wardrobe's base pieces, then the pieces of those names (a name the wardrobe lacks is
  // logged and left out).
  static std::shared_ptr<Outfit> Create(const std::vector<std::string>& pieceNames);

  std::string Serialize() const;
  // Routine (run it on the director): rebuilds an outfit from its save text and calls onFinish
  // once, one frame later (the clothing cards load meanwhile). The empty text calls back with
  // none at once; a text that does not parse is logged and calls back with none.
  static engine::Routine Deserialize(std::string text, std::function<void(std::shared_ptr<Outfit>)> onFinish);
  // Parses a save text now; none when it does not parse. The pieces come from the wardrobe.
  static std::shared_ptr<Outfit> Parse(const std::string& text);

private:
  void ResolvePieces();
};

}  // namespace quom
