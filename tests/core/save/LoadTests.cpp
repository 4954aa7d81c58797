// The director's load, first start and save, run on a small scene in a folder of its own.
#include "SaveTestKit.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include <nlohmann/json.hpp>

#include "core/save/FileLoadStatus.h"
#include "core/director/GameSettings.h"
#include "core/foundations/Instance.h"
#include "companion/Companion.h"
#include "player/PauseMenu.h"
#include "core/standins/SkyDirector.h"
#include "engine/render/Camera.h"

namespace quom::test {
namespace {

using engine::GameObject;
using engine::LogCapture;
using engine::Ref;
namespace fs = std::filesystem;

// The scene every test builds, in the same order each run, so the session names repeat.
struct Scene {
  // Raw pointers into the world that Build filled. They are good for one run: after each
  // NewProcess the tests call Build again and use the new Scene, and anything needed across runs,
  // such as a session name, is copied into a string first.
  engine::Camera* camera   = nullptr;
  SkyDirector*    sky      = nullptr;
  GameSettings*   settings = nullptr;
  // The hand-written saves below address Settings_1 and Pantry_2 by name. Moving the spawns of the
  // settings, the pantry or the cellar in Build would change the numbers, and those records would
  // then miss their objects.
  Jar*            pantry   = nullptr;  // Pantry_2
  Jar*            cellar   = nullptr;  // Cellar_3, inactive
  FileLoadStatus* panel    = nullptr;
  // Which of the two hint objects ends up active tells the kinds of start apart: firstHints comes
  // on after a first start, afterHints after a save was loaded.
  GameObject*     firstHints = nullptr;
  GameObject*     afterHints = nullptr;
  // Stays null unless pooled companions are asked for, and the director then gets no pool at all.
  GameObject*     pool       = nullptr;
  // The player, the book and the beginner instructions are null unless withPlayer is set; the
  // director is then wired to a null player.
  Player*         player     = nullptr;
  PauseMenu*      book       = nullptr;
  GameObject*     beginner   = nullptr;  // the book's keyboard instructions
  GameDirector*   director   = nullptr;
};

// The defaults give the smallest scene: no player or book, and no companion to be had. Tests
// switch on just the part they need.
struct SceneOptions {
  bool withPlayer     = false;
  int  pooledCompanions = 0;
};

class LoadTest : public SaveTest {
protected:
  // The base fixture has to be set up first. The template's name must match the entry in
  // itemTemplateManifest that Build sets and the name MakeJar looks up; otherwise no jar can be
  // made during play or restored from a record.
  void SetUp() override {
    SaveTest::SetUp();
    AddTemplate("TestJar", R"({"name": "TestJar", "components": [{"type": "Jar", "assetName": "TestJar"}]})");
  }

  // Builds the objects without running a frame. The load starts in the director's first frame, so
  // a test can still change the scene between Build and RunLoad, and a save file must be on disk
  // before that frame.
  Scene Build(const SceneOptions& options = {}) {
    Scene s;
    s.camera = Spawn<engine::Camera>("Main Camera", [](engine::Camera& c) { c.m_mainCamera = true; });
    // The value 2.5 is the mark of a first start: it turns up as the world time when no save was
    // loaded, while the tests that save a world time use 4.
    s.sky    = Spawn<SkyDirector>("Sky", [](SkyDirector& k) { k.m_firstLoadDayOffset = 2.5f; });
    s.settings = Spawn<GameSettings>("Settings", [](GameSettings& g) {
      g.targetsSceneAsset         = true;
      // Starts at 3 so that the 1 a first start sets, and the 4 or 2 that come from saved values,
      // cannot be mistaken for the value the scene was built with.
      g.m_dayNightCycleSpeedIndex = 3;
    });
    s.pantry = Spawn<Jar>("Pantry", [](Jar& j) { j.targetsSceneAsset = true; });
    s.cellar = Spawn<Jar>("Cellar", [](Jar& j) { j.targetsSceneAsset = true; });
    // Switched off after its spawn has run, so it has its session name, yet a lookup that skips
    // inactive objects would miss it.
    s.cellar->gameObject()->SetActive(false);
    s.panel = Spawn<FileLoadStatus>("Loading panel");
    // Begins hidden, so a test can see the load show it and then hide it again at the end.
    s.panel->gameObject()->SetActive(false);
    s.firstHints = GameObject::Create("First hints");
    s.firstHints->SetActive(false);
    s.afterHints = GameObject::Create("After hints");
    s.afterHints->SetActive(false);
    if (options.pooledCompanions > 0) {
      s.pool = GameObject::Create("Pool");
      for (int i = 0; i < options.pooledCompanions; ++i) {
        // Each one is a child of the pool and is switched off before its component is added, so
        // the component's creation does not run here. Until then the object keeps the bare name
        // "Companion", which one test below relies on.
        GameObject* go = GameObject::Create("Companion", s.pool->transform());
        go->SetActive(false);  // pooled companions wait inactive
        go->AddComponent<Companion>();
      }
    }
    if (options.withPlayer) {
      s.beginner = GameObject::Create("Beginner instructions");
      s.beginner->SetActive(false);
      s.book   = Spawn<PauseMenu>("Book", [&](PauseMenu& b) { b.beginnerFriendlyKeyboard = s.beginner; });
      s.player = Spawn<Player>("Player", [&](Player& p) { p.m_pauseMenu = s.book; });
    }
    // Spawned last because the callback copies pointers to everything built above. What the
    // options left out is still null at this point and is handed over as null.
    s.director = Spawn<GameDirector>("Director", [&](GameDirector& d) {
      d.m_settings           = s.settings;
      d.m_skyDirector        = s.sky;
      d.m_player             = s.player;
      d.fileLoadStatus       = s.panel;
      d.firstLoadHints       = s.firstHints;
      d.afterFirstLoadHints  = s.afterHints;
      d.itemTemplateManifest = {"TestJar"};
      if (s.pool) d.companionPool = s.pool->transform();
    });
    return s;
  }

  // Runs frames until the load-finished callbacks ran, recording each new progress line.
  std::vector<std::string> RunLoad(Scene& s, int maxFrames = 30) {
    // Collects the distinct progress texts in order. The panel is looked at once after each frame,
    // so a text that is replaced within the same frame is not recorded.
    std::vector<std::string> lines;
    // Empty texts and repeats of the last one are dropped: the texts A, A, B over three frames
    // give the list A, B.
    auto note = [&] {
      const std::string& d = s.panel->lastDescription();
      if (!d.empty() && (lines.empty() || lines.back() != d)) lines.push_back(d);
    };
    // The frame limit keeps a load that hangs from hanging the test. If the load has already
    // finished, no frame runs and the list comes back empty.
    for (int i = 0; i < maxFrames && !s.director->loadFinished(); ++i) {
      Frames(1);
      note();
    }
    // A non-fatal check, since the fatal ASSERT macros return without a value and cannot be used
    // in a function that returns a list. The caller goes on even when the load did not finish.
    EXPECT_TRUE(s.director->loadFinished());
    return lines;
  }

