// Mesh slicing.
//
// [SECTION] Keys and checks
// [SECTION] Pieces and triangle splitting
// [SECTION] Outlines                      (linking cut edges, closing gaps, tracing)
// [SECTION] Caps                          (holes, bridges, ear clipping)
// [SECTION] Slice
// [SECTION] Hulls and volume

#include "props/items/cutting/MeshSlicer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

#include "engine/render/Mesh.h"

namespace quom {

using engine::Bounds;
using engine::Mesh;
using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;

// [SECTION] Keys and checks

MeshSlicer::CellKey MeshSlicer::Key(const Vector3& p) {
  // Millimetre cells, halves to even (the product taken in float, as the points are).
  return {int64_t(std::nearbyint(p.x * 1000.0f)), int64_t(std::nearbyint(p.y * 1000.0f)),
          int64_t(std::nearbyint(p.z * 1000.0f))};
}

namespace {

struct KeyHash {
  size_t operator()(const MeshSlicer::CellKey& k) const {
    uint64_t h = uint64_t(k.x) * 0x9E3779B97F4A7C15ull;
    h ^= uint64_t(k.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    h ^= uint64_t(k.z) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
    return size_t(h);
  }
};

constexpr float kMaxCoordinate = 1e6f;  // metres; keys stay far inside 64 bits

bool Usable(const Vector3& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::fabs(p.x) <= kMaxCoordinate &&
         std::fabs(p.y) <= kMaxCoordinate && std::fabs(p.z) <= kMaxCoordinate;
}

// [SECTION] Pieces and triangle splitting

struct Corner {
  Vector3 position, normal;
  Vector2 uv;
};

Corner LerpCorner(const Corner& from, const Corner& to, float t, const Vector3& position) {
  return {position, Vector3::LerpUnclamped(from.normal, to.normal, t), Vector2::LerpUnclamped(from.uv, to.uv, t)};
}

// One side's output while it is built. Cleared for each cut, its lists keep their memory.
struct Piece {
  struct Node {
    int     next = -1, prev = -1;
    Vector3 start, end;  // the cut edge
    MeshSlicer::CellKey endKey;
    bool    searched = false;
    bool    live     = true;  // false once another edge took its start cell
  };
  // Open addressing from a start cell to its node; a slot without a node is free.
  struct Slot {
    MeshSlicer::CellKey key;
    int                 node = -1;
  };
  std::vector<Vector3> verts, normals;
  std::vector<Vector2> uvs;
  std::vector<int>     groups[2];
  std::vector<Node>    nodes;  // in the order they were made
  std::vector<Slot>    byStart;
  size_t               mask      = 0;
  int                  liveNodes = 0;

