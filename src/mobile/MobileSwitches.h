#pragma once
// The phone build's switches: --mobile runs as the phone (platform ANDROID, the touch overlay,
// the simulated host of --mobile-host FILE, by default content/settings/mobile/host.json);
// --ad-server URL picks the publisher's server.

namespace quom {

class MobileSwitches {
public:
  // Applies the switches given; before the first scene is built.
  static void Apply();
  // --mobile was given: the run starts as the phone does, with the start-up scene.
  static bool RunsAsPhone();
};

}  // namespace quom
