// The hint service: each text once per run, the bubble's timing, object hints, hint triggers.

#include "MenuTestKit.h"

#include "core/menus/HintCollisionTrigger.h"
#include "core/items/Item.h"
#include "core/menus/TutorialManager.h"
#include "player/PauseMenu.h"
#include "engine/core/Log.h"

namespace quom::test {
namespace {

// Builds the hint bubble by hand: a hidden panel with a frame image and a text, a container for
// object hints, and an anchor in view. The tests advance frames and read the panel, the colours
// and the log.
class HintTest : public MenuTest {
protected:
  void SetUp() override {
    MenuTest::SetUp();
    panel = engine::GameObject::Create("Hint Panel");
    // Hidden at the start, because PanelShown reads this flag and a hint has to be what turns it
    // on.
    panel->SetActive(false);
    panel->AddComponent<engine::Canvas>();
    engine::GameObject* frame = engine::GameObject::Create("Frame", panel->transform());
    frame->AddComponent<engine::RectTransform>();
    auto* frameImage = frame->AddComponent<engine::Image>();
    engine::GameObject* text = engine::GameObject::Create("Text", frame->transform());
    text->AddComponent<engine::RectTransform>();
    auto* messageText = text->AddComponent<engine::Text>();
    hintsRoot = engine::GameObject::Create("Object Hints");
    tutorial = Spawn<TutorialManager>("Tutorial", [&](TutorialManager& t) {
      t.canvas               = panel->transform();
      t.messageFrameImage    = frameImage;
      t.messageText          = messageText;
      t.objectHintsContainer = hintsRoot->transform();
    });
    anchor = engine::GameObject::Create("Anchor")->transform();
    anchor->SetPosition(engine::Vector3(0, 0, 3));  // straight ahead of the camera
  }
  // The object's name is the key that DisplayObjectHint is given, and the parent is the container
  // the manager was handed in SetUp. A hint spawned elsewhere would not be under that container.
  HintCollisionTrigger* MakeObjectHint(const std::string& name, const std::string& text) {
    return Spawn<HintCollisionTrigger>(name, [&](HintCollisionTrigger& h) { h.hintText = text; }, hintsRoot->transform());
  }
  // Shows a bubble half a metre above the anchor at scale 1, with no exit routine, so it ends by
  // its reading time.
  void Show(const std::string& text) { tutorial->DisplayHint(anchor, {0, 0.5f, 0}, text, nullptr, 1, nullptr, nullptr); }
  bool PanelShown() const { return panel->activeSelf(); }

