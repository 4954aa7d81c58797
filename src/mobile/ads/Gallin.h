#pragma once
// The GALLIN channel's adapter: class-wide state only; creating one does nothing.

namespace quom {

class Gallin {
public:
  inline static bool requireThreeMinutes = false;  // from the host at start-up

  static void ResetClassState() { requireThreeMinutes = false; }
};

}  // namespace quom
