#pragma once
// The water reed: a plain carried item that grows by the pond. Its one operation is the smack
// sound, played where the reed is when a smack with it lands.

#include <memory>
#include <string>

#include "core/items/Item.h"

namespace quom {

class SoundSet;

class Cattail : public Item {
public:
  // [Content]
  std::string smackFX;  // sound set name

  void Fields(engine::FieldVisitor& v) override;
  void OnItemAwake() override;
  // A random clip of smackFX, once, at the reed's position.
  void PlaySmackSound();

private:
  std::shared_ptr<const SoundSet> m_smack;
};

}  // namespace quom
