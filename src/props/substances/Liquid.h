#pragma once
// A cup whose drink is a mesh built every frame: a surface disc that tilts and sloshes as the
// cup moves, and, when the cup is tilted so far that the surface rises over the rim, streams of
// falling rings that pour over the rim, fall and splash where they land. It is a picture only:
// it trades nothing with containers. Its fill level is saved.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/items/Item.h"

namespace engine {
class Mesh;
class MeshFilter;
class MeshRenderer;
class ParticleSystem;
}  // namespace engine

namespace quom {

class Liquid : public Item {
public:
  static constexpr int   inCupMeshVertCount    = 17;   // 1 centre + 16 rim vertices
  static constexpr int   maxSpills             = 3;    // streams kept at once
  static constexpr int   maxRingsPerSpill      = 14;   // rings per stream
  static constexpr int   perSpillRingVertCount = 2;
  static constexpr float ringSpawnRate         = 16;   // rings per second while pouring
  static constexpr int   totalMeshVertexCount  = inCupMeshVertCount + maxSpills * (2 + maxRingsPerSpill * perSpillRingVertCount);
  static constexpr float kMinNormalY           = 0.01f;  // the surface never stands on edge
  static constexpr float kPourLogPause         = 1.0f;   // seconds without a stream before a pour is logged again

  struct Spill {
    std::array<engine::Vector3, maxRingsPerSpill> worldRingPos{};
    std::array<engine::Vector3, maxRingsPerSpill> worldRingVel{};  // per-frame displacement
    std::array<bool, maxRingsPerSpill>            worldRingFalling{};
    int32_t active      = 0;  // 0 free, else 1 + the rings still falling
    float   ringsActive = 0;  // rings spawned so far; its whole part numbers the next ring
  };

  // [Content]
  engine::Ref<engine::MeshFilter>     meshFilter;
  engine::Ref<engine::MeshRenderer>   meshRenderer;  // materials: surface, streams
  float                               fill            = 0.8f;  // 0..1 of maxLiquidHeight; saved
  float                               bottomRadius    = 0.01f; // metres
  float                               topRadius       = 0.03f; // metres
  float                               maxLiquidHeight = 0.1f;  // rim above the origin, metres
  engine::Ref<engine::ParticleSystem> splashSystem;

  // [Run time]
  std::shared_ptr<engine::Mesh>       mesh;
  std::array<Spill, maxSpills>        spills{};
  int32_t connectedSpillIndex    = -1;
  int32_t oldConnectedSpillIndex = -1;
  std::vector<engine::Vector3> meshVertices = std::vector<engine::Vector3>(totalMeshVertexCount);
  std::vector<engine::Vector2> meshUVs      = std::vector<engine::Vector2>(totalMeshVertexCount);
  std::vector<engine::Vector3> meshNormals  = std::vector<engine::Vector3>(totalMeshVertexCount, engine::Vector3::up());
  std::vector<int>             inCupMeshIndices;
  std::vector<int>             allSpillMeshIndices;
  float   cupRadiansStep = 2 * 3.14159265358979f / 16;
  int32_t cupExitOutIndexA = -1, cupExitOutIndexB = -1, cupExitInIndexA = -1, cupExitInIndexB = -1;
  engine::Vector3 cupAcceleration, lastCupVelocity, lastCupPos;
  engine::Vector3 liquidNormal = engine::Vector3::up();  // the cup's own space
  engine::Vector3 liquidVelocity;
  float   damping                   = 1;
  float   fillLostVel               = 0;
  bool    wasSpilling               = false;
  float   ignoreExternalForcesTimer = 0;

  void Fields(engine::FieldVisitor& v) override;
  const std::vector<QuomProperty>& savedProperties() const override;

  void OnItemAwake() override;
  void OnItemLateUpdate() override;

  // [Steps of a frame]
  void updateExternalForces(float dt);
  bool recalculateLiquidMesh();  // true while the surface rises over the rim somewhere
  engine::Vector3 calculateCupExitPlaneIntersect(int inIndex, int outIndex) const;
  void UpdatePouring(bool spilling, float dt);
  void UpdateRingsAndMesh(float dt);
  void UpdateFillLoss(float dt);

  // The rim vertices' share that is drawn for stream s this frame.
  int DrawnRings(int s) const;
  std::string SummaryState() const;

private:
  void BuildMesh();
  void PushMesh();
  void Splash(const engine::Vector3& position, const engine::Vector3& velocity);
  std::optional<double> m_lastPourEnd;  // game time the last stream left the rim
};

}  // namespace quom