  // Empties the piece with room for the corners counted beforehand and a cap of about as many
  // points as there are cut edges, so the lists grow at most once.
  void Reset(size_t corners, size_t cutEdges) {
    verts.clear();
    normals.clear();
    uvs.clear();
    groups[0].clear();
    groups[1].clear();
    nodes.clear();
    liveNodes = 0;
    const size_t n = corners + cutEdges + 16;
    verts.reserve(n);
    normals.reserve(n);
    uvs.reserve(n);
    groups[0].reserve(corners + cutEdges);
    nodes.reserve(cutEdges);
    size_t slots = 16;
    while (slots < cutEdges * 2) slots <<= 1;
    byStart.assign(slots, Slot{});
    mask = slots - 1;
  }
  // The slot of key: its own, or the free one where it would go.
  Slot& SlotOf(const MeshSlicer::CellKey& key) {
    for (size_t i = KeyHash{}(key) & mask;; i = (i + 1) & mask)
      if (byStart[i].node < 0 || byStart[i].key == key) return byStart[i];
  }
  int Find(const MeshSlicer::CellKey& key) { return SlotOf(key).node; }
  void Add(const Corner& c) {
    verts.push_back(c.position);
    normals.push_back(c.normal);
    uvs.push_back(c.uv);
  }
  void Triangle(int group, const Corner& a, const Corner& b, const Corner& c) {
    const int n = int(verts.size());
    Add(a);
    Add(b);
    Add(c);
    Indices(group, {n, n + 1, n + 2});
  }
  // The lists were sized beforehand: a plain append, not a general insert.
  template <size_t N>
  void Indices(int group, const int (&index)[N]) {
    std::vector<int>& g = groups[group];
    for (int i : index) g.push_back(i);
  }
  void Contour(const MeshSlicer::CellKey& startKey, const Vector3& start, const MeshSlicer::CellKey& endKey,
               const Vector3& end) {
    // Never full: it has twice as many slots as there are cut edges.
    Slot& slot = SlotOf(startKey);
    if (slot.node >= 0) {
      nodes[size_t(slot.node)].live = false;
    } else {
      slot.key = startKey;
      ++liveNodes;
    }
    slot.node = int(nodes.size());
    Node node;
    node.start  = start;
    node.end    = end;
    node.endKey = endKey;
    nodes.push_back(node);
  }
};

struct Plane {
  Vector3 normal;
  float   distance = 0;
  float   SignedDistance(const Vector3& p) const { return Vector3::Dot(normal, p) + distance; }
  bool    Positive(const Vector3& p) const { return SignedDistance(p) > 0; }
  // Where the line from a toward b meets the plane, as the fraction of the way to b.
  float   Crossing(const Vector3& a, const Vector3& b) const {
    return -SignedDistance(a) / Vector3::Dot(normal, b - a);
  }
};

// Where the edge (u, v) crosses the plane, with the normal and texture coordinate there. The
// crossing is always measured from the edge's negative end, so the two triangles sharing an
// edge find exactly the same point.
Corner Cut(const Plane& plane, const Corner& u, const Corner& v) {
  const bool    fromU = !plane.Positive(u.position);
  const Corner& from  = fromU ? u : v;
  const Corner& to    = fromU ? v : u;
  const float   t     = plane.Crossing(from.position, to.position);
  return LerpCorner(from, to, t, Vector3::LerpUnclamped(from.position, to.position, t));
}

// (a, b, c) in winding order with b alone on its side.
void SplitTriangle(const Plane& plane, const Corner& a, const Corner& b, const Corner& c, int group, Piece& near,
                   Piece& far) {
  const Corner  ab    = Cut(plane, a, b);
  const Corner  cb    = Cut(plane, c, b);
  const Vector3 cutAB = ab.position;
  const Vector3 cutCB = cb.position;
  const MeshSlicer::CellKey keyAB = MeshSlicer::Key(cutAB);
  const MeshSlicer::CellKey keyCB = MeshSlicer::Key(cutCB);
  if (keyAB == keyCB) {
    // b lies within a millimetre of the plane: the triangle goes whole to the far side with b
    // moved onto the cut, and leaves no cut edge.
    far.Triangle(group, a, Corner{cutCB, b.normal, b.uv}, c);
    return;
  }
  far.Contour(keyAB, cutAB, keyCB, cutCB);
  near.Contour(keyCB, cutCB, keyAB, cutAB);
  const int n = int(far.verts.size());
  far.Add(ab);
  far.Add(cb);
  far.Add(c);
  far.Add(a);
  far.Indices(group, {n, n + 1, n + 2, n + 2, n + 3, n});
  near.Triangle(group, cb, ab, b);
}

// [SECTION] Outlines

// Chains each piece's cut edges into closed outlines; false when an open end finds no head.
bool LinkOutlines(Piece& piece) {
  std::vector<Piece::Node>& nodes = piece.nodes;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (!nodes[i].live) continue;
    const int to = piece.Find(nodes[i].endKey);
    if (to < 0 || size_t(to) == i) continue;
    nodes[i].next          = to;
    nodes[size_t(to)].prev = int(i);
  }
  // Gaps (cells merged by the millimetre rule, or a mesh that is not closed): each open end
  // takes the head whose start is nearest to where the end stops.
  std::vector<int> heads;
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].live && nodes[i].prev < 0) heads.push_back(int(i));
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (!nodes[i].live || nodes[i].next >= 0) continue;
    if (heads.empty()) return false;
    size_t best     = heads.size();
    float  bestDist = std::numeric_limits<float>::infinity();
    for (size_t h = 0; h < heads.size(); ++h) {
      if (size_t(heads[h]) == i && heads.size() > 1) continue;
      const float d = (nodes[size_t(heads[h])].start - nodes[i].end).sqrMagnitude();
      if (d < bestDist) {
        bestDist = d;
        best     = h;
      }
    }
    if (best == heads.size()) best = 0;
    const int head = heads[best];
    nodes[i].next                  = head;
    nodes[size_t(head)].prev       = int(i);
    heads.erase(heads.begin() + std::ptrdiff_t(best));
  }
  return true;
}