  // A template-made jar, as spawning during play makes one.
  Jar* MakeJar(Scene& s, const engine::Vector3& position) {
    // The template comes from the director, so callers run the load first. Null comes back when no
    // object could be made, which is why the caller asserts the result before using it.
    GameObject* go = engine::Instantiate(s.director->FindItemTemplateByName("TestJar"), position,
                                         engine::Quaternion::Euler(engine::Vector3(0, 90, 0)));
    return go ? go->GetComponent<Jar>() : nullptr;
  }
};

// [SECTION] First start

TEST_F(LoadTest, WithoutASaveFileTheFirstStartRunsAndTheMenuOpensAfterHalfASecond) {
  Scene s = Build({.withPlayer = true});
  // Taken before the first frame, because the load replaces the mask while it runs and has to put
  // this very value back.
  const uint32_t mask = s.camera->m_cullingMask;
  LogCapture log;
  Frames(1);  // the director's first frame starts the load
  EXPECT_FALSE(s.director->loadFinished());
  // While the load runs the camera draws just the interface layers, so the panel shows and the
  // half-built world does not.
  EXPECT_EQ(s.camera->m_cullingMask, uint32_t(Instance::uiMask));
  EXPECT_TRUE(s.panel->gameObject()->activeSelf());
  // Both first-start values are already in place while the load still counts as unfinished: the
  // time comes from the sky's 2.5, and the speed index went from the scene's 3 to 1.
  EXPECT_FLOAT_EQ(s.settings->worldTime(), 2.5f);
  EXPECT_EQ(s.settings->dayNightCycleSpeedIndex(), 1);

  Frames(1);  // the callbacks fire one frame after the load began, before the menu opens
  EXPECT_TRUE(s.director->loadFinished());
  // The end of the load undoes its own set-up in one go: the sky runs, the panel is hidden and the
  // camera has its old mask back. The menu is a separate, later step.
  EXPECT_TRUE(s.sky->enabled());
  EXPECT_FALSE(s.panel->gameObject()->activeSelf());
  EXPECT_EQ(s.camera->m_cullingMask, mask);
  EXPECT_FALSE(s.director->IsAnyUIMenuActive());
  EXPECT_FALSE(log.Contains("[Persistance]"));  // no file is no fault

  // Counted from the callbacks, 0.45 s is still short of the half second and 0.45 + 0.1 = 0.55 s
  // is past it. The margin of 0.05 s on either side leaves room for the length of a frame.
  world->RunFor(0.45f);
  EXPECT_FALSE(s.director->IsAnyUIMenuActive());
  world->RunFor(0.1f);
  EXPECT_TRUE(s.director->isUIMenuActive(s.book)) << "the book is open";
  EXPECT_TRUE(s.beginner->activeSelf());
  // Exactly one opening: a delayed call that fired twice would still leave the book open and pass
  // the checks above.
  EXPECT_EQ(log.Count("[PAUSEMENU] Open"), 1u);
  EXPECT_TRUE(log.HasLine("[Settings] Selected Index device"));

  // Frames alone must not bring up the hints. They appear in the frame after StopUIInput closes
  // the menu, so the order here is frames, close, one more frame.
  Frames(3);  // the hints wait for the menu
  EXPECT_FALSE(s.firstHints->activeSelf());
  s.director->StopUIInput();
  Frames(1);
  EXPECT_TRUE(s.firstHints->activeSelf());
  // These hints belong to a load from a file and must stay off after a first start; the round-trip
  // test below checks the opposite case.
  EXPECT_FALSE(s.afterHints->activeSelf());
  EXPECT_FALSE(fs::exists(savePath()));  // a first start writes nothing
}

// [SECTION] Save and load

TEST_F(LoadTest, EverySavedValueRoundTripsThroughTheFileAndANewRun) {
  // The first load has to finish before any value is changed: saving is refused until then, and
  // the first start sets the world time itself, which would overwrite the 4 set below.
  Scene s = Build();
  RunLoad(s);
  s.settings->m_musicVolume = 0.25f;
  s.settings->m_worldTime   = 4;
  Jar* made = MakeJar(s, engine::Vector3(1, 2, 3));
  ASSERT_TRUE(made);
  // Copied as text because the jar is gone after NewProcess. The restored jar is looked up by this
  // name in the next run.
  const std::string madeName = made->sessionReferenceName();
  made->fill      = 0.5f;
  made->neighbour = s.pantry;
  s.pantry->label     = "flour";
  s.pantry->offset    = engine::Vector3(0.1f, 0.2f, 0.3f);
  s.pantry->neighbour = s.cellar;
  // Three kinds of entry in one list: an empty one, an inactive scene object and a jar made during
  // play. The last can be resolved only once the load has made that jar again.
  s.pantry->shelf     = {nullptr, s.cellar, made};
  // The outfit is not applied together with the plain values; the load waits for it, and so it
  // shows up in the progress count of the second run.
  s.pantry->outfit    = std::make_shared<Outfit>();
  s.pantry->outfit->clothing = {"apron"};
  s.cellar->count = 7;
  s.cellar->transform()->SetPosition(engine::Vector3(-4, 0, 1));

  LogCapture log;
  ASSERT_TRUE(s.director->Save());
  // The save folder does not exist before the first save, so Save has to create it.
  EXPECT_TRUE(log.HasLine("Creating directory..."));
  EXPECT_TRUE(log.HasLine("[Persistance] Saved File!"));
  // Kept for the end of the test, where the backup is compared with this text.
  const std::string text = ReadAll(savePath());
  // A list with nothing in it is still written, as an empty list. The loading panel takes no part
  // in saving, so its name must not appear anywhere in the text.
  EXPECT_NE(text.find("\"companionAssets\": []"), std::string::npos);
  EXPECT_EQ(text.find("Loading panel"), std::string::npos);

  // Ends the first run but leaves the files on disk, so whatever the second scene holds beyond its
  // built values must have come through the file.
  NewProcess();
  Scene t = Build();
  log.Clear();
  const std::vector<std::string> progress = RunLoad(t);
  // The outfit is the one value restored later; no companions are saved.
  EXPECT_EQ(progress, (std::vector<std::string>{"正在解析第 1 个资源", "正在初始化第 0 个人物"}));
  EXPECT_TRUE(log.HasLine("[Persistance] Loaded storage variables..."));
  EXPECT_TRUE(log.HasLine("[Persistance] Loaded file!"));
  EXPECT_TRUE(t.afterHints->activeSelf());
  EXPECT_FALSE(t.panel->gameObject()->activeSelf());

  EXPECT_FLOAT_EQ(t.settings->musicVolume(), 0.25f);
  EXPECT_FLOAT_EQ(t.settings->worldTime(), 4);
  EXPECT_EQ(t.pantry->label, "flour");
  EXPECT_EQ(t.pantry->offset, engine::Vector3(0.1f, 0.2f, 0.3f));
  EXPECT_EQ(t.pantry->neighbour.Get(), t.cellar);  // found although inactive
  EXPECT_EQ(t.cellar->count, 7);
  EXPECT_EQ(t.cellar->transform()->position(), engine::Vector3(-4, 0, 1));
  ASSERT_TRUE(t.pantry->outfit);
  EXPECT_EQ(t.pantry->outfit->clothing, std::vector<std::string>{"apron"});
  // A scene object exists before its record is read, so it wakes once when built and again when
  // its values are in. The jar made from a template is checked for a single wake-up further down.
  EXPECT_EQ(t.pantry->awakeCount, 2);  // at creation and after its values

  // The remade jar must carry its old session name, not a freshly numbered one, or saved
  // references such as the pantry's shelf could not find it.
  GameObject* restored = GameObject::Find(madeName, true);
  ASSERT_TRUE(restored);
  Jar* again = restored->GetComponent<Jar>();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->awakeCount, 1);  // only after its values
  EXPECT_FLOAT_EQ(again->fill, 0.5f);
  EXPECT_EQ(again->neighbour.Get(), t.pantry);
  EXPECT_EQ(again->transform()->position(), engine::Vector3(1, 2, 3));
  ASSERT_EQ(t.pantry->shelf.size(), 3u);
  // The empty entry keeps its place. Dropping it would shift the cellar and the jar one slot
  // forward.
  EXPECT_FALSE(t.pantry->shelf[0]);
  EXPECT_EQ(t.pantry->shelf[1].Get(), t.cellar);
  EXPECT_EQ(t.pantry->shelf[2].Get(), again);

