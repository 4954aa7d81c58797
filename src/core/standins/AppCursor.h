#pragma once
// Stand-in for the platform's cursor service: lock and visibility as last asked.

namespace quom {

class AppCursor {
public:
  static void Set(bool locked, bool visible) { s_locked = locked; s_visible = visible; }
  static bool locked() { return s_locked; }
  static bool visible() { return s_visible; }
  static void Reset() { s_locked = false; s_visible = true; }

private:
  inline static bool s_locked  = false;
  inline static bool s_visible = true;
};

}  // namespace quom
