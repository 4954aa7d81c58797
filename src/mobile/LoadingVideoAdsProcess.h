#pragma once
// The small overlay that says a reward-format video is loading or failed to load. One exists at
// most: made from the bridge's loadingAdPref template on first use and kept across scene loads.

#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace quom {

class LoadingVideoAdsProcess : public engine::Component {
public:
  static constexpr const char* kLoadingText = "The Video is Loading... \n Please Wait !";
  static constexpr const char* kFailText    = "Video Loading Fail !!";
  static constexpr const char* kFailTextCn  = "视频加载失败!!";

  // [Content]
  engine::Ref<engine::GameObject> loading_result;  // carries the message's text element
  engine::Ref<engine::GameObject> loading_ads;     // the panel shown and hidden

  inline static engine::Ref<LoadingVideoAdsProcess> _instance;

  void Fields(engine::FieldVisitor& v) override;

  // The overlay, made from the bridge's template when there is none yet; nullptr (logged) when
  // the bridge or its template is missing.
  static LoadingVideoAdsProcess* Instance();

  // On a failure the message says so (in Chinese when isCn); then the panel shows for 1 s.
  void ProcessLoadingResult(bool isFail, bool isCn);
  void ResetLoadingHint();
  void DisableLoadingResult();
  std::string message() const;

private:
  void SetMessage(const std::string& text);
  static engine::Routine HideAfter(engine::Ref<LoadingVideoAdsProcess> self);
};

}  // namespace quom