  // Saving the restored world writes the same values again; the old file becomes the backup.
  ASSERT_TRUE(t.director->Save());
  // The backup must match the first save byte for byte, so the file is kept as it was and not
  // written anew from the loaded values.
  EXPECT_EQ(ReadAll(savePath().string() + ".bak"), text);
}

// Covers both waits of the load, first for the cards and then for the companions, and the way back
// into the file. The two records differ on purpose: the first has an outfit and a position, the
// second has indices that match nothing in this scene.
TEST_F(LoadTest, TwoCompanionsCountDownTheirCardsThenTheirRestoration) {
  GameDirector::QuomFile file;
  file.languageName = "english";
  GameDirector::QuomFile::SerializedAsset first("Companion_9");
  first.properties = {{"outfit", 16, "1*hat"}};  // a piece the test's wardrobe lacks: stored, nothing worn
  // A position away from the origin, so the first companion can be recognised after the load and
  // again in the new save.
  first.transform.position = engine::Vector3(3, 0, 4);
  file.companionAssets.emplace_back("a.png", first);
  file.companionAssets.emplace_back("b.png", GameDirector::QuomFile::SerializedAsset("Companion_10"));
  // Two built-in cards with nothing on their heads.
  WriteAll(folder / "content" / "models" / "a.json", "{}");
  WriteAll(folder / "content" / "models" / "b.json", "{}");
  // The scene has neither a service 5 nor a behaviour 2. Each is expected to be logged and passed
  // over, with the companion still restored.
  file.companionAssets.back().serviceIndex = 5;
  file.companionAssets.back().activeTaskSession.taskIndex = 2;
  WriteAll(savePath(), SaveFiles::ToText(file));

  Scene s = Build({.pooledCompanions = 2});
  LogCapture log;
  // The numbers are what is still to be done. Two cards are outstanding at first; when the next
  // text is seen, one companion is left, because the other needed no wait.
  const std::vector<std::string> progress = RunLoad(s);
  // The first waits a frame for her outfit; the second is restored at once.
  EXPECT_EQ(progress, (std::vector<std::string>{"正在解析第 2 个资源", "正在初始化第 1 个人物"}));
  EXPECT_TRUE(log.HasLine("[Companion] Loaded a.png"));
  EXPECT_TRUE(log.HasLine("[Companion] Loaded b.png"));
  EXPECT_TRUE(log.Contains("[Companion] No town service 5 to employ "));
  EXPECT_TRUE(log.Contains("[Companion] No behaviour 2 to restore for "));
  // The list of characters is static, not part of a director, so NewProcess has to empty it
  // between runs for counts like this one to hold.
  EXPECT_EQ(GameDirector::characters().Count(), 2u);
  for (Ref<Character> c : GameDirector::characters().objects) {
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->gameObject()->activeInHierarchy());
  }
  // The order of the registry is not part of what is tested, so either entry may be the one that
  // stands at the saved position.
  const bool placed = GameDirector::characters().objects[0]->transform()->position() == engine::Vector3(3, 0, 4) ||
                      GameDirector::characters().objects[1]->transform()->position() == engine::Vector3(3, 0, 4);
  EXPECT_TRUE(placed);

  // They save as companion records, not as plain objects.
  ASSERT_TRUE(s.director->Save());
  GameDirector::QuomFile saved;
  std::string error;
  ASSERT_EQ(SaveFiles::Read(saved, error), SaveFiles::ReadResult::LOADED);
  ASSERT_EQ(saved.companionAssets.size(), 2u);
  EXPECT_EQ(saved.companionAssets[0].sourceCardFilename, "a.png");
  EXPECT_EQ(saved.companionAssets[0].propertiesAsset.transform.position, engine::Vector3(3, 0, 4));
  // Calling rfind with position 0 can match only at the start of the name, so this asks whether
  // the name begins with "Companion".
  for (const auto& a : saved.serializedAssets) EXPECT_EQ(a.sessionReferenceName.rfind("Companion", 0), std::string::npos);
}

// Every record in this file fails or restores nothing, and the scene has no pool. The load must
// still count each one as done; a single one left waiting would keep RunLoad from seeing the end.
TEST_F(LoadTest, TheLoadFinishesWhenNoCompanionCanBeHadOrAnObjectIsMissing) {
  GameDirector::QuomFile file;
  file.companionAssets.emplace_back("a.png", GameDirector::QuomFile::SerializedAsset("Companion_9"));
  GameDirector::QuomFile::SerializedAsset ghost;
  // A record with this flag names an object of the scene; one without it is made from a template.
  // Ghost_9 therefore misses in the scene, while the next record misses among the templates.
  ghost.targetsSceneAsset = true;
  ghost.assetName = ghost.sessionReferenceName = "Ghost_9";  // the scene changed since the save
  file.serializedAssets.push_back(ghost);
  GameDirector::QuomFile::SerializedAsset gone;
  gone.assetName = "NoSuchTemplate";
  gone.sessionReferenceName = "NoSuchTemplate_12";
  file.serializedAssets.push_back(gone);
  file.serializedAssets.push_back(GameDirector::QuomFile::SerializedAsset("NewResident_3"));  // no log
  WriteAll(savePath(), SaveFiles::ToText(file));

  Scene s = Build();
  LogCapture log;
  RunLoad(s);
  EXPECT_TRUE(log.HasLine("[Companion] targetCompanion is null!"));
  EXPECT_TRUE(log.HasLine("[ITEM] Could not find prefab named Ghost_9"));
  // The message names the template, not the session name NoSuchTemplate_12.
  EXPECT_TRUE(log.HasLine("[ITEM] Could not find prefab named NoSuchTemplate"));
  // Two messages for three unmatched records: the ghost and the unknown template are reported, and
  // NewResident_3 passes silently.
  EXPECT_EQ(log.Count("[ITEM] Could not find prefab named"), 2u);
  EXPECT_EQ(s.director->languageName(), "english");
}