// Outline points in walking order, with repeated and collinear points left out.
std::vector<std::vector<Vector3>> TraceOutlines(Piece& piece) {
  std::vector<std::vector<Vector3>> outlines;
  std::vector<Piece::Node>&         nodes = piece.nodes;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (!nodes[i].live || nodes[i].searched) continue;
    std::vector<Vector3> raw;
    for (int cur = int(i); cur >= 0 && !nodes[size_t(cur)].searched; cur = nodes[size_t(cur)].next) {
      nodes[size_t(cur)].searched = true;
      raw.push_back(nodes[size_t(cur)].start);
    }
    // Drop points that add nothing: the same point again, or a point on the line through its
    // neighbours (relative to the edges' lengths, so small fruit keep their outline).
    bool changed = true;
    while (changed && raw.size() >= 3) {
      changed = false;
      std::vector<Vector3> kept;
      kept.reserve(raw.size());
      const size_t n = raw.size();
      for (size_t k = 0; k < n; ++k) {
        const Vector3& prev = kept.empty() ? raw[(k + n - 1) % n] : kept.back();
        const Vector3& p    = raw[k];
        const Vector3& next = raw[(k + 1) % n];
        const Vector3  e1 = p - prev, e2 = next - p;
        const float    l1 = e1.sqrMagnitude(), l2 = e2.sqrMagnitude();
        if (l1 < 1e-14f || Vector3::Cross(e1, e2).sqrMagnitude() <= 1e-10f * l1 * l2) {
          changed = true;
          continue;
        }
        kept.push_back(p);
      }
      raw.swap(kept);
    }
    if (raw.size() >= 3) outlines.push_back(std::move(raw));
  }
  return outlines;
}

// [SECTION] Caps

struct P2 {
  double x = 0, y = 0;
};

