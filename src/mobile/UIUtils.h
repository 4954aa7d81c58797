#pragma once
// Screen pixels and density-independent pixels: one dp is dpi / 160 pixels.

namespace quom {

class UIUtils {
public:
  // Both round to the nearest whole number, halves to the even neighbour. A display whose dpi is
  // unknown (0) counts as 160.
  static int px2dp(float px);
  static int dp2px(float dp);
  static float density();  // screen dpi / 160
};

}  // namespace quom
