// Input scripts: the records a headless run replays.
#include <gtest/gtest.h>

#include "engine/app/InputScript.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"

namespace engine::test {
namespace {

TEST(InputScript, ATextRecordIsTypedInItsFrameAndABadOneIsLoggedAndLeftOut) {
  Input::Reset();
  LogCapture log;
  InputScript script;
  std::string error;
  ASSERT_TRUE(script.Parse(R"([{"t": 1, "text": "walkspeed 3"},
                               {"t": 1, "text": "!"},
                               {"t": 2, "text": ""},
                               {"t": 2, "text": 42},
                               {"t": 2, "text": "x", "path": "<Keyboard>/x", "value": 1},
                               {"t": 3, "path": "<Keyboard>/enter", "value": 1}])",
                           error))
      << error;
  // Left are the two texts at 1 and the key at 3. The empty text and the number 42 share one
  // message, and the text with a path has its own.
  ASSERT_EQ(script.records().size(), 3u);
  EXPECT_EQ(log.Count("skipped: \"text\" is not a text to type"), 2u);
  EXPECT_EQ(log.Count("skipped: a text record has no \"path\""), 1u);
  // Nothing is due before 1, so nothing is typed yet.
  script.Apply(0.5f);
  EXPECT_EQ(Input::inputString(), "");
  script.Apply(1);
  // Both records of the same time are typed in one frame, joined in script order.
  EXPECT_EQ(Input::inputString(), "walkspeed 3!");
  Input::BeginFrame();
  // Passes 2 and 3 in one step. The records at 2 were all refused, so only the key arrives.
  script.Apply(3);
  EXPECT_EQ(Input::inputString(), "") << "text lasts its frame";
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::RETURN));
  Input::Reset();
}

}  // namespace
}  // namespace engine::test
