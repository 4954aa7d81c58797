#pragma once
// Stand-in for the behaviours' requests until they exist: a scripted list of animation
// requests sent through each companion's request gate, each at its time after she began to be
// ticked. The records' own transitions do the rest (back to idle, the posture changes).

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace quom {

class CompanionDemo : public engine::Component {
public:
  struct Request {
    std::string animation;  // a member name of the animation list
    float       at = 0;     // seconds after she was first ticked
    void Fields(engine::FieldVisitor& v);
  };

  // [Content]
  std::vector<Request> m_requests;

  void Fields(engine::FieldVisitor& v) override;
  void FixedUpdate() override;

private:
  struct Progress {
    double start = 0;  // game time
    size_t next  = 0;
  };
  std::unordered_map<uint64_t, Progress> m_progress;  // by companion instance id
  bool m_logged = false;
};

}  // namespace quom