// Whatever the load could not bring back has to survive the next save, or a changed scene or a
// small pool would cost the player those records. Two different ways of losing companions are run
// through the same checks.
TEST_F(LoadTest, RecordsTheLoadDidNotRestoreAreWrittenBackUnchangedByTheNextSave) {
  using SerializedAsset = GameDirector::QuomFile::SerializedAsset;
  struct Case {
    const char* label;
    int         pooled;
    bool        failingValue;  // a value that cannot start ends both waits before any card is in
    size_t      restored;      // companions the load brings back
  };
  // In the first case two companions are available but none comes back; in the second the pool
  // holds one for two records, so a.png is restored and b.png is left over.
  const Case cases[] = {{"the waits end before the cards are in", 2, true, 0}, {"the pool runs short", 1, false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    NewProcess();
    // NewProcess leaves the files alone, so the folder is cleared by hand. Otherwise the second
    // case would start with the backup of the first.
    fs::remove_all(folder / "Saves");
    GameDirector::QuomFile file;
    SerializedAsset ghost;
    ghost.targetsSceneAsset = true;
    ghost.assetName = ghost.sessionReferenceName = "Ghost_9";  // the scene changed since the save
    ghost.properties = {{"label", 1, "boo"}};
    file.serializedAssets.push_back(ghost);
    SerializedAsset gone;
    gone.assetName            = "NoSuchTemplate";
    gone.sessionReferenceName = "NoSuchTemplate_12";
    gone.transform.position   = engine::Vector3(1, 2, 3);
    file.serializedAssets.push_back(gone);
    file.serializedAssets.push_back(SerializedAsset("NewResident_3"));  // restores nothing by design
    if (c.failingValue) {
      SerializedAsset pantry;
      pantry.targetsSceneAsset = true;
      pantry.assetName = pantry.sessionReferenceName = "Pantry_2";
      // This outfit value cannot start loading, which ends the waits early. Its object is still in
      // the scene and will save itself, so the record must not also be written back.
      pantry.properties = {{"outfit", 17, "x"}};
      file.serializedAssets.push_back(pantry);
    }
    file.companionAssets.emplace_back("a.png", SerializedAsset("Companion_20"));
    file.companionAssets.emplace_back("b.png", SerializedAsset("Companion_21"));
    // Set on b.png, the record that is left over in both cases, so finding the 3 again shows the
    // whole record was kept and not just its card name.
    file.companionAssets[1].serviceIndex = 3;
    WriteAll(savePath(), SaveFiles::ToText(file));

    Scene s = Build({.pooledCompanions = c.pooled});
    RunLoad(s);
    EXPECT_EQ(GameDirector::characters().Count(), c.restored);
    LogCapture log;
    ASSERT_TRUE(s.director->Save());
    GameDirector::QuomFile saved;
    std::string error;
    ASSERT_EQ(SaveFiles::Read(saved, error), SaveFiles::ReadResult::LOADED);
    ASSERT_EQ(saved.companionAssets.size(), 2u);
    // The last entry is b.png either way. With nothing restored the list holds the kept a.png and
    // b.png; with one restored, a.png saved itself first and b.png follows.
    const auto& kept = saved.companionAssets.back();  // written back after those that saved themselves
    EXPECT_EQ(kept.sourceCardFilename, "b.png");
    EXPECT_EQ(kept.serviceIndex, 3);
    EXPECT_EQ(kept.propertiesAsset.sessionReferenceName, "Companion_21");
    // Returns a pointer into the list just read, or null when the name is absent. Callers assert
    // it before use, and the list must not change while the pointer is held.
    auto find = [&](const std::string& name) -> const SerializedAsset* {
      for (const auto& a : saved.serializedAssets)
        if (a.sessionReferenceName == name) return &a;
      return nullptr;
    };
    const SerializedAsset* ghostAgain = find("Ghost_9");
    ASSERT_TRUE(ghostAgain);
    EXPECT_TRUE(ghostAgain->targetsSceneAsset);
    ASSERT_EQ(ghostAgain->properties.size(), 1u);
    EXPECT_EQ(ghostAgain->properties[0].value, "boo");
    const SerializedAsset* goneAgain = find("NoSuchTemplate_12");
    ASSERT_TRUE(goneAgain);
    EXPECT_EQ(goneAgain->transform.position, engine::Vector3(1, 2, 3));
    // Unlike the ghost and the unknown template, this record is dropped: it restores nothing when
    // loaded, so nothing is lost.
    EXPECT_FALSE(find("NewResident_3"));
    ASSERT_TRUE(find("Pantry_2"));  // the object saved itself, once
    // Exactly one record in both cases. In the first the old file held one too, and writing that
    // back beside the object's own would give two for the same name.
    EXPECT_EQ(std::count_if(saved.serializedAssets.begin(), saved.serializedAssets.end(),
                            [](const SerializedAsset& a) { return a.sessionReferenceName == "Pantry_2"; }),
              1);
  }
}

// One bad name or kind must not lose a record for good: it goes back into the file as it was,
// through any number of saves; a companion whose card name alone does not read comes back.
TEST_F(LoadTest, RecordsWhoseNamesDoNotReadAreKeptAsTheyWereThroughEverySave) {
  // Well past the 1024 bytes a card name may have, so it is refused for its length and not for its
  // type.
  const std::string longCard(5000, 'x');
  // One fault per record: a name that is a number, a record that is no object, a flag that is a
  // string, and a name of 2000 characters. None of them can be matched to an object, so each is
  // kept whole.
  const std::vector<std::string> keptAssets = {
      R"({"assetName":5,"sessionReferenceName":"Cup_3"})", R"(7)",
      R"({"targetsSceneAsset":"yes","assetName":"Pantry_2","sessionReferenceName":"Pantry_2"})",
      R"({"assetName":"Cup","sessionReferenceName":")" + std::string(2000, 'c') + R"("})"};
  // The same idea for companions: a bare number, properties that are a list, a session name that
  // is a number and an asset name that is a list. Here the fault lies in more than the card name,
  // so no companion is made from them.
  const std::vector<std::string> keptCompanions = {
      R"(5)", R"({"sourceCardFilename":"a.png","propertiesAsset":[]})",
      R"({"sourceCardFilename":"b.png","propertiesAsset":{"sessionReferenceName":5,"properties":[]}})",
      R"({"sourceCardFilename":"c.png","propertiesAsset":{"assetName":[],"sessionReferenceName":"Companion_9"}})"};
  // The text is put together by hand because SaveFiles::ToText starts from typed fields, which
  // cannot hold a number where a name belongs.
  std::string text = R"({"languageName": "english", "serializedAssets": [)";
  for (size_t i = 0; i < keptAssets.size(); ++i) text += (i ? ", " : "") + keptAssets[i];
  text += R"(], "companionAssets": [)";
  // Each record is followed by a comma here, unlike in the list above, because two more companions
  // come after the last one.
  for (const std::string& record : keptCompanions) text += record + ", ";
  text += R"({"sourceCardFilename": 5, "propertiesAsset": {"sessionReferenceName": "Companion_7"}},)";
  text += R"( {"sourceCardFilename": ")" + longCard + R"(", "propertiesAsset": {"sessionReferenceName": "Companion_8"}}]})";
  WriteAll(savePath(), text);

  // The first run reads the hand-written file, the second reads what the first one saved. Records
  // that survived one save but were changed by it would be caught in the second round.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "the first save" : "the save after it");
    NewProcess();
    LogCapture log;
    // Four are available and two are expected, so it is the records and not a short pool that keep
    // the others out.
    Scene s = Build({.pooledCompanions = 4});
    RunLoad(s);
    // The messages about Companion_7 and Companion_8 belong to the first run. They then save
    // themselves without the bad card names, so the second file no longer gives cause for them.
    if (run == 0) {
      EXPECT_TRUE(log.Contains("[Persistance] Skipped the card name of Companion_7: \"sourceCardFilename\" is not a "
                               "string; she comes back without a card"));
      EXPECT_TRUE(log.Contains("[Persistance] Skipped the card name of Companion_8: \"sourceCardFilename\" is longer "
                               "than 1024 bytes; she comes back without a card"));
      EXPECT_TRUE(log.Contains("[Persistance] Skipped record 0 of \"companionAssets\": the record is not an object; kept as it is"));
    }
    EXPECT_EQ(GameDirector::characters().Count(), 2u) << "the two without a card";
    ASSERT_TRUE(s.director->Save());
    engine::Json saved;
    std::string  error;
    ASSERT_TRUE(engine::ParseJson(ReadAll(savePath()), saved, error)) << error;
    // Looks for the record by parsed value, so indentation and spacing in the saved text do not
    // matter. A record that does not parse counts as not found.
    auto holds = [&](const char* list, const std::string& record) {
      engine::Json wanted;
      std::string  e;
      if (!engine::ParseJson(record, wanted, e)) return false;
      for (const engine::Json& r : saved[list])
        if (r == wanted) return true;
      return false;
    };
    // The message is cut to 80 characters because one of the records carries a name of 2000.
    for (const std::string& r : keptAssets) EXPECT_TRUE(holds("serializedAssets", r)) << r.substr(0, 80);
    for (const std::string& r : keptCompanions) EXPECT_TRUE(holds("companionAssets", r)) << r;
    // The two that came back saved themselves, without a card (the bad names are kept in
    // save.quom.partial, the copy of the file as it was).
    EXPECT_EQ(saved["companionAssets"].size(), keptCompanions.size() + 2);
  }
  EXPECT_TRUE(fs::exists(savePath().string() + ".partial"));
}

