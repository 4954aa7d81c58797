#pragma once
// The developer console from its content template beside a small player rig, driven by whole
// frames: keys go down for one frame and up in the next, text arrives as the window types it.

#include <string>
#include <vector>

#include "engine/app/InputScript.h"
#include "engine/core/Core.h"
#include "engine/core/Json.h"

#include <nlohmann/json.hpp>
#include "engine/input/Input.h"
#include "engine/ui/UI.h"
#include "player/PlayerTestKit.h"
#include "tools/DevConsole.h"

namespace quom::test {

struct ConsoleTest : PlayerRigTest {
  void SetUp() override {
    PlayerRigTest::SetUp();
    engine::GameObject* go = engine::Instantiate(engine::Template::Load("DevConsole"));
    ASSERT_NE(go, nullptr);
    console = go->GetComponent<DevConsole>();
    ASSERT_NE(console, nullptr);
  }
  // A frame in which the text is typed and the keys go down; they go up in the next one. They
  // come through an input script, as in a headless run (the frame's input phase starts anew).
  void Frame(std::initializer_list<std::string_view> keys = {}, const std::string& text = "") {
    engine::Json records = engine::Json::array();
    const float now = engine::Time::time();
    if (!text.empty()) records.push_back({{"t", now}, {"text", text}});
    for (std::string_view k : keys) {
      records.push_back({{"t", now}, {"path", "<Keyboard>/" + std::string(k)}, {"value", 1}});
      records.push_back({{"t", now + 0.5f / 60}, {"path", "<Keyboard>/" + std::string(k)}, {"value", 0}});
    }
    engine::InputScript script;
    std::string error;
    ASSERT_TRUE(script.Parse(records.dump(), error)) << error;
    engine::InputScript::Install(std::move(script));
    world->StepFrame(1.0f / 60);
    world->StepFrame(1.0f / 60);
  }
  void Press(std::string_view key) { Frame({key}); }
  void Type(const std::string& text) { Frame({}, text); }
  // Types the line and presses Enter; the lines it printed (echo first).
  std::vector<std::string> Enter(const std::string& line) {
    const size_t before = console->output().size();
    Type(line);
    Press("enter");
    return SplitLines(console->output().substr(before));
  }
  // The lines ParseInput printed for the line (no echo).
  std::vector<std::string> Run(const std::string& line) {
    const size_t before = console->output().size();
    console->ParseInput(line);
    return SplitLines(console->output().substr(before));
  }
  static std::vector<std::string> SplitLines(const std::string& printed) {
    std::vector<std::string> out;
    size_t begin = 0;
    for (size_t end; (end = printed.find('\n', begin)) != std::string::npos; begin = end + 1)
      out.push_back(printed.substr(begin, end - begin));
    return out;
  }
  void Open() {
    if (!console->isOpen()) Press("f1");
  }

  DevConsole* console = nullptr;
};

}  // namespace quom::test
