// What the simulated host shows for the channel SDK it plays: full-screen and reward-format
// videos as full-screen placeholders that close themselves, interstitials as a centred panel,
// banners at the top or bottom with a close mark, native ads, toasts and alert dialogs. All of it
// is drawn with the immediate-mode GUI over the game; while a full-screen placeholder or a dialog
// shows, clicks and touches are theirs.
#include <cmath>
#include <cstdio>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/platform/SimulatedPhoneHost.h"
#include "engine/ui/ImmediateGui.h"

namespace engine {

namespace {

using Rect = ImmediateGui::Rect;

const Color kFullVideo(0.80f, 0.20f, 0.45f, 1);
const Color kRewardVideo(0.15f, 0.55f, 0.35f, 1);
const Color kInterstitial(0.20f, 0.35f, 0.75f, 1);
const Color kBanner(0.95f, 0.75f, 0.15f, 1);
const Color kNative(0.55f, 0.35f, 0.75f, 1);
const Color kInk(0.05f, 0.05f, 0.05f, 1);
const Color kPaper(1, 1, 1, 1);
// A short toast lasts 2 seconds; ShowToast chooses between the two.
constexpr double kToastSeconds = 3.5;  // the long toast

// The single clock for every placeholder and toast. It is unscaled, so ads and toasts still run
// out while the game's time scale is zero.
double Now() { return double(Time::unscaledTime()); }

// The fallback covers both a missing argument and one of another type; showBanner without
// arguments therefore gets 1, the bottom.
int IntArg(const std::vector<HostArg>& args, size_t index, int fallback) {
  if (index >= args.size()) return fallback;
  if (auto* i = std::get_if<int32_t>(&args[index])) return *i;
  return fallback;
}

// %g drops trailing zeros, so 5 seconds is logged as "5" and 2.5 as "2.5".
std::string Describe(float seconds) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%g", double(seconds));
  return buf;
}

// Rounds up, so 4.2 seconds left reads 5 and the count reaches 0 only when the time is over.
// Negative values are held at 0 for a frame drawn after the deadline.
std::string Countdown(double seconds) {
  char buf[48];
  std::snprintf(buf, sizeof(buf), "closes in %d s", int(std::ceil(std::max(0.0, seconds))));
  return buf;
}

}  // namespace

// The panel's callback captures this, so it must be removed before the object goes. The pointer is
// released under the same condition by which Pump blocks it, or the game would stay without
// clicks.
SimulatedPhoneHost::~SimulatedPhoneHost() {
  if (m_panelAdded) ImmediateGui::RemovePanel(m_panel);
  if (bool(m_video) || !m_dialogs.empty()) Input::SetPointerBlocked(false);
}

void SimulatedPhoneHost::Show(std::string_view method, const std::vector<HostArg>& args) {
  const std::string name(method);
  const double      now = Now();
  auto log = [&](const std::string& what) { Log("[PhoneHost] " + name + ": " + what); };
  if (method == "playFullVideo" || method == "playVideo") {
    // A second request is dropped: the running video keeps its end time and its reward flag.
    // Interstitials, banners and native ads are instead replaced by the newer call.
    if (m_video) {
      log("a video is already playing");
      return;
    }
    const bool reward = method == "playVideo";
    // With adSeconds at 5 and the clock at 10, the video ends at the first Pump at or after 15.
    // Only playVideo sets the reward flag.
    m_video = Placeholder{name, now + double(m_profile.adSeconds), 0, reward};
    log(std::string(reward ? "a reward-format video" : "a full-screen video") + " for " + Describe(m_profile.adSeconds) + " s");
  } else if (method == "showInterstitialAd" || method == "showNewInterstitialAd") {
    m_interstitial = Placeholder{name, now + double(m_profile.adSeconds), 0, false};
    log("an interstitial");
  } else if (method == "showBanner") {
    const int position = IntArg(args, 0, 1);
    // The zero end time marks a placeholder without a clock; Pump never compares it, so the banner
    // stays until closeBanner or the player's click.
    m_banner = Placeholder{name, 0, position, false};
    log(std::string("a banner at the ") + (position == 0 ? "top" : "bottom"));
  } else if (method == "closeBanner") {
    log(m_banner ? "the banner closed" : "no banner shows");
    m_banner.reset();
  } else if (method == "showBigNativeAd") {
    // With two or more arguments the position is the second one, otherwise the first. 0 is the
    // top, 1 the bottom, and anything else, the fallback 2 included, the centre.
    const int position = IntArg(args, args.size() >= 2 ? 1 : 0, 2);
    m_native = Placeholder{name, 0, position, false};
    log(std::string("a native ad at the ") + (position == 0 ? "top" : position == 1 ? "bottom" : "centre"));
  } else if (method == "closeBigNativeAd" || method == "closeStreamBigNativeAd") {
    // The log line tests the optional, so it has to come before the reset. Closing when nothing
    // shows is harmless.
    log(m_native ? "the native ad closed" : "no native ad shows");
    m_native.reset();
  } else {
    // Loads and the other listed methods change no state here; readiness comes from the profile
    // alone, whether or not a load was called.
    const std::string shown = DescribeHostArgs(args);
    log(shown.empty() ? "done" : shown);
  }
}

