#pragma once
// Lights, the scene's render settings (ambient, fog, sky, sun) and the quality settings.

#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Math.h"

namespace engine {

#define ENGINE_LIGHT_TYPE_LIST(X) X(DIRECTIONAL, 1) X(POINT, 2)
ENGINE_ENUM(LightType, int32_t, ENGINE_LIGHT_TYPE_LIST)

class Light : public Component {
public:
  LightType m_type      = LightType::DIRECTIONAL;  // a directional light shines along its forward
  Color     m_color     = Color::white();
  float     m_intensity = 1;   // >= 0
  float     m_range     = 10;  // point lights, metres

  void Fields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;
  void OnEngineDetach() override;

  static std::vector<Light*> allLights();  // enabled lights
};

// Scene-wide values the shaders read. Reset() puts the defaults back.
struct RenderSettings {
  static inline Color      ambientLight = Color(0.35f, 0.37f, 0.42f, 1);
  static inline bool       fog          = false;
  static inline Color      fogColor     = Color(0.5f, 0.5f, 0.5f, 1);
  static inline float      fogDensity   = 0.01f;  // exponential squared, per metre
  static inline Color      skyColor     = Color(0.47f, 0.65f, 0.86f, 1);  // cameras clearing to SKYBOX
  static inline Ref<Light> sun;  // none: the brightest enabled directional light

  static Light* ActiveSun();
  static void   Reset();
};

// Quality level 0..4 and multisample count 0, 2, 4 or 8. The window asks for the sample count
// when it opens; the level is read by whatever scales with it.
struct QualitySettings {
  static constexpr int kLevels = 5;
  static int  qualityLevel();
  static void SetQualityLevel(int level);  // clamped (logged) into 0..4
  static int  antiAliasing();
  static void SetAntiAliasing(int samples);  // other counts are logged and rounded down to one of these
  static void Reset();                       // level 2, no multisampling
};

// Puts a scene's render settings in place when it loads.
class RenderEnvironment : public Component {
public:
  Color      m_ambientLight = RenderSettings::ambientLight;
  Color      m_skyColor     = RenderSettings::skyColor;
  bool       m_fog          = false;
  Color      m_fogColor     = RenderSettings::fogColor;
  float      m_fogDensity   = 0.01f;
  Ref<Light> m_sun;

  void Fields(FieldVisitor& v) override;
  void Awake() override { Apply(); }
  void Apply() const;
};

}  // namespace engine
