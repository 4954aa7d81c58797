#pragma once
// Cameras draw the layers of their culling mask into the screen or a render texture.
// Every enabled camera renders each frame, lowest depth first; Render() draws one on demand.
// Screen points are in pixels from the bottom-left corner; z is the distance in front of the camera.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Math.h"
#include "engine/render/CommandBuffer.h"

namespace engine {

class RenderTexture;

#define ENGINE_CLEAR_FLAGS_LIST(X) X(SKYBOX, 1) X(SOLID_COLOR, 2) X(DEPTH, 3) X(NOTHING, 4)
ENGINE_ENUM(CameraClearFlags, int32_t, ENGINE_CLEAR_FLAGS_LIST)

class Camera : public Component {
public:
  // Cameras are switched on before the other components of a scene, so that every creation
  // hook already finds the main camera.
  static constexpr int kExecutionOrder = -2000;

  // [Content]
  float            m_fieldOfView     = 60;    // vertical, degrees
  float            m_nearClipPlane   = 0.3f;  // metres, > 0
  float            m_farClipPlane    = 1000;  // metres, > near
  float            m_depth           = 0;     // lower renders first
  uint32_t         m_cullingMask     = 0xFFFFFFFFu;  // bit per layer
  CameraClearFlags m_clearFlags      = CameraClearFlags::SKYBOX;  // SKYBOX clears to the sky colour
  Color            m_backgroundColor = Color(0.19f, 0.3f, 0.47f, 1);
  bool             m_orthographic    = false;
  float            m_orthographicSize = 5;    // half the view height, metres
  bool             m_mainCamera      = false;  // tagged as the main camera

  void Fields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;
  void OnEngineDetach() override;

  // The first enabled camera tagged main (or named "Main Camera"); nullptr when none.
  static Camera* main();
  // Enabled cameras, lowest depth first.
  static std::vector<Camera*> allCameras();

  std::shared_ptr<RenderTexture> targetTexture;  // nullptr: the screen

  int   pixelWidth() const;
  int   pixelHeight() const;
  float aspect() const;

  Matrix4x4 worldToCameraMatrix() const;  // view: left-handed, +z forward
  Matrix4x4 projectionMatrix() const;     // to GL clip space
  Matrix4x4 viewProjectionMatrix() const { return projectionMatrix() * worldToCameraMatrix(); }
  Vector3   viewPosition() const;         // where the view is: the transform's, or the set view's

  // [Eye views] A view and a projection in place of the transform's and the lens's, as a
  // headset's eye needs them (set around a Render); Reset gives the camera's own back.
  void SetWorldToCameraMatrix(const Matrix4x4& view);
  void ResetWorldToCameraMatrix();
  void SetProjectionMatrix(const Matrix4x4& projection);
  void ResetProjectionMatrix();

  Vector3 WorldToScreenPoint(const Vector3& world) const;
  Vector3 WorldToViewportPoint(const Vector3& world) const;  // 0..1 across the view
  Vector3 ScreenToWorldPoint(const Vector3& screen) const;   // z: distance in front
  Vector3 ViewportToWorldPoint(const Vector3& viewport) const;
  Ray     ScreenPointToRay(const Vector3& screen) const;     // from the near plane
  Ray     ViewportPointToRay(const Vector3& viewport) const;

  // Draws this camera now into its target (no-op without a context). Works while disabled.
  void Render();

  // [Command lists]
  void AddCommandBuffer(CameraEvent event, std::shared_ptr<CommandBuffer> buffer);
  void RemoveCommandBuffer(CameraEvent event, const std::shared_ptr<CommandBuffer>& buffer);
  void RemoveCommandBuffers(CameraEvent event);
  void RemoveAllCommandBuffers();
  const std::vector<std::shared_ptr<CommandBuffer>>& GetCommandBuffers(CameraEvent event) const;

private:
  std::vector<std::shared_ptr<CommandBuffer>> m_buffers[2];
  std::optional<Matrix4x4> m_viewOverride, m_projectionOverride;
};

}  // namespace engine
