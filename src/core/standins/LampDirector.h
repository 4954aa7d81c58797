#pragma once
// Stand-in for the world's lamp switching until the world is built: its lamps are lit exactly at
// night, by the sky stand-in's day segment of the settings' world time. What it fakes: the world
// switches its lamps one by one over a while after a segment change; this switches them all at
// once, at its first frame and at each change of segment, and says so in the log.

#include <vector>

#include "core/standins/SkyDirector.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace quom {

class Lamp;

class LampDirector : public engine::Component {
public:
  // [Content]
  std::vector<engine::Ref<Lamp>> mapLamps;

  void Fields(engine::FieldVisitor& v) override;
  void Update() override;

  // Every lamp of the list on (night) or off; destroyed ones are skipped.
  void SetLamps(bool on);
  SkyDirector::DaySegment segment() const { return m_segment; }

private:
  SkyDirector::DaySegment m_segment = SkyDirector::DaySegment::NONE;
};

}  // namespace quom