TEST_F(LoadTest, ARecordAppliesOnlyToAnObjectThatTakesPartInSaving) {
  const std::string text = R"({"serializedAssets": [
      {"targetsSceneAsset": true, "assetName": "Pantry_2", "sessionReferenceName": "Pantry_2",
       "properties": [{"name": "label", "storageIndex": 1, "value": "saved"}],
       "transform": {"position": {"x": 5, "y": 5, "z": 5}}},
      {"targetsSceneAsset": true, "assetName": "Companion", "sessionReferenceName": "Companion",
       "transform": {"position": {"x": 7, "y": 0, "z": 7}}}]})";
  WriteAll(savePath(), text);
  Scene s = Build({.pooledCompanions = 1});
  // Set between Build and the first frame, so the load finds the pantry already opted out when it
  // reaches the record.
  s.pantry->disablePersistance = true;
  // The second record is aimed at this object. Its bare name equals the saved session name, so a
  // lookup by name alone would find it and move a companion still waiting in the pool.
  GameObject* pooled = s.pool->transform()->GetChild(0)->gameObject();
  ASSERT_EQ(pooled->name(), "Companion");  // her creation has not run yet
  LogCapture log;
  RunLoad(s);
  EXPECT_EQ(s.pantry->label, "");
  // One wake-up, against two in the round-trip test: the skipped record must not trigger the
  // wake-up that follows restored values either.
  EXPECT_EQ(s.pantry->awakeCount, 1);
  EXPECT_EQ(s.pantry->transform()->position(), engine::Vector3(0, 0, 0));
  EXPECT_EQ(pooled->transform()->position(), engine::Vector3(0, 0, 0));
  EXPECT_TRUE(log.HasLine("[PERSISTANCE] Skipped the record of Pantry_2: its object does not take part in saving"));
  EXPECT_TRUE(log.HasLine("[PERSISTANCE] Skipped the record of Companion: its object does not take part in saving"));
}

// A save during the load would write a half-restored world over the player's file. The test stops
// the load at several points, tries to save, and then lets the same load run to its end.
TEST_F(LoadTest, SavingIsRefusedUntilTheLoadHasFinishedAndLeavesTheSaveUntouched) {
  GameDirector::QuomFile file;
  GameDirector::QuomFile::SerializedAsset settings;
  settings.targetsSceneAsset = true;
  settings.assetName = settings.sessionReferenceName = "Settings_1";
  settings.properties = {{"musicVolume", 10, "0.25"}};
  file.serializedAssets.push_back(settings);
  // Two companions keep the load going for some frames.
  file.companionAssets.emplace_back("a.png", GameDirector::QuomFile::SerializedAsset("Companion_9"));
  file.companionAssets.emplace_back("b.png", GameDirector::QuomFile::SerializedAsset("Companion_10"));
  const std::string text = SaveFiles::ToText(file);
  // With 0 frames the load has not even begun, since the director's first frame starts it; 1 and 2
  // stop it while it is under way.
  for (int frames : {0, 1, 2}) {
    SCOPED_TRACE(frames);
    NewProcess();
    fs::remove_all(folder / "Saves");
    WriteAll(savePath(), text);
    Scene s = Build({.pooledCompanions = 2});
    Frames(frames);
    ASSERT_FALSE(s.director->loadFinished());
    LogCapture log;
    EXPECT_FALSE(s.director->Save());
    EXPECT_TRUE(log.HasLine("[Persistance] Not saving: the save file has not finished loading"));
    EXPECT_FALSE(log.Contains("[Persistance] Saved File!"));
    EXPECT_EQ(ReadAll(savePath()), text);
    // Counts the entries of the folder. One means that the refused save left no temporary file and
    // no backup beside the original.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "Saves"), fs::directory_iterator()), 1);

    // The refusal must not disturb the load: it goes on from where it stood, saving then works,
    // and both companions are still there.
    RunLoad(s);
    ASSERT_TRUE(s.director->Save());
    GameDirector::QuomFile saved;
    std::string error;
    ASSERT_EQ(SaveFiles::Read(saved, error), SaveFiles::ReadResult::LOADED);
    EXPECT_EQ(saved.companionAssets.size(), 2u);
  }
}

