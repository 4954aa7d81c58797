#pragma once
// A simple CPU particle system: camera-facing quads, each particle with its own start values
// drawn from ranges, moving under gravity until its lifetime runs out.

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/Fields.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

namespace engine {

// A value drawn uniformly from [min, max] for each particle.
struct FloatRange {
  float min = 1;
  float max = 1;
  float Sample() const;
  void  Fields(FieldVisitor& v) {
    v.Visit("min", min);
    v.Visit("max", max);
  }
};

class ParticleSystem : public Renderer {
public:
  FloatRange m_startSize{1, 1};       // metres
  FloatRange m_startSpeed{5, 5};      // metres per second, along the emission cone
  FloatRange m_startLifetime{5, 5};   // seconds
  Color      m_startColor = Color::white();
  float      m_gravityModifier = 0;   // times 9.81 m/s^2 downwards
  float      m_coneAngle       = 25;  // degrees around the object's up
  float      m_emissionRate    = 0;   // particles per second while playing
  int        m_maxParticles    = 1000;
  bool       m_playOnAwake     = false;
  // Start sizes and speeds grow with the object's largest world scale (a stream made wider).
  bool       m_scaleWithTransform = false;

  void Fields(FieldVisitor& v) override;
  void Awake() override;
  void Update() override;

  struct Particle {
    Vector3 position;     // world
    Vector3 velocity;
    Color   color;
    float   startSize = 1;
    float   size      = 1;
    float   lifetime  = 1;  // seconds in all
    float   age       = 0;
    float   rotation  = 0;  // degrees about the view axis
  };

  // Values one emission gives its particles instead of the system's own; unset ones are drawn
  // as usual (position: the object's; velocity: along the cone).
  struct EmitParams {
    std::optional<Vector3> position;  // world
    std::optional<Vector3> velocity;  // world, m/s
    std::optional<float>   startSize;
    std::optional<float>   rotation;  // degrees
  };

  // Emits count particles at once from the object's position (up to m_maxParticles alive).
  void Emit(int count);
  void Emit(const EmitParams& params, int count);
  void Play() { m_playing = true; }
  void Stop() { m_playing = false; }
  void Clear() { m_particles.clear(); }
  bool isPlaying() const { return m_playing; }
  int  particleCount() const { return int(m_particles.size()); }
  const std::vector<Particle>& particles() const { return m_particles; }
  // Advances every particle by dt seconds (Update calls it with the frame time).
  void Simulate(float dt);

  const Mesh* drawMesh() const override;
  Matrix4x4   drawMatrix() const override { return Matrix4x4::identity(); }
  void        PrepareDraw(const Camera& camera) override;

private:
  std::vector<Particle> m_particles;
  std::shared_ptr<Mesh> m_mesh = std::make_shared<Mesh>();
  bool                  m_playing = false;
  float                 m_emitDebt = 0;
};

// Lines and crosses for development, drawn by every camera that renders to the screen.
class Debug {
public:
  // duration 0: one frame.
  static void DrawLine(const Vector3& from, const Vector3& to, const Color& color = Color::white(), float duration = 0);
  static void DrawRay(const Vector3& from, const Vector3& direction, const Color& color = Color::white(), float duration = 0);
  static void DrawCross(const Vector3& at, float size, const Color& color = Color::white(), float duration = 0);
  struct Line {
    Vector3 from, to;
    Color   color;
    double  expires;  // game time
  };
  static const std::vector<Line>& lines();
  static void ClearLines();
  static void Expire(double now);  // render system: drops lines whose time is up

  // Lines kept under a key until the key gets others or is cleared (their expiry is unused):
  // drawn every frame, so also by a render after the last frame (a screenshot).
  static void SetKeptLines(std::string_view key, std::vector<Line> lines);
  static void ClearKeptLines(std::string_view key);
  static void ClearAllKeptLines();
  // Every kept line, key by key (the render system draws them).
  static const std::vector<Line>& keptLines();
};

}  // namespace engine
