#pragma once
// The phone build's start-up scene before the game: rendering quality 2, a first-start copy of
// what the package ships (the card pictures among them) into the data folder, then the game
// scene. A spinner turns meanwhile.

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

namespace engine {
class Transform;
}

namespace quom {

class Preloader : public engine::Component {
public:
  static constexpr const char* kGameScene = "canyon";

  // [Content] files relative to both folders, copied in this order
  std::vector<std::string> paths;

  // [Class-wide state] the package's asset folder (empty: the content folder) and the data
  // folder (empty: the working folder); tests point them at their own.
  inline static std::string assetFolder;
  inline static std::string dataFolder;
  static void ResetClassState() {
    assetFolder.clear();
    dataFolder.clear();
  }

  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;

  // Whether an entry names a file inside the folders: relative, not empty, no ".." step.
  static bool PlainEntry(const std::string& entry);

private:
  engine::Routine Preload();
};

class PreloadLoading : public engine::Component {
public:
  engine::Ref<engine::Transform> rectTransform;  // the spinner's own, taken at creation

  void Awake() override;
  void FixedUpdate() override;  // 45 degrees more every eighth of a second
};

}  // namespace quom
