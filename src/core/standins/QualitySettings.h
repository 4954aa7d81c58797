#pragma once
// Stand-in for the engine's quality level and multisample count until the renderer owns them.

namespace quom {

class QualitySettings {
public:
  static constexpr int kLevels = 5;  // levels 0 to 4
  static int  level() { return s_level; }
  static void SetLevel(int level) { s_level = level < 0 ? 0 : (level >= kLevels ? kLevels - 1 : level); }
  static int  antiAliasing() { return s_antiAliasing; }
  static void SetAntiAliasing(int samples) { s_antiAliasing = samples; }
  static void Reset() { s_level = kLevels - 1; s_antiAliasing = 2; }

private:
  inline static int s_level        = kLevels - 1;
  inline static int s_antiAliasing = 2;
};

}  // namespace quom
