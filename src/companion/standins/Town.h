#pragma once
// Stand-in for the town of the world subsystem until it lands: a town without services. No
// companion is ever employed; a saved service index is checked against the empty list and
// ignored.

#include <cstdint>

namespace quom {

class Companion;

class Service {
public:
  int32_t m_targetBehavior = 0;  // the behaviour she does at her post
  // Employs her at the first free post; the town has no posts yet.
  bool Employ(Companion&) { return false; }
  // The index of the service employing her in the town's list, -1 when none.
  static int32_t GetServiceIndex(const Companion&) { return -1; }
};

class Town {
public:
  static int32_t  ServiceCount() { return 0; }
  static Service* GetService(int32_t) { return nullptr; }
};

}  // namespace quom