// [SECTION] Damaged files

TEST_F(LoadTest, AFileThatDoesNotReadIsMovedAsideAndTheGameMakesAFirstStart) {
  // Four ways of not being a save: cut off, binary, nested 5000 levels deep, and valid JSON whose
  // top level is a list. The binary one is given with its length, because a plain C string would
  // end at its first zero byte.
  const std::vector<std::pair<const char*, std::string>> files = {
      {"truncated", "{\n    \"languageName\": \"english\",\n    \"serializedAssets\": [\n        {\n"},
      {"garbage", std::string("\x89PNG\r\n\x1a\n\x00\x00 not a save", 22)},
      {"deep", std::string(5000, '[') + std::string(5000, ']')},
      {"not a record", "[1, 2, 3]"},
  };
  for (const auto& [label, content] : files) {
    SCOPED_TRACE(label);
    NewProcess();
    fs::remove_all(folder / "Saves");
    WriteAll(savePath(), content);
    Scene s = Build();
    LogCapture log;
    RunLoad(s);
    EXPECT_TRUE(log.HasLine("[Persistance] ERROR Could not load QuomFile!"));
    EXPECT_FLOAT_EQ(s.settings->worldTime(), 2.5f);  // the first start ran
    EXPECT_FALSE(fs::exists(savePath()));
    // The file is moved aside with its bytes unchanged, the zero bytes of the binary case
    // included, so nothing the player had is lost.
    EXPECT_EQ(ReadAll(savePath().string() + ".broken"), content);
    // A later save leaves the user's old file alone.
    ASSERT_TRUE(s.director->Save());
    EXPECT_EQ(ReadAll(savePath().string() + ".broken"), content);
    // Moving the file aside left no save in place, so the first save has nothing to turn into a
    // backup.
    EXPECT_FALSE(fs::exists(savePath().string() + ".bak"));
  }
}

TEST_F(LoadTest, AFileOverTheSizeCapIsNotReadAndKeptAside) {
  // The file has to exist before it can be resized, and it ends up one byte over the limit, the
  // smallest size that must be refused.
  WriteAll(savePath(), "{}");
  fs::resize_file(savePath(), SaveFiles::kMaxFileBytes + 1);  // sparse: no real data to read
  Scene s = Build();
  LogCapture log;
  RunLoad(s);
  EXPECT_TRUE(log.HasLine("[Persistance] ERROR Could not load QuomFile!"));
  EXPECT_TRUE(log.Contains("over the limit"));
  // The size shows that the whole file was moved aside and not a shortened copy of it.
  EXPECT_EQ(fs::file_size(savePath().string() + ".broken"), SaveFiles::kMaxFileBytes + 1);
  // A second broken file does not replace the first.
  WriteAll(savePath(), "oops");
  NewProcess();
  Scene t = Build();
  RunLoad(t);
  EXPECT_EQ(fs::file_size(savePath().string() + ".broken"), SaveFiles::kMaxFileBytes + 1);
  // The first broken file keeps the plain name, and the next one gets the number 2.
  EXPECT_EQ(ReadAll(savePath().string() + ".broken.2"), "oops");
}

// The file is well formed but its values are not usable as they stand. Each is corrected or passed
// over by itself, so none of them may stop the load or get the file moved aside.
TEST_F(LoadTest, ValuesOutOfRangeAreCheckedAndTheLoadStillFinishes) {
  const std::string text = R"({
    "languageName": "../../../etc/passwd",
    "serializedAssets": [
        {"targetsSceneAsset": true, "assetName": "Settings_1", "sessionReferenceName": "Settings_1",
         "properties": [
            {"name": "dayNightCycleSpeedIndex", "storageIndex": 11, "value": "9"},
            {"name": "vrControls", "storageIndex": 8, "value": "-3"},
            {"name": "musicVolume", "storageIndex": 10, "value": "1e39"}
         ]},
        {"targetsSceneAsset": true, "assetName": "Pantry_2", "sessionReferenceName": "Pantry_2",
         "properties": [
            {"name": "label", "storageIndex": 14, "value": "x"}
         ],
         "transform": {"position": {"x": 1, "y": 2, "z": 3}, "rotation": {"x": 0, "y": 0, "z": 0, "w": 2}}}
    ],
    "companionAssets": [{"sourceCardFilename": "../secret.png", "serviceIndex": -7,
                         "activeTaskSession": {"taskIndex": -1}}]
})";
  WriteAll(savePath(), text);
  Scene s = Build({.pooledCompanions = 1});
  // Set before the load, so the check below can tell a value that was left alone from one that was
  // reset.
  s.pantry->label = "kept";
  LogCapture log;
  RunLoad(s);
  // The saved language is a path and not a known name, so the director ends up with English
  // instead.
  EXPECT_EQ(s.director->languageName(), "english");
  // The saved 9 ends up as 4, and the -3 for the controls in the next check as TRACKPAD. Neither
  // raw number may reach code that uses it as an index.
  EXPECT_EQ(s.settings->dayNightCycleSpeedIndex(), 4);
  EXPECT_EQ(s.settings->vrControls(), Player::VRControlType::TRACKPAD);
  EXPECT_FLOAT_EQ(s.settings->musicVolume(), 0);  // beyond the float range reads 0
  EXPECT_EQ(s.pantry->label, "kept");  // another kind's value does not fit
  EXPECT_TRUE(log.HasLine("[PERSISTANCE] Could not apply property value. Mismatching type? [label] val:x"));
  // The saved rotation (0, 0, 0, 2) has length 2. Scaled to length 1 it is (0, 0, 0, 1), the
  // identity.
  EXPECT_EQ(s.pantry->transform()->rotation(), engine::Quaternion::identity());
  EXPECT_TRUE(log.Contains("Could not load card \"../secret.png\""));
  EXPECT_FALSE(log.Contains("[Companion] Loaded ../secret.png"));
  // These two messages also show that the companion was restored without her card: her service and
  // behaviour were still looked up, with the negative numbers reported as missing.
  EXPECT_TRUE(log.Contains("[Companion] No town service -7 to employ "));
  EXPECT_TRUE(log.Contains("[Companion] No behaviour -1 to restore for "));
  EXPECT_TRUE(log.HasLine("[Persistance] Loaded file!"));
  EXPECT_FALSE(fs::exists(savePath().string() + ".broken"));  // it read: nothing moved
}