void SimulatedPhoneHost::Pump() {
  PhoneHost::Pump();
  const double now = Now();
  // A video ends only by this clock, as Draw gives it no close mark, so a reward is sent only
  // after the full time. The log line reads the placeholder and must precede the reset.
  if (m_video && now >= m_video->until) {
    Log("[PhoneHost] " + m_video->method + ": closed");
    // The host's reward callback: the player watched a reward-format video to its end.
    if (m_video->reward) SendMessage("BrenkSdk", "TestSuc", "");
    m_video.reset();
  }
  if (m_interstitial && now >= m_interstitial->until) {
    Log("[PhoneHost] " + m_interstitial->method + ": closed");
    m_interstitial.reset();
  }
  while (!m_toasts.empty() && now >= m_toasts.front().until) m_toasts.erase(m_toasts.begin());
  // Set afresh on every Pump from the current state, so no show or close path has to restore it.
  // Interstitials, banners and native ads don't block the pointer.
  Input::SetPointerBlocked(bool(m_video) || !m_dialogs.empty());
  const bool anything = m_video || m_interstitial || m_banner || m_native || !m_toasts.empty() || !m_dialogs.empty();
  // The panel exists only while something shows. Adding and removing it here keeps Draw from
  // removing its own panel while it runs: a banner closed in Draw loses the panel at the next
  // Pump.
  if (anything && !m_panelAdded) {
    m_panel      = ImmediateGui::AddPanel([this] { Draw(); });
    m_panelAdded = true;
  } else if (!anything && m_panelAdded) {
    ImmediateGui::RemovePanel(m_panel);
    m_panelAdded = false;
  }
}

