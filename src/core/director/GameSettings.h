#pragma once
// The user's settings: a persistable scene object (GameDirector::settings) whose marked
// properties travel in the save file. The pause menu changes them through the operations.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/director/QuomSessionAsset.h"
#include "player/Player.h"

namespace quom {

class GameSettings : public QuomSessionAsset {
public:
  static constexpr float kMinMouseSensitivity = 10, kMaxMouseSensitivity = 250;
  // The day-length choices as shown, in index order.
  static constexpr std::array<std::string_view, 5> dayNightCycleSpeedDesc{
      "12 分钟", "24 分钟", "40 分钟", "2 小时", "永恒不变"};

  // [Content] read and written through the properties below.
  float                 m_mouseSensitivity         = 70;   // 10..250
  float                 m_musicVolume              = 0.5f; // 0..1
  float                 m_worldTime                = 0;    // radians, 2 pi per day
  int32_t               m_dayNightCycleSpeedIndex  = 1;    // 0..4
  bool                  m_disableGrabToggle        = false;
  bool                  m_pressToTurn              = true;
  Player::VRControlType m_vrControls               = Player::VRControlType::TRACKPAD;
  bool                  m_trackpadMovementUseRight = true;
  int32_t               m_antiAliasing             = 2;    // 0, 2, 4, 8
  int32_t               m_shaderLOD                = 2;

  // [Properties] (saved)
  float                 mouseSensitivity() const { return m_mouseSensitivity; }
  float                 musicVolume() const { return m_musicVolume; }
  float                 worldTime() const { return m_worldTime; }
  int32_t               dayNightCycleSpeedIndex() const { return m_dayNightCycleSpeedIndex; }
  bool                  disableGrabToggle() const { return m_disableGrabToggle; }
  bool                  pressToTurn() const { return m_pressToTurn; }
  Player::VRControlType vrControls() const { return m_vrControls; }
  bool                  trackpadMovementUseRight() const { return m_trackpadMovementUseRight; }
  int32_t               antiAliasing() const { return m_antiAliasing; }
  int32_t               shaderLOD() const { return m_shaderLOD; }

  void Fields(engine::FieldVisitor& v) override;
  const std::vector<QuomProperty>& savedProperties() const override;

  // Runs at creation and again after the load restored the values: values out of their
  // ranges (a hand-edited or damaged save) are brought back in, with a log line each.
  void OnAwake() override;

  // [Operations]
  void        AdjustMouseSensitivity(float direction);
  void        SetMouseSensitivity(float amount);
  void        AdjustMusicVolume(float direction);  // the playing music follows
  void        SetMusicVolume(float percent);       // the playing music is not touched
  void        SetWorldTime(float newTime);
  void        ShiftWorldTime(float timeAmount);
  std::string AdjustDayTimeSpeedIndex(int direction);  // the chosen day length's text
  void        SetDayNightCycleSpeedIndex(int index);   // the sky is not told
  void        ToggleDisableGrabToggle() { m_disableGrabToggle = !m_disableGrabToggle; }
  void        TogglePresstoTurn() { m_pressToTurn = !m_pressToTurn; }
  void        ToggleTrackpadMovementUseRight() { m_trackpadMovementUseRight = !m_trackpadMovementUseRight; }
  void        SetVRControls(Player::VRControlType newVRControls) { m_vrControls = newVRControls; }
  void        CycleAntiAliasing();
  void        CycleQualitySetting();
  // First-start preset for VR controllers.
  void        SelectBestVRControllerSetup();

  // Highest valid day-length index: the choices, and the sky's table when there is one.
  static int MaxDayNightCycleSpeedIndex();

private:
  void ClampToValidRanges();
};

}  // namespace quom
