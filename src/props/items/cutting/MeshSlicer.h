#pragma once
// Splits a mesh by a plane into two closed meshes. Everything is in the mesh's own space.
// Triangles are sorted by side, triangles the plane crosses are split, and each side's cut
// edges are chained into outlines that are capped flat: an outline inside another is a hole,
// bridged into the one around it, and the result is ear-clipped, so concave and ring-shaped
// sections are covered exactly. Output vertices are never shared between triangles; submesh 0
// of each piece holds what came from the source's submesh 0 (the outer skin), submesh 1 the
// rest and the cut faces.
//
// The slicer holds no state between calls: every call works on the caller's scratch, or on one
// of its own, so two cuts with different scratches may run at once.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/Math.h"

namespace engine {
class Mesh;
}

namespace quom {

class MeshSlicer {
public:
  // Cut points are matched by the millimetre cell they fall in.
  struct CellKey {
    int64_t x = 0, y = 0, z = 0;
    bool operator==(const CellKey&) const = default;
  };
  static CellKey Key(const engine::Vector3& point);

  struct SliceResult {
    // [0] the negative side of the plane (points on the plane count as negative), [1] the
    // positive side; both set, or both none with the reason.
    std::array<std::shared_ptr<engine::Mesh>, 2> meshes;
    // Per piece, at most kMaxHullPoints of its points on its convex hull (see HullPoints).
    std::array<std::vector<engine::Vector3>, 2> hulls;
    std::string refusal;
    explicit operator bool() const { return meshes[0] && meshes[1]; }
  };

  // Working lists a caller keeps across cuts (a knife keeps one), so each cut reuses their
  // memory instead of taking it from the heap afresh. Between cuts it holds only capacity.
  class Scratch {
  public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&)            = delete;
    Scratch& operator=(const Scratch&) = delete;

  private:
    friend class MeshSlicer;
    struct Lists;
    std::unique_ptr<Lists> m_lists;
  };

  // planeNormal need not be unit; tangent gives the cut faces' texture "up". With textureBounds,
  // the cut faces map the bounds' x and y range onto 0..1, else the outlines' own range.
  // Refused: a mesh without triangles in submesh 0, without a normal and a texture coordinate
  // per vertex, with a position that is not finite (or beyond 1e6 m), a zero normal, fewer than
  // minContourCount cut edges on either side, or outlines that cannot be closed.
  static SliceResult Slice(const engine::Mesh& mesh, const std::optional<engine::Bounds>& textureBounds,
                           int minContourCount, const engine::Vector3& planePoint,
                           const engine::Vector3& planeNormal, const engine::Vector3& tangent,
                           Scratch* scratch = nullptr);

  // At most kMaxHullPoints of the points, all on their convex hull: the farthest point along
  // each of as many directions spread evenly over the sphere, without repeats.
  static constexpr int kMaxHullPoints = 64;
  static std::vector<engine::Vector3> HullPoints(const std::vector<engine::Vector3>& points);
  // Enclosed volume (cubic metres) of a closed mesh whose faces look outward, and the centroid
  // of that volume; every submesh.
  struct Solid {
    double          volume = 0;
    engine::Vector3 centroid;
  };
  static Solid  SolidOf(const engine::Mesh& mesh);
  static double Volume(const engine::Mesh& mesh) { return SolidOf(mesh).volume; }
};

}  // namespace quom