// Parts are issued from the least to the most urgent: banner, native ad, interstitial, video,
// toasts and last the dialog.
void SimulatedPhoneHost::Draw() {
  const Vector2 screen = ImmediateGui::frameSize();
  const float   w = screen.x, h = screen.y, unit = std::min(w, h);
  // Sizes follow the shorter side so both orientations read alike: a 1080 by 1920 frame gives text
  // of 48.6, and 12 is the floor for small windows.
  const float   text = std::max(12.0f, unit * 0.045f);
  const double  now = Now();

  if (m_banner) {
    const float bh = std::max(24.0f, h * 0.1f);
    const Rect  bar{0, m_banner->position == 0 ? 0 : h - bh, w, bh};
    ImmediateGui::FillRect(bar, kBanner);
    ImmediateGui::Label(bar, "banner ad", text, kInk);
    // A square as wide as the bar is high, at its right end.
    const Rect close{bar.x + bar.width - bh, bar.y, bh, bh};
    ImmediateGui::Label(close, "X", text, kInk);
    if (ImmediateGui::InvisibleButton("##banner-close", close)) {
      Log("[PhoneHost] showBanner: the player closed the banner");
      // The banner is cleared before the message goes out, so a new banner shown in response to it
      // is not wiped.
      m_banner.reset();
      SendMessage("BrenkSdk", "UpdateLastClosedBannerTime", "");
    }
  }
  if (m_native) {
    const float nw = w * 0.6f, nh = h * 0.25f;
    // For a frame 1000 high the panel is 250 high and starts at 20 for the top, 730 for the bottom
    // and 375 for the centre.
    const float y  = m_native->position == 0 ? h * 0.02f : m_native->position == 1 ? h * 0.98f - nh : (h - nh) / 2;
    const Rect  panel{(w - nw) / 2, y, nw, nh};
    ImmediateGui::FillRect(panel, kNative);
    ImmediateGui::Label(panel, "native ad", text, kPaper);
  }
  if (m_interstitial) {
    const Rect panel{w * 0.15f, h * 0.2f, w * 0.7f, h * 0.6f};
    ImmediateGui::FillRect(panel, kInterstitial);
    ImmediateGui::Label(panel, "interstitial ad\n" + Countdown(m_interstitial->until - now), text, kPaper);
    const Rect close{panel.x + panel.width - text * 2, panel.y, text * 2, text * 2};
    ImmediateGui::Label(close, "X", text, kPaper);
    if (ImmediateGui::InvisibleButton("##interstitial-close", close)) {
      Log("[PhoneHost] " + m_interstitial->method + ": closed by the player");
      m_interstitial.reset();
    }
  }
  if (m_video) {
    const Rect all{0, 0, w, h};
    ImmediateGui::FillRect(all, m_video->reward ? kRewardVideo : kFullVideo);
    ImmediateGui::Label(all, std::string(m_video->reward ? "reward-format video ad" : "full-screen video ad") + "\n" +
                                 Countdown(m_video->until - now),
                        text * 1.5f, kPaper);
  }
  // The oldest toast sits at 80% of the height and newer ones stack upward. Each is two text
  // heights tall and the step is 2.4, which leaves a gap of 0.4.
  float y = h * 0.8f;
  for (const Note& toast : m_toasts) {
    const Rect note{w * 0.2f, y, w * 0.6f, text * 2};
    ImmediateGui::FillRect(note, Color(0.1f, 0.1f, 0.1f, 0.85f));
    ImmediateGui::Label(note, toast.text, text, kPaper);
    y -= text * 2.4f;
  }
  if (!m_dialogs.empty()) {
    // Only the oldest dialog shows; later ones wait behind it. It is copied because the erase
    // below destroys the stored one while its texts and listeners are still needed.
    const AlertDialogSpec dialog = m_dialogs.front();
    const Rect panel{w * 0.25f, h * 0.3f, w * 0.5f, h * 0.4f};
    ImmediateGui::FillRect(panel, kPaper);
    ImmediateGui::Label(Rect{panel.x, panel.y, panel.width, panel.height * 0.6f}, dialog.title, text, kInk);
    const Rect positive{panel.x + panel.width * 0.55f, panel.y + panel.height * 0.65f, panel.width * 0.35f, panel.height * 0.25f};
    const Rect negative{panel.x + panel.width * 0.10f, positive.y, positive.width, positive.height};
    // Zero means no click this frame. A button whose text is empty is neither drawn nor clickable.
    int pressed = 0;
    if (!dialog.positiveText.empty()) {
      ImmediateGui::FillRect(positive, Color(0.85f, 0.85f, 0.85f, 1));
      ImmediateGui::Label(positive, dialog.positiveText, text, kInk);
      if (ImmediateGui::InvisibleButton("##dialog-positive", positive)) pressed = kDialogButtonPositive;
    }
    if (!dialog.negativeText.empty()) {
      ImmediateGui::FillRect(negative, Color(0.85f, 0.85f, 0.85f, 1));
      ImmediateGui::Label(negative, dialog.negativeText, text, kInk);
      if (ImmediateGui::InvisibleButton("##dialog-negative", negative)) pressed = kDialogButtonNegative;
    }
    if (pressed != 0) {
      m_dialogs.erase(m_dialogs.begin());
      Log(std::string("[PhoneHost] dialog: ") + (pressed == kDialogButtonPositive ? dialog.positiveText : dialog.negativeText));
      // The lambda captures its own copy of the listener, not this reference, so the listener can
      // run after Draw has returned.
      const auto& listener = pressed == kDialogButtonPositive ? dialog.positive : dialog.negative;
      // The listener runs on the host's UI thread.
      if (listener) RunOnUiThread([listener, pressed] { listener->onClick(0, pressed); });
    }
  }
}

bool SimulatedPhoneHost::ShowToast(const std::string& text, int duration) {
  Log("[PhoneHost] toast" + std::string(duration == kToastLong ? " (long)" : "") + ": " + text);
  // Toasts expire from the front only, so a short one queued behind a long one stays until the
  // long one has gone.
  m_toasts.push_back(Note{text, Now() + (duration == kToastLong ? kToastSeconds : 2.0)});
  return true;
}

bool SimulatedPhoneHost::ShowAlertDialog(const AlertDialogSpec& dialog) {
  std::string line = "[PhoneHost] dialog: " + dialog.title;
  if (!dialog.positiveText.empty()) line += " [" + dialog.positiveText + "]";
  if (!dialog.negativeText.empty()) line += " [" + dialog.negativeText + "]";
  Log(line);
  m_dialogs.push_back(dialog);
  return true;
}

}  // namespace engine