  engine::GameObject* panel     = nullptr;
  engine::GameObject* hintsRoot = nullptr;
  TutorialManager*    tutorial  = nullptr;
  engine::Transform*  anchor    = nullptr;
};

TEST_F(HintTest, EachTextShowsOnceAndANewOneReplacesTheShowingOne) {
  engine::LogCapture log;
  ASSERT_EQ(TutorialManager::main.Get(), tutorial);
  Show("拿起杵");
  Frame(5);
  // The repeat comes while the same text is still up and is dropped, so the log ends at two hints:
  // this text once and its replacement once.
  Show("拿起杵");
  Show("加点水");
  EXPECT_EQ(log.Count("[Hint] "), 2u);
  EXPECT_TRUE(log.HasLine("[Hint] 加点水"));
  EXPECT_EQ(tutorial->messageText->text(), "加点水");
  // Three characters read for 4.5 + 0.14 * 3 = 4.92 s; the wait and fade add 1 s, and the last
  // half second is slack.
  RunSeconds(TutorialManager::ReadingTime("加点水") + 1.5f);
  EXPECT_FALSE(PanelShown());
  // The first text was cut short by the second, yet it still counts as shown.
  Show("拿起杵");
  Show("加点水");
  EXPECT_EQ(log.Count("[Hint] "), 2u) << "hints are shown once per run";
  EXPECT_FALSE(PanelShown());
}

// A 20-character hint: pop-in and reading take 4.5 + 0.14 * 20 = 7.3 s of its own time, the
// time spent waiting for the player's look not counted; then 0.5 s wait and 0.5 s fade.
TEST_F(HintTest, BubbleWaitsForTheLookThenReadsThenFades) {
  // Length is counted in UTF-16 units, not bytes: these 20 characters take 60 bytes in UTF-8,
  // which would stretch the reading time to 12.9 s.
  const std::string text = "一二三四五六七八九十一二三四五六七八九十";
  ASSERT_EQ(TutorialManager::Utf16Length(text), 20u);
  EXPECT_FLOAT_EQ(TutorialManager::ReadingTime(text), 7.3f);
  head->SetRotation(engine::Quaternion::Euler(0, 90, 0));  // looking away
  Show(text);
  EXPECT_TRUE(PanelShown());
  // Three seconds looking away let the pop-in finish but use up no reading time beyond it.
  RunSeconds(3);
  EXPECT_TRUE(PanelShown());
  EXPECT_FLOAT_EQ(tutorial->messageFrameImage->color().a, 1) << "popped in";
  head->SetRotation(engine::Quaternion::identity());
  // The pop-in already used 0.4 s of the 7.3 s, so 6.9 s remain; stopping 0.1 s short puts the
  // bubble at 7.2 s of its own time.
  RunSeconds(7.3f - 0.4f - 0.1f);
  EXPECT_FLOAT_EQ(tutorial->messageFrameImage->color().a, 1) << "still reading";
  // Own time is now 7.9 s: reading ended at 7.3 and the wait at 7.8, so the fade has just begun
  // and the panel is still up.
  RunSeconds(0.2f + 0.5f);  // reading over, fade wait over
  EXPECT_TRUE(PanelShown());
  // At 8.15 s the fade is 0.35 s into its 0.5 s, so alpha should be near 0.3. The wide bounds
  // leave room for a few frames of drift.
  RunSeconds(0.25f);
  const float alpha = tutorial->messageFrameImage->color().a;
  EXPECT_GT(alpha, 0.2f);
  EXPECT_LT(alpha, 0.8f);
  EXPECT_FLOAT_EQ(tutorial->messageText->color().r, 0) << "text drawn black";
  // Own time reaches 8.5 s, past the end of the fade at 8.3 s.
  RunSeconds(0.35f);
  EXPECT_FALSE(PanelShown());
  EXPECT_FALSE(tutorial->IsShowing());
}

TEST_F(HintTest, BubblePopsToTwiceItsSizeHalfwayAndFollowsItsAnchor) {
  tutorial->DisplayHint(anchor, {0, 0.5f, 0}, "看这里", nullptr, 2, nullptr, nullptr);
  // The resting scale is 0.002 per unit of requested size, here 0.004, so the peak of the pop
  // should be about 0.008.
  const float base = 0.002f * 2;
  // Checked before any frame runs: a new bubble starts at anchor plus offset and does not glide in
  // from its old place.
  EXPECT_NEAR((panel->transform()->position() - engine::Vector3(0, 0.5f, 3)).magnitude(), 0, 1e-4f);
  float largest = 0;
  // The peak is brief, so the scale is sampled on each frame of the pop-in; the last sample must
  // be back at the resting size.
  for (int i = 0; i < 20; ++i) {
    Frame();
    largest = std::max(largest, panel->transform()->localScale().x);
  }
  EXPECT_NEAR(largest, 2 * base, 0.1f * base);
  EXPECT_NEAR(panel->transform()->localScale().x, base, 1e-6f);
  anchor->SetPosition(engine::Vector3(1, 0, 3));
  Frame();
  const float movedOnce = panel->transform()->position().x;
  EXPECT_GT(movedOnce, 0);
  EXPECT_LT(movedOnce, 0.5f) << "smoothed, not snapped";
  Destroy(anchor->gameObject());
  // Gives the destruction time to take effect before the position is sampled, so the exact
  // comparison that follows sees a bubble at rest.
  RunSeconds(1);
  const engine::Vector3 kept = panel->transform()->position();
  Frame(5);
  EXPECT_EQ(panel->transform()->position(), kept) << "a missing anchor leaves the bubble in place";
}

TEST_F(HintTest, ExitRoutineEndsTheHintEarly) {
  bool done = false;
  // The flag is captured by reference, which works because the test keeps it in scope through all
  // the frames it runs.
  auto exitFunction = [&](engine::Ref<Item>) -> engine::Routine {
    while (!done) co_await engine::NextFrame();
    TutorialManager::main->StopHint();
  };
  tutorial->DisplayHint(anchor, {}, "加鸡蛋", nullptr, 1, nullptr, exitFunction);
  Frame(10);
  done = true;
  Frame();
  // Half a second of wait plus half a second of fade, with 0.1 s to spare. Without the early stop
  // this text would still be in its 4.92 s of reading.
  RunSeconds(1.1f);
  EXPECT_FALSE(PanelShown());
}

// Seen from outside the exit routine below: its own data must outlive the hint it shows.
std::weak_ptr<std::string> g_exitData;
// The routine reports through globals, so the result can be recorded without going through its
// captures, whose lifetime is what the test examines.
bool                       g_exitDataKept = false;
std::string                g_exitDataRead;

// A coroutine lambda keeps its captures in the function object, not in the coroutine's frame.
// Showing another hint from inside the routine replaces the hint that holds this function, so the
// function must stay alive until the routine has finished.
TEST_F(HintTest, AnExitRoutineThatShowsAnotherHintKeepsItsOwnData) {
  auto data   = std::make_shared<std::string>("加面粉");
  g_exitData  = data;
  auto exitFunction = [data](engine::Ref<Item>) -> engine::Routine {
    co_await engine::NextFrame();
    const std::string next = *data + "，再加糖";
    // A null anchor is accepted here: the new text still shows.
    TutorialManager::main->DisplayHint(nullptr, {}, next, nullptr, 1, nullptr, nullptr);
    // Looks through the weak pointer before reading the data, so lost data turns into a failed
    // expectation instead of a read of freed memory.
    g_exitDataKept = !g_exitData.expired();
    if (g_exitDataKept) g_exitDataRead = *data;
  };
  data.reset();  // the hint's function is the data's only owner
  // Moved, not copied: a copy left in the test would keep the data alive and hide an early
  // release, and the final expiry check could not pass.
  tutorial->DisplayHint(anchor, {}, "加面粉", nullptr, 1, nullptr, std::move(exitFunction));
  Frame(2);
  EXPECT_TRUE(g_exitDataKept) << "replacing the hint freed the running routine's data";
  EXPECT_EQ(g_exitDataRead, "加面粉");
  EXPECT_EQ(tutorial->messageText->text(), "加面粉，再加糖");
  Frame();
  EXPECT_TRUE(g_exitData.expired()) << "the data goes with the routine";
}

// Adds plain items without a body or collider, since object hints depend on an item's position and
// owners.
class ObjectHintTest : public HintTest {
protected:
  Item* MakeItem(const engine::Vector3& pos) {
    engine::GameObject* go = engine::GameObject::Create("Mortar");
    go->transform()->SetPosition(pos);
    go->SetActive(false);
    Item* item = go->AddComponent<Item>();
    auto s = std::make_shared<ItemSettings>();
    s->itemType = Item::Type::DONUT;
    item->SetSettings(s);
    item->spawnSleepMode = Item::SpawnSleepMode::NONE;
    go->SetActive(true);
    return item;
  }
};

// For an unheld item distance decides, with the limit somewhere between 1.9 m and 3 m. For a held
// one the holder decides: the player's item is hinted from 6 m away, the companion's is not even
// at 1 m.
TEST_F(ObjectHintTest, OnlyItemsThePlayerHoldsOrStandsNearAreHinted) {
  engine::LogCapture log;
  struct Case {
    const char*     what;
    engine::Vector3 position;
    int             owner;  // 0 none, 1 the player, 2 a companion
    bool            hinted;
  };
  const Case cases[] = {
      {"unheld 3 m away", {3, 0, 0}, 0, false},
      {"unheld 1.9 m away", {0, 0, 1.9f}, 0, true},
      {"in the player's hand", {6, 0, 0}, 1, true},
      {"in a companion's hand", {0, 0, 1}, 2, false},
  };
  auto* companion = Spawn<Player>("Companion", [](Player& c) { c.SetCharacterType(Character::Type::COMPANION); });
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "hint_" + std::to_string(n);
    // Each case gets its own text, because a shared one would be suppressed after its first
    // showing. The counter advances here, after the name was built, so both carry the same number.
    const std::string text = "提示" + std::to_string(n++);
    MakeObjectHint(name, text);
    Item* item = MakeItem(c.position);
    if (c.owner == 1) item->m_owners.emplace_back(player);
    if (c.owner == 2) item->m_owners.emplace_back(companion);
    tutorial->DisplayObjectHint(item, name, nullptr);
    EXPECT_EQ(log.HasLine("[Hint] " + text), c.hinted);
  }
  // The item is close enough to be hinted, so the unknown name alone stops this call.
  tutorial->DisplayObjectHint(MakeItem({0, 0, 1}), "hint_missing", nullptr);  // no such hint: nothing
  tutorial->DisplayObjectHint(nullptr, "hint_1", nullptr);
  EXPECT_EQ(log.Count("[Hint] "), 2u);
}

TEST_F(HintTest, VolumeFiresOnceForThePlayer) {
  engine::LogCapture log;
  player->gameObject()->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
  player->gameObject()->AddComponent<engine::SphereCollider>();
  // Starts well outside the volume, so the first pass is a real entry.
  player->transform()->SetPosition(engine::Vector3(10, 0, 0));
  auto* trigger = Spawn<HintCollisionTrigger>("Door Hint", [](HintCollisionTrigger& h) {
    h.hintText           = "门在这里";
    h.localSpawnPosition = engine::Vector3(0, 1, 0);
  });
  trigger->transform()->SetPosition(engine::Vector3(0, 0, 3));
  trigger->gameObject()->AddComponent<engine::BoxCollider>()->SetIsTrigger(true);
  // This reference turns null once the trigger is destroyed, where the raw pointer would dangle.
  engine::Ref<HintCollisionTrigger> ref(trigger);
  Frame();
  auto* body = player->GetComponent<engine::Rigidbody>();
  // The second pass repeats the same walk after the trigger has fired, and the count of one shows
  // that it adds nothing.
  for (int pass = 0; pass < 2; ++pass) {
    body->SetPosition(engine::Vector3(0, 0, 3));
    Frame(2);
    body->SetPosition(engine::Vector3(10, 0, 0));
    Frame(2);
  }
  EXPECT_EQ(log.Count("[Hint] 门在这里"), 1u);
  EXPECT_FALSE(ref) << "a fired trigger is gone";
  // The trigger stands at height 0 and its spawn offset adds 1, so the bubble sits near y = 1.
  EXPECT_NEAR(panel->transform()->position().y, 1, 0.05f);
}

// A VR player gets the VR text if it is longer than one character, otherwise the ordinary text.
// With the HUD flag set, the message becomes a panel in the book and the bubble is left alone.
TEST_F(HintTest, TriggerMessageFollowsTheControlTypeAndHUDGoesToTheBook) {
  // A book with a HUD: each message is one panel on its canvas.
  engine::GameObject* hud = engine::GameObject::Create("HUD");
  engine::GameObject* panelTemplate = engine::GameObject::Create("HUD panel");
  panelTemplate->SetActive(false);
  auto* book = Spawn<PauseMenu>("Book", [&](PauseMenu& b) {
    b.HUD_canvas          = hud;
    b.achievementTemplate = panelTemplate;
  });
  player->m_pauseMenu = book;
  engine::LogCapture log;
  struct Case {
    const char*         what;
    Player::ControlType controls;
    const char*         vrText;
    bool                useHUD;
    std::string         shown;
  };
  const Case cases[] = {
      {"keyboard", Player::ControlType::KEYBOARD, "握住扳机", false, "按左键"},
      {"vr", Player::ControlType::VR, "握住扳机", false, "握住扳机"},
      {"vr with a one-character text", Player::ControlType::VR, "x", false, "按左键"},
      {"hud", Player::ControlType::KEYBOARD, "", true, "按左键"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Three of the four cases show the same text, so without this the once-per-run rule would
    // swallow the later ones.
    tutorial->hintsPlayed.clear();
    player->m_controls = c.controls;
    auto* trigger = MakeObjectHint("hint_" + std::to_string(n++), "按左键");
    trigger->vrHintText = c.vrText;
    trigger->useHUD     = c.useHUD;
    // Counted anew for each case, so the check is about what this activation added.
    const int panels = hud->transform()->childCount();
    trigger->ActivateHint(anchor, nullptr, nullptr);
    if (c.useHUD) {
      EXPECT_EQ(hud->transform()->childCount(), panels + 1);
      EXPECT_TRUE(log.HasLine("[HUD] " + c.shown));
      // A HUD message does not mark its text as played, so the same text could still appear in a
      // bubble later.
      EXPECT_FALSE(tutorial->WasPlayed(c.shown)) << "the bubble is not used";
    } else {
      EXPECT_EQ(hud->transform()->childCount(), panels);
      EXPECT_EQ(tutorial->messageText->text(), c.shown);
    }
    EXPECT_TRUE(trigger->activated);
  }
}

// A trigger with a target menu outlives its own hint: it waits until that menu is the active one,
// switches the object on, and is gone a frame later.
TEST_F(HintTest, TriggerWithATargetMenuWaitsForItThenSwitchesTheObjectOn) {
  engine::LogCapture log;
  PanelMenu wardrobe = MakeMenu("Wardrobe");
  PanelMenu bag      = MakeMenu("Bag", 4);
  engine::GameObject* reveal = engine::GameObject::Create("Reveal");
  reveal->SetActive(false);
  auto* trigger = MakeObjectHint("hint_wardrobe", "打开衣柜");
  trigger->targetMenu              = wardrobe.menu;
  trigger->enableOnEnterTargetMenu = reveal;
  engine::Ref<HintCollisionTrigger> ref(trigger);
  trigger->ActivateHint(anchor, nullptr, nullptr);
  // Activating it again while it waits shows no second hint.
  trigger->ActivateHint(anchor, nullptr, nullptr);
  EXPECT_EQ(log.Count("[Hint] "), 1u);
  director->BeginUIInput(bag.menu, player, true);
  Frame(3);
  EXPECT_TRUE(ref) << "another menu does not count";
  // The wardrobe takes over input directly, without the bag being closed first.
  director->BeginUIInput(wardrobe.menu, player, true);
  Frame();
  EXPECT_TRUE(log.HasLine("[HINT TRIGGER] Enabled hint_wardrobe"));
  EXPECT_TRUE(reveal->activeSelf());
  Frame();
  EXPECT_FALSE(ref);

  auto* broken = MakeObjectHint("hint_broken", "没有目标");
  // Has a target menu but no object to switch on. The wardrobe is still open, so the wait ends at
  // once and the missing object is reported in the log.
  broken->targetMenu = wardrobe.menu;
  broken->ActivateHint(anchor, nullptr, nullptr);
  Frame();
  EXPECT_TRUE(log.HasLine("ERROR target menu object is null!"));
}

}  // namespace
}  // namespace quom::test