// Follows a player's world through a damaged save: the backup is loaded, a run without saving
// loads it again, and two further saves must not lose it. A last part covers a backup that does
// not read either.
TEST_F(LoadTest, AnUnreadableSaveFallsBackToTheBackupAndThePlayersWorldSurvivesTwoSaves) {
  {
    Scene s = Build();
    RunLoad(s);
    s.settings->m_musicVolume = 0.25f;
    s.settings->m_worldTime   = 4;
    ASSERT_TRUE(s.director->Save());
    ASSERT_TRUE(s.director->Save());
  }
  const std::string good   = ReadAll(savePath());
  const std::string backup = savePath().string() + ".bak";
  struct Case {
    const char*                        label;
    std::function<void(const fs::path&)> damage;
    const char*                        reason;
  };
  // A pipe is a special danger: opening one to read normally waits until somebody writes to it, so
  // the load has to look at the kind of file before opening it.
  const Case cases[] = {
      {"truncated", [&](const fs::path& p) { WriteAll(p, good.substr(0, good.size() / 2)); }, ""},
      {"a folder", [](const fs::path& p) { fs::create_directories(p / "inside"); }, "a folder is in the place of the file"},
      {"a pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, "a pipe, socket or device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    NewProcess();
    fs::remove_all(folder / "Saves");
    // Written before the damage is done, because this also creates the folder again and mkfifo
    // does not create missing parent folders.
    WriteAll(backup, good);
    c.damage(savePath());
    Scene s = Build();
    LogCapture log;
    RunLoad(s);
    EXPECT_TRUE(log.HasLine("[Persistance] ERROR Could not load QuomFile!"));
    EXPECT_TRUE(log.Contains(c.reason));
    EXPECT_TRUE(log.HasLine("[Persistance] The save does not read; loaded the backup " + backup));
    // The scene is built anew, so 0.25 and 4 can come only from the backup; a first start would
    // have given the time 2.5.
    EXPECT_FLOAT_EQ(s.settings->musicVolume(), 0.25f);
    EXPECT_FLOAT_EQ(s.settings->worldTime(), 4);  // no first start
    EXPECT_TRUE(fs::exists(savePath().string() + ".broken"));

    // A run that ends without saving leaves only the backup: the next run loads it again.
    NewProcess();
    // The damaged file was moved aside in the run before, so now there is no save at all. That is
    // a different case from an unreadable one and has its own message.
    Scene again = Build();
    log.Clear();
    RunLoad(again);
    EXPECT_TRUE(log.HasLine("[Persistance] No save file; loaded the backup " + backup));
    EXPECT_FLOAT_EQ(again.settings->musicVolume(), 0.25f);

    ASSERT_TRUE(again.director->Save());
    EXPECT_EQ(ReadAll(backup), good);  // the first save keeps the backup it loaded
    // From the second save on, the file replaced is one this run wrote, so by then both the save
    // and the backup hold the player's world.
    ASSERT_TRUE(again.director->Save());
    NewProcess();
    Scene t = Build();
    RunLoad(t);
    EXPECT_FLOAT_EQ(t.settings->musicVolume(), 0.25f);
  }

  // Neither reads: a first start, and the broken backup is not what the first save replaces.
  NewProcess();
  fs::remove_all(folder / "Saves");
  WriteAll(savePath(), "not a save");
  WriteAll(backup, "not one either");
  Scene s = Build();
  LogCapture log;
  RunLoad(s);
  EXPECT_TRUE(log.Contains("[Persistance] The backup " + backup + " does not read either: "));
  EXPECT_FLOAT_EQ(s.settings->worldTime(), 2.5f);
  ASSERT_TRUE(s.director->Save());
  // The unreadable backup stays as it is: the damaged save was moved aside, so the first save
  // finds no file to put in the backup's place.
  EXPECT_EQ(ReadAll(backup), "not one either");
}

TEST_F(LoadTest, ManyOldBrokenFilesArePrunedSoTheNewOneIsKeptAndTheBackupLoads) {
  {
    Scene s = Build();
    RunLoad(s);
    s.settings->m_musicVolume = 0.25f;
    ASSERT_TRUE(s.director->Save());
    // The second save is needed to get a backup at all, since the first one finds no older file to
    // keep.
    ASSERT_TRUE(s.director->Save());
  }
  const std::string backup = savePath().string() + ".bak";
  const std::string good   = ReadAll(backup);
  const std::string broken = savePath().string() + ".broken";
  // Fills every name from the plain one up to .100, in rising order, so number and age agree. The
  // next broken file has to take .101.
  for (int n = 1; n <= 100; ++n) WriteAll(n == 1 ? broken : broken + "." + std::to_string(n), "old " + std::to_string(n));
  WriteAll(savePath(), "not a save");

  NewProcess();
  Scene s = Build();
  RunLoad(s);
  EXPECT_FLOAT_EQ(s.settings->musicVolume(), 0.25f);
  EXPECT_EQ(ReadAll(broken + ".101"), "not a save");
  int kept = 0;
  // Counts the names that begin with "save.quom.broken"; each comparison adds 0 or 1. The total
  // must equal the limit with the new file included.
  for (const auto& entry : fs::directory_iterator(folder / "Saves"))
    kept += entry.path().filename().string().rfind("save.quom.broken", 0) == 0;
  EXPECT_EQ(kept, SaveFiles::kKeptBroken);
  // The oldest go first: the plain name is gone while .92 and the new .101 remain. Pruning in the
  // other order would throw away the file that was just set aside.
  EXPECT_FALSE(fs::exists(broken));
  EXPECT_EQ(ReadAll(broken + ".92"), "old 92");
  ASSERT_TRUE(s.director->Save());
  EXPECT_EQ(ReadAll(backup), good);
}

TEST_F(LoadTest, ASaveThatCannotBeMovedAsideIsNeverSavedOver) {
  WriteAll(savePath(), "not a save");
  // Takes the place of the rename and fails the way the system call does, with -1 and errno set.
  // It must be in place before RunLoad, because the load is what moves an unreadable file aside.
  SaveFiles::renameAside = [](const char*, const char*) {
    errno = EACCES;
    return -1;
  };
  Scene s = Build();
  LogCapture log;
  RunLoad(s);
  EXPECT_TRUE(log.Contains("[Persistance] Saving is off for this run: "));
  // With the old file still in its place, a save would overwrite the one copy the player has, so
  // saving stays off for the whole run.
  EXPECT_FALSE(s.director->Save());
  EXPECT_TRUE(log.Contains("[Persistance] ERROR Could not write the save file: saving is off for this run"));
  EXPECT_EQ(ReadAll(savePath()), "not a save");
  EXPECT_FALSE(fs::exists(savePath().string() + ".bak"));
}

// Two faults of different kinds in one record: a value of the wrong JSON type is skipped, and a
// text that is no finite number reads as 0. The properties around them and the next record must
// still apply.
TEST_F(LoadTest, OneBadPropertyIsSkippedAloneAndTheFileIsKeptAsItWasBeforeTheNextSave) {
  const std::string text = R"({"serializedAssets": [
      {"targetsSceneAsset": true, "assetName": "Settings_1", "sessionReferenceName": "Settings_1",
       "properties": [{"name": "pressToTurn", "storageIndex": 13, "value": 1},
                      {"name": "musicVolume", "storageIndex": 10, "value": "0.25"},
                      {"name": "mouseSensitivity", "storageIndex": 10, "value": "NaN"},
                      {"name": "dayNightCycleSpeedIndex", "storageIndex": 11, "value": "2"}]},
      {"targetsSceneAsset": true, "assetName": "Pantry_2", "sessionReferenceName": "Pantry_2",
       "properties": [{"name": "label", "storageIndex": 1, "value": "kept"}],
       "transform": {"position": {"x": 1, "y": 2, "z": 3}}}]})";
  WriteAll(savePath(), text);
  Scene s = Build();
  LogCapture log;
  RunLoad(s);
  EXPECT_TRUE(log.HasLine("[Persistance] Skipped property \"pressToTurn\" of Settings_1: \"value\" is not a string"));
  EXPECT_TRUE(log.HasLine("[Property Value] mouseSensitivity holds NaN, which is no finite number; it reads as 0"));
  EXPECT_FLOAT_EQ(s.settings->musicVolume(), 0.25f);
  EXPECT_EQ(s.settings->dayNightCycleSpeedIndex(), 2);
  EXPECT_EQ(s.pantry->label, "kept");
  EXPECT_EQ(s.pantry->transform()->position(), engine::Vector3(1, 2, 3));

  // The copy holds the file with the skipped property still in it, since the next save writes that
  // property from the live settings.
  const std::string partial = savePath().string() + ".partial";
  EXPECT_FALSE(fs::exists(partial));  // only a save puts anything at risk
  ASSERT_TRUE(s.director->Save());
  EXPECT_EQ(ReadAll(partial), text);
  ASSERT_TRUE(s.director->Save());
  // One copy is enough: after the first save the file on disk is this run's own, and copying it
  // again would just add files.
  EXPECT_FALSE(fs::exists(partial + ".2"));
}

