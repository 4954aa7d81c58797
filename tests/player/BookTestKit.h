#pragma once
// Fixture of the book suites: a fresh world with a main camera as the player's head, the
// player, settings, a global sound source and a director, and the game's own book
// (the content template) under the player. The first start has opened and closed the book
// once before each test begins, so every test starts from a closed book.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/director/GameDirector.h"
#include "core/director/GameSettings.h"
#include "core/director/ProcessState.h"
#include "core/save/SaveLoad.h"
#include "player/Player.h"
#include "engine/audio/Audio.h"
#include "engine/core/Core.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/ui/UI.h"
#include "player/GameUI.h"
#include "player/PauseMenu.h"
#include "player/AdHooks.h"

#include "core/SpawnSupport.h"

namespace quom::test {

// The children of parent from index first on whose objects are still alive, in order.
inline std::vector<engine::GameObject*> LiveChildren(engine::Transform* parent, int first = 0) {
  std::vector<engine::GameObject*> out;
  for (int i = first; i < parent->childCount(); ++i)
    if (engine::IsAlive(parent->GetChild(i)->gameObject())) out.push_back(parent->GetChild(i)->gameObject());
  return out;
}

class BookTest : public ::testing::Test {
protected:
  void SetUp() override {
    engine::SetLogEcho(false);
    engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
    char pattern[] = "/tmp/quom-book-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    oldCwd = std::filesystem::current_path();
    std::filesystem::current_path(folder);  // "Languages/" is read from the working folder
    ResetProcessState();
    SaveFiles::SetBaseFolder(folder.string());
    engine::Physics::ResetSettings();
    world = std::make_unique<engine::World>();
    engine::GameObject* cam = engine::GameObject::Create("Main Camera");
    cam->AddComponent<engine::Camera>()->m_mainCamera = true;
    head = cam->transform();
    head->SetPosition(engine::Vector3(0, 1.6f, 0));
    settings = Spawn<GameSettings>("Settings");
    sound    = Spawn<engine::AudioSource>("Global sound");
    player   = Spawn<Player>("Player", [&](Player& p) {
      p.SetCharacterType(Character::Type::PLAYER);
      p.m_head = head;
    });
    engine::GameObject* go = engine::Instantiate(engine::Template::Load("PauseBook"), player->transform());
    ASSERT_NE(go, nullptr);
    book = go->GetComponent<PauseMenu>();
    ASSERT_NE(book, nullptr);
    player->m_pauseMenu = book;
    overlay = Spawn<GameUI>("Touch overlay")->gameObject();
    bridge  = SpawnBridgeInNoAdTime();
    director = Spawn<GameDirector>("Director", [&](GameDirector& d) {
      d.m_player           = player;
      d.m_settings         = settings;
      d.globalSoundSource  = sound;
    });
    // The first start: the book opens after 0.5 s; closing it ends the first start.
    world->RunFor(0.6f);
    director->StopUIInput();
    world->RunFor(1.1f);
    ASSERT_FALSE(book->book()->activeSelf());
  }
  void TearDown() override {
    world.reset();
    ResetProcessState();
    std::filesystem::current_path(oldCwd);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  void Frame(int frames = 1) {
    for (int i = 0; i < frames; ++i) world->StepFrame(1.0f / 60.0f);
  }
  void Open() { director->BeginUIInput(book, player, true); }
  // Opens the book and waits for the open animation: the first page is shown.
  void OpenFully() {
    Open();
    world->RunFor(1.05f);
  }
  engine::GameObject* RightHalf(PauseMenu::Menu m) const { return book->GetRightPageUIByMenu(m)->gameObject(); }
  // The label of the named button on a page's right half.
  std::string Label(PauseMenu::Menu m, const char* name) const {
    engine::Transform* b = book->GetRightPageUIByMenu(m)->Find(name);
    return b ? b->GetChild(0)->gameObject()->GetComponent<engine::Text>()->text() : "<none>";
  }
  // The book button that names this handler on a page's right half.
  engine::Button* ButtonOf(PauseMenu::Menu m, const char* name) const {
    engine::Transform* b = book->GetRightPageUIByMenu(m)->Find(name);
    return b ? b->gameObject()->GetComponent<engine::Button>() : nullptr;
  }
  void WriteLanguage(const std::string& json) {
    std::filesystem::create_directories(folder / "Languages");
    std::ofstream(folder / "Languages" / "english.lang") << json;
    director->LoadLanguage();
  }

  std::filesystem::path   folder, oldCwd;
  std::unique_ptr<engine::World> world;
  engine::Transform*      head     = nullptr;
  GameSettings*           settings = nullptr;
  engine::AudioSource*    sound    = nullptr;
  Player*                 player   = nullptr;
  PauseMenu*              book     = nullptr;
  engine::GameObject*     overlay  = nullptr;
  BrenkSdk*               bridge   = nullptr;
  GameDirector*           director = nullptr;
};

}  // namespace quom::test