double Cross2(const P2& o, const P2& a, const P2& b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

double SignedArea(const std::vector<P2>& poly) {
  double s = 0;
  for (size_t i = 0, n = poly.size(); i < n; ++i) {
    const P2& a = poly[i];
    const P2& b = poly[(i + 1) % n];
    s += a.x * b.y - b.x * a.y;
  }
  return s * 0.5;
}

bool InsidePolygon(const std::vector<P2>& poly, const P2& p) {
  bool inside = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const P2& a = poly[i];
    const P2& b = poly[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

// A polygon as indices into one point list, so bridges can repeat points.
struct Loop {
  std::vector<int> index;
};

bool InTriangle(const P2& a, const P2& b, const P2& c, const P2& p) {
  // Counter-clockwise (a, b, c); the edges count as inside.
  return Cross2(a, b, p) >= 0 && Cross2(b, c, p) >= 0 && Cross2(c, a, p) >= 0;
}

bool SamePoint(const P2& a, const P2& b) { return a.x == b.x && a.y == b.y; }

// Joins a clockwise hole into a counter-clockwise outer loop through a bridge from the hole's
// rightmost point to a point of the outer loop it can see.
void Bridge(Loop& outer, const Loop& hole, const std::vector<P2>& pts) {
  size_t m = 0;
  for (size_t i = 1; i < hole.index.size(); ++i)
    if (pts[size_t(hole.index[i])].x > pts[size_t(hole.index[m])].x) m = i;
  const P2& M = pts[size_t(hole.index[m])];
  // The nearest crossing of the ray from M toward +x with an outer edge.
  double bestX = std::numeric_limits<double>::infinity();
  size_t edge  = outer.index.size();
  P2     hit;
  const size_t n = outer.index.size();
  for (size_t i = 0; i < n; ++i) {
    const P2& a = pts[size_t(outer.index[i])];
    const P2& b = pts[size_t(outer.index[(i + 1) % n])];
    if (a.y == b.y || M.y < std::min(a.y, b.y) || M.y > std::max(a.y, b.y)) continue;
    const double x = a.x + (M.y - a.y) * (b.x - a.x) / (b.y - a.y);
    if (x >= M.x && x < bestX) {
      bestX = x;
      edge  = i;
      hit   = {x, M.y};
    }
  }
  size_t visible = 0;
  if (edge == n) {
    // No crossing (a hole that is not inside after all): bridge to the nearest outer point.
    double best = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < n; ++i) {
      const P2&    p = pts[size_t(outer.index[i])];
      const double d = (p.x - M.x) * (p.x - M.x) + (p.y - M.y) * (p.y - M.y);
      if (d < best) {
        best    = d;
        visible = i;
      }
    }
  } else {
    const size_t ia = edge, ib = (edge + 1) % n;
    const P2&    pa = pts[size_t(outer.index[ia])];
    const P2&    pb = pts[size_t(outer.index[ib])];
    visible         = pa.x > pb.x ? ia : ib;
    const P2 P      = pts[size_t(outer.index[visible])];
    if (!SamePoint(P, hit)) {
      // Reflex outer points inside the triangle (M, hit, P) would block the bridge: take the one
      // at the smallest angle from the ray instead.
      double bestAngle = std::numeric_limits<double>::infinity(), bestDist = bestAngle;
      const P2 t0 = M, t1 = hit.y < P.y ? hit : P, t2 = hit.y < P.y ? P : hit;
      for (size_t i = 0; i < n; ++i) {
        if (i == visible) continue;
        const P2& q     = pts[size_t(outer.index[i])];
        const P2& qprev = pts[size_t(outer.index[(i + n - 1) % n])];
        const P2& qnext = pts[size_t(outer.index[(i + 1) % n])];
        if (Cross2(qprev, q, qnext) > 0) continue;  // convex
        if (!InTriangle(t0, t1, t2, q) || SamePoint(q, M)) continue;
        const double dx = q.x - M.x, dy = q.y - M.y;
        const double angle = std::fabs(std::atan2(dy, dx));
        const double dist  = dx * dx + dy * dy;
        if (angle < bestAngle || (angle == bestAngle && dist < bestDist)) {
          bestAngle = angle;
          bestDist  = dist;
          visible   = i;
        }
      }
    }
  }
  std::vector<int> merged;
  merged.reserve(outer.index.size() + hole.index.size() + 2);
  merged.insert(merged.end(), outer.index.begin(), outer.index.begin() + std::ptrdiff_t(visible) + 1);
  for (size_t k = 0; k <= hole.index.size(); ++k) merged.push_back(hole.index[(m + k) % hole.index.size()]);
  merged.push_back(outer.index[visible]);
  merged.insert(merged.end(), outer.index.begin() + std::ptrdiff_t(visible) + 1, outer.index.end());
  outer.index.swap(merged);
}

// Ear-clips a counter-clockwise loop into triangles (indices into pts), counter-clockwise.
void EarClip(const Loop& loop, const std::vector<P2>& pts, std::vector<int>& outTriangles) {
  std::vector<int> v = loop.index;
  auto convexAt = [&](size_t i) {
    const size_t n = v.size();
    return Cross2(pts[size_t(v[(i + n - 1) % n])], pts[size_t(v[i])], pts[size_t(v[(i + 1) % n])]) > 0;
  };
  // Only a reflex corner can lie inside an ear; a section without one (the usual convex fruit)
  // needs no containment tests at all.
  std::vector<char> reflex(v.size());
  int               reflexCount = 0;
  for (size_t i = 0; i < v.size(); ++i) reflexCount += (reflex[i] = !convexAt(i));
  size_t guard = 0;
  size_t i     = 0;
  while (v.size() > 3) {
    const size_t n = v.size();
    const size_t ip = (i + n - 1) % n, in = (i + 1) % n;
    bool ear = !reflex[i];
    if (ear && reflexCount > 0) {
      const P2& a = pts[size_t(v[ip])];
      const P2& b = pts[size_t(v[i])];
      const P2& c = pts[size_t(v[in])];
      for (size_t k = 0; k < n && ear; ++k) {
        if (!reflex[k] || k == ip || k == i || k == in) continue;
        const P2& q = pts[size_t(v[k])];
        if (SamePoint(q, a) || SamePoint(q, b) || SamePoint(q, c)) continue;  // a bridge's twin
        if (InTriangle(a, b, c, q)) ear = false;
      }
    }
    if (!ear && guard < n) {
      ++guard;
      i = (i + 1) % n;
      continue;
    }
    // A full round found no clean ear (rounding in a sliver): clip the current corner anyway so
    // the cap always closes.
    outTriangles.insert(outTriangles.end(), {v[ip], v[i], v[in]});
    reflexCount -= reflex[i];
    v.erase(v.begin() + std::ptrdiff_t(i));
    reflex.erase(reflex.begin() + std::ptrdiff_t(i));
    guard = 0;
    if (i >= v.size()) i = 0;
    // The clipped corner's neighbours may have turned convex.
    const size_t m = v.size();
    for (size_t j : {(i + m - 1) % m, i}) {
      const char now = !convexAt(j);
      reflexCount += now - reflex[j];
      reflex[j] = now;
    }
  }
  if (v.size() == 3) outTriangles.insert(outTriangles.end(), {v[0], v[1], v[2]});
}

// Caps one piece: appends the cut faces to group 1.
void Cap(Piece& piece, const std::vector<std::vector<Vector3>>& outlines, const Vector3& capNormal,
         const Vector3& tangent, const std::optional<Bounds>& textureBounds) {
  if (outlines.empty()) return;
  const Quaternion R = Quaternion::Inverse(Quaternion::LookRotation(capNormal, tangent));
  std::vector<Vector3> points;
  std::vector<P2>      flat;
  std::vector<Loop>    loops;
  for (const std::vector<Vector3>& outline : outlines) {
    Loop loop;
    for (const Vector3& p : outline) {
      const Vector3 q = R * p;
      loop.index.push_back(int(points.size()));
      points.push_back(p);
      flat.push_back({double(q.x), double(q.y)});
    }
    loops.push_back(std::move(loop));
  }
  double minX, maxX, minY, maxY;
  if (textureBounds) {
    minX = textureBounds->min().x;
    maxX = textureBounds->max().x;
    minY = textureBounds->min().y;
    maxY = textureBounds->max().y;
  } else {
    minX = minY = std::numeric_limits<double>::infinity();
    maxX = maxY = -minX;
    for (const P2& p : flat) {
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
  }
  const double spanX = maxX - minX > 1e-12 ? maxX - minX : 1.0;
  const double spanY = maxY - minY > 1e-12 ? maxY - minY : 1.0;

  // Loops inside an odd number of others are holes; each belongs to the smallest loop around it.
  const size_t         count = loops.size();
  std::vector<double>  area(count);
  std::vector<std::vector<P2>> polys(count);
  for (size_t i = 0; i < count; ++i) {
    for (int k : loops[i].index) polys[i].push_back(flat[size_t(k)]);
    area[i] = SignedArea(polys[i]);
  }
  std::vector<int> depth(count, 0), parent(count, -1);
  for (size_t i = 0; i < count; ++i) {
    if (area[i] == 0) continue;
    for (size_t j = 0; j < count; ++j) {
      if (i == j || area[j] == 0 || std::fabs(area[j]) <= std::fabs(area[i])) continue;
      if (!InsidePolygon(polys[j], polys[i][0])) continue;
      ++depth[i];
      if (parent[i] < 0 || std::fabs(area[j]) < std::fabs(area[size_t(parent[i])])) parent[i] = int(j);
    }
  }
  for (size_t i = 0; i < count; ++i) {
    const bool hole = depth[i] % 2 == 1;
    if ((area[i] > 0) == hole) std::reverse(loops[i].index.begin(), loops[i].index.end());
  }
  std::vector<int> triangles;
  for (size_t i = 0; i < count; ++i) {
    if (area[i] == 0 || depth[i] % 2 == 1) continue;
    Loop outer = loops[i];
    std::vector<size_t> holes;
    for (size_t j = 0; j < count; ++j)
      if (area[j] != 0 && depth[j] % 2 == 1 && parent[j] == int(i)) holes.push_back(j);
    // Rightmost holes first, so later bridges never cross earlier ones.
    auto rightmost = [&](size_t j) {
      double x = -std::numeric_limits<double>::infinity();
      for (int k : loops[j].index) x = std::max(x, flat[size_t(k)].x);
      return x;
    };
    std::sort(holes.begin(), holes.end(), [&](size_t a, size_t b) { return rightmost(a) > rightmost(b); });
    for (size_t j : holes) Bridge(outer, loops[j], flat);
    EarClip(outer, flat, triangles);
  }
  const int base = int(piece.verts.size());
  for (size_t k = 0; k < points.size(); ++k) {
    piece.verts.push_back(points[k]);
    piece.normals.push_back(capNormal);
    piece.uvs.push_back(Vector2(float((flat[k].x - minX) / spanX), float((flat[k].y - minY) / spanY)));
  }
  for (int t : triangles) piece.groups[1].push_back(base + t);
}

// A mesh of its own from the piece's lists, which stay for the next cut.
std::shared_ptr<Mesh> Build(const Piece& piece) {
  auto mesh = std::make_shared<Mesh>();
  mesh->SetVertices(piece.verts);
  mesh->SetNormals(piece.normals);
  mesh->SetUVs(piece.uvs);
  mesh->SetSubMeshCount(2);
  mesh->SetTriangles(piece.groups[0], 0, false);
  mesh->SetTriangles(piece.groups[1], 1, false);
  mesh->RecalculateBounds();
  return mesh;
}

}  // namespace

// [SECTION] Slice

struct MeshSlicer::Scratch::Lists {
  Piece                in, out;  // negative and positive side
  std::vector<char>    positive;
  std::vector<Vector3> candidates;
};

MeshSlicer::Scratch::Scratch() : m_lists(std::make_unique<Lists>()) {}
MeshSlicer::Scratch::~Scratch() = default;

MeshSlicer::SliceResult MeshSlicer::Slice(const Mesh& mesh, const std::optional<Bounds>& textureBounds,
                                          int minContourCount, const Vector3& planePoint, const Vector3& planeNormal,
                                          const Vector3& tangent, Scratch* scratch) {
  SliceResult result;
  const std::vector<Vector3>& positions = mesh.vertices();
  const std::vector<Vector3>& normals   = mesh.normals();
  const std::vector<Vector2>& uvs       = mesh.uv();
  if (mesh.subMeshCount() < 1 || mesh.GetTriangles(0).size() < 3 || mesh.GetTriangles(0).size() % 3 != 0) {
    result.refusal = "its mesh has no triangles";
    return result;
  }
  if (normals.size() != positions.size() || uvs.size() != positions.size()) {
    result.refusal = "its mesh lacks a normal or a texture coordinate per vertex";
    return result;
  }
  for (const Vector3& p : positions)
    if (!Usable(p)) {
      result.refusal = "its mesh has a position that is not a finite number within 1e6 m";
      return result;
    }
  if (!Usable(planePoint) || !Usable(planeNormal) || planeNormal.sqrMagnitude() < 1e-12f) {
    result.refusal = "the cut has no plane";
    return result;
  }
  Plane plane;
  plane.normal   = planeNormal.normalized();
  plane.distance = -Vector3::Dot(plane.normal, planePoint);

  std::optional<Scratch> own;
  Scratch::Lists&        lists    = *(scratch ? scratch : &own.emplace())->m_lists;
  std::vector<char>&     positive = lists.positive;
  positive.resize(positions.size());
  for (size_t i = 0; i < positions.size(); ++i) positive[i] = plane.Positive(positions[i]);
  // Corners each side gets: 3 for a whole triangle, 4 on the far and 3 on the near side of a
  // split one.
  size_t corners[2] = {0, 0}, splits = 0;
  for (int s = 0; s < mesh.subMeshCount(); ++s) {
    const std::vector<int>& tris = mesh.GetTriangles(s);
    for (size_t t = 0; t + 2 < tris.size(); t += 3) {
      const int up = positive[size_t(tris[t])] + positive[size_t(tris[t + 1])] + positive[size_t(tris[t + 2])];
      if (up == 0 || up == 3) {
        corners[up / 3] += 3;
      } else {
        ++splits;
        corners[0] += up == 1 ? 4 : 3;
        corners[1] += up == 1 ? 3 : 4;
      }
    }
  }
  Piece& in  = lists.in;
  Piece& out = lists.out;
  in.Reset(corners[0], splits);
  out.Reset(corners[1], splits);

  for (int s = 0; s < mesh.subMeshCount(); ++s) {
    const std::vector<int>& tris  = mesh.GetTriangles(s);
    const int               group = std::min(s, 1);
    for (size_t t = 0; t + 2 < tris.size(); t += 3) {
      const size_t ia = size_t(tris[t]), ib = size_t(tris[t + 1]), ic = size_t(tris[t + 2]);
      const Corner A{positions[ia], normals[ia], uvs[ia]};
      const Corner B{positions[ib], normals[ib], uvs[ib]};
      const Corner C{positions[ic], normals[ic], uvs[ic]};
      if (Vector3::Cross(B.position - A.position, C.position - A.position).sqrMagnitude() <= 0) continue;
      const bool sa = positive[ia], sb = positive[ib], sc = positive[ic];
      if (sa == sb && sb == sc) {
        (sa ? out : in).Triangle(group, A, B, C);
        continue;
      }
      // Rotate so the vertex alone on its side is in the middle, keeping the winding.
      if (sa == sb) {  // C alone
        SplitTriangle(plane, B, C, A, group, sc ? out : in, sc ? in : out);
      } else if (sa == sc) {  // B alone
        SplitTriangle(plane, A, B, C, group, sb ? out : in, sb ? in : out);
      } else {  // A alone
        SplitTriangle(plane, C, A, B, group, sa ? out : in, sa ? in : out);
      }
    }
  }
  if (in.liveNodes < minContourCount || out.liveNodes < minContourCount) {
    result.refusal = "the blade crossed too few of its triangles (" + std::to_string(std::min(in.liveNodes, out.liveNodes)) +
                     " cut edges, " + std::to_string(minContourCount) + " needed)";
    return result;
  }
  if (!LinkOutlines(in) || !LinkOutlines(out)) {
    result.refusal = "its cut outline does not close";
    return result;
  }
  // Hull candidates: each source vertex once, on its side, and the cut points. (The pieces'
  // own vertices repeat every point once per triangle.)
  for (int side = 0; side < 2; ++side) {
    std::vector<Vector3>& candidates = lists.candidates;
    const Piece&          piece      = side ? out : in;
    candidates.clear();
    candidates.reserve(positions.size() + piece.nodes.size());
    for (size_t i = 0; i < positions.size(); ++i)
      if (bool(positive[i]) == bool(side)) candidates.push_back(positions[i]);
    for (const Piece::Node& node : piece.nodes) candidates.push_back(node.start);
    result.hulls[size_t(side)] = HullPoints(candidates);
  }
  const Vector3 n = plane.normal;
  Cap(in, TraceOutlines(in), n, tangent, textureBounds);
  Cap(out, TraceOutlines(out), -n, tangent, textureBounds);
  result.meshes = {Build(in), Build(out)};
  return result;
}

// [SECTION] Hulls and volume

namespace {

constexpr int kHullDirections = MeshSlicer::kMaxHullPoints;
constexpr int kLanes          = 8;  // directions to a vector
typedef float   F8 __attribute__((vector_size(32)));
typedef int32_t I8 __attribute__((vector_size(32)));

// For each direction, the index of the point farthest along it. Eight directions run to a
// vector: one register where the processor has the wide ones, two halves where it has not.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void FarthestAlong(const F8* dx, const F8* dy, const F8* dz, const Vector3* points, size_t count, I8* bestIndex) {
  constexpr int G = kHullDirections / kLanes;
  F8            best[G];
  const float   lowest = -std::numeric_limits<float>::infinity();
  for (int g = 0; g < G; ++g) {
    best[g]      = F8{} + lowest;
    bestIndex[g] = I8{};
  }
  for (size_t i = 0; i < count; ++i) {
    const F8 px = F8{} + points[i].x, py = F8{} + points[i].y, pz = F8{} + points[i].z;
    const I8 pi = I8{} + int32_t(i);
    for (int g = 0; g < G; ++g) {
      const F8 d    = dx[g] * px + dy[g] * py + dz[g] * pz;
      const I8 more = d > best[g];
      best[g]       = more ? d : best[g];
      bestIndex[g]  = more ? pi : bestIndex[g];
    }
  }
}

}  // namespace

std::vector<Vector3> MeshSlicer::HullPoints(const std::vector<Vector3>& points) {
  constexpr int K = kHullDirections;
  constexpr int G = K / kLanes;
  if (points.size() <= size_t(K)) return points;
  // Directions on a Fibonacci sphere; the farthest point along each is a hull point.
  F8 dx[G], dy[G], dz[G];
  I8 bestIndex[G];
  const double golden = 3.14159265358979323846 * (3.0 - std::sqrt(5.0));
  for (int k = 0; k < K; ++k) {
    const double h = 1.0 - (double(k) + 0.5) * 2.0 / double(K);
    const double r = std::sqrt(std::max(0.0, 1.0 - h * h));
    dx[k / kLanes][k % kLanes] = float(r * std::cos(golden * k));
    dy[k / kLanes][k % kLanes] = float(h);
    dz[k / kLanes][k % kLanes] = float(r * std::sin(golden * k));
  }
  FarthestAlong(dx, dy, dz, points.data(), points.size(), bestIndex);
  int index[K];
  for (int k = 0; k < K; ++k) index[k] = bestIndex[k / kLanes][k % kLanes];
  std::sort(index, index + K);
  std::vector<Vector3> hull;
  hull.reserve(size_t(K));
  for (int k = 0; k < K; ++k)
    if (k == 0 || index[k] != index[k - 1]) hull.push_back(points[size_t(index[k])]);
  return hull;
}

MeshSlicer::Solid MeshSlicer::SolidOf(const Mesh& mesh) {
  // Tetrahedra from the origin to each face: their signed volumes, and their centroids (a
  // quarter of the corners' sum) weighted by them.
  const std::vector<Vector3>& v = mesh.vertices();
  double sum = 0, cx = 0, cy = 0, cz = 0;
  for (int s = 0; s < mesh.subMeshCount(); ++s) {
    const std::vector<int>& t = mesh.GetTriangles(s);
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
      const Vector3& a = v[size_t(t[i])];
      const Vector3& b = v[size_t(t[i + 1])];
      const Vector3& c = v[size_t(t[i + 2])];
      const double det = double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) +
                         double(a.y) * (double(b.z) * c.x - double(b.x) * c.z) +
                         double(a.z) * (double(b.x) * c.y - double(b.y) * c.x);
      sum += det;
      cx += det * (double(a.x) + b.x + c.x);
      cy += det * (double(a.y) + b.y + c.y);
      cz += det * (double(a.z) + b.z + c.z);
    }
  }
  Solid solid;
  solid.volume = sum / 6.0;
  if (sum != 0) solid.centroid = Vector3(float(cx / (4 * sum)), float(cy / (4 * sum)), float(cz / (4 * sum)));
  return solid;
}

}  // namespace quom
