#pragma once
// The loading panel: shown (its object active) while the save file loads. It spins and pulses
// its logo, animates the dots of its title and follows the player.

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"

namespace engine {
class Text;
}

namespace quom {

class FileLoadStatus : public engine::Component {
public:
  // [Content]
  engine::Ref<engine::Transform> imageLogo;
  engine::Ref<engine::Text>      title;
  engine::Ref<engine::Text>      m_description;  // the load and the town write progress here

  float dots = 0;

  engine::Text* description() const { return m_description.Get(); }
  // Writes the progress line (nothing without a description text).
  void SetDescription(std::string text);
  const std::string& lastDescription() const { return m_lastDescription; }

  void Show(bool show);

  void Fields(engine::FieldVisitor& v) override;
  void LateUpdate() override;

private:
  std::string m_lastDescription;
};

}  // namespace quom