// [SECTION] Interrupted and failed saves

TEST_F(LoadTest, ASaveInterruptedBeforeTheRenameLeavesTheOldSaveLoadable) {
  Scene s = Build();
  RunLoad(s);
  s.settings->m_musicVolume = 0.25f;
  ASSERT_TRUE(s.director->Save());
  const std::string good = ReadAll(savePath());

  // A value unlike the saved 0.25, so the next run shows which of the two saves it loaded.
  s.settings->m_musicVolume = 0.75f;
  // Save writes a temporary file and then renames it over the old one. Returning false stops it
  // between the two steps, when the new text is on disk but the old save is still in place.
  SaveFiles::beforeRename = [] { return false; };  // the process dies here
  LogCapture log;
  EXPECT_FALSE(s.director->Save());
  EXPECT_FALSE(log.Contains("[Persistance] Saved File!"));
  EXPECT_TRUE(log.HasLine("[Persistance] ERROR Could not write the save file: interrupted before the rename"));
  EXPECT_EQ(ReadAll(savePath()), good);

  NewProcess();
  Scene t = Build();
  RunLoad(t);
  EXPECT_FLOAT_EQ(t.settings->musicVolume(), 0.25f);
  ASSERT_TRUE(t.director->Save());  // the leftover temporary file does not get in the way
  EXPECT_FALSE(fs::exists(savePath().string() + ".tmp"));
}

TEST_F(LoadTest, ASaveThatCannotBeWrittenIsReportedAndKeepsTheLastGoodSave) {
  Scene s = Build();
  RunLoad(s);
  ASSERT_TRUE(s.director->Save());
  const std::string good = ReadAll(savePath());
  // A folder in the temporary file's place that cannot be moved aside either.
  fs::create_directory(savePath().string() + ".tmp");
  // Set after the good save. Moving the folder out of the way is how Save would normally get past
  // it, so with that blocked it has to give up and leave the old file alone.
  SaveFiles::renameAside = [](const char*, const char*) {
    errno = EACCES;
    return -1;
  };
  LogCapture log;
  EXPECT_FALSE(s.director->Save());
  EXPECT_TRUE(log.Contains("[Persistance] ERROR Could not write the save file: a folder is in the place of "));
  EXPECT_EQ(ReadAll(savePath()), good);
}

// Something else may sit where Save puts its temporary files. Opening a pipe to write normally
// waits for a reader, and writing through a link would change the file it points to, so Save has
// to deal with each before it writes.
TEST_F(LoadTest, WhatIsLeftInPlaceOfTheTemporaryFileNeitherHangsNorRedirectsTheSave) {
  Scene s = Build();
  RunLoad(s);
  const fs::path temp    = savePath().string() + ".tmp";
  const fs::path outside = folder / "outside.txt";
  struct Case {
    const char*                   label;
    std::function<void()>         leave;
  };
  const fs::path backupStaging = savePath().string() + ".bak.tmp";
  // With a save in place, every case below also goes through making a backup, which the last case
  // needs.
  ASSERT_TRUE(s.director->Save());  // a save to keep as the backup
  const Case cases[] = {
      {"a pipe", [&] { ASSERT_EQ(mkfifo(temp.c_str(), 0644), 0); }},
      {"a link", [&] {
         WriteAll(outside, "not yours");
         fs::create_symlink(outside, temp);
       }},
      // Someone's folder, with something in it: moved aside whole, not refusing every save.
      {"a folder", [&] { WriteAll(temp / "notes.txt", "mine"); }},
      {"a folder where the backup is staged", [&] { WriteAll(backupStaging / "notes.txt", "mine too"); }},
  };
  // All cases run in the same scene, each on the files the one before it left, so a leftover not
  // cleared away would show up in the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::create_directories(temp.parent_path());
    c.leave();
    LogCapture log;
    ASSERT_TRUE(s.director->Save());
    EXPECT_FALSE(log.Contains("Could not keep a backup"));
    // symlink_status does not follow links. A save that had become a link to a regular file would
    // pass a plain check, but fails this one.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(savePath())));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(savePath().string() + ".bak")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(backupStaging)));
  }
  // Checked once all cases are done: the link's target was not written to, and both folders were
  // moved aside with their contents.
  EXPECT_EQ(ReadAll(outside), "not yours");
  EXPECT_EQ(ReadAll(fs::path(temp.string() + ".aside") / "notes.txt"), "mine");
  EXPECT_EQ(ReadAll(fs::path(backupStaging.string() + ".aside") / "notes.txt"), "mine too");
}

}  // namespace
}  // namespace quom::test
