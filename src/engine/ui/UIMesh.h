#pragma once
// The vertex data a canvas builds each frame: coloured, textured quads in the canvas's local
// space, grouped into batches of one texture each, kept in draw order.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/Math.h"
#include "engine/ui/RectTransform.h"

namespace engine {

class Texture2D;

struct UIVertex {
  Vector3 position;
  Color   color = Color::white();
  Vector2 uv;
};

struct UIBatch {
  std::shared_ptr<Texture2D> texture;  // a sprite, or a font atlas (whose white block plain colour samples)
  std::vector<int>           indices;  // triangles into UIMeshData::vertices
};

struct UIMeshData {
  std::vector<UIVertex> vertices;
  std::vector<UIBatch>  batches;
  void Clear() { vertices.clear(); batches.clear(); }
};

// What a graphic writes: quads in its own local rectangle space. The canvas turns them into
// canvas space, clips them to masks and batches them.
class UIVertexHelper {
public:
  // Corners given bottom-left, top-left, top-right, bottom-right, with their uvs.
  void AddQuad(const Vector2 pos[4], const Vector2 uv[4], const Color& color);
  void AddRect(const Rect& r, const Rect& uvRect, const Color& color);

  struct Quad {
    Vector2 pos[4];
    Vector2 uv[4];
    Color   color;
  };
  const std::vector<Quad>& quads() const { return m_quads; }
  void Clear() { m_quads.clear(); }

private:
  std::vector<Quad> m_quads;
};

}  // namespace engine
