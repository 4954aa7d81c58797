// The checklist, map and manual pages and the respawn button.
#include "companion/Companion.h"
#include "player/BookTestKit.h"

namespace quom::test {
namespace {

using Menu      = PauseMenu::Menu;
using Objective = Player::ObjectiveType;

// Opens the pause menu book and works its checklist, map and manual pages through their click
// handlers and buttons, then reads the resulting texts, flags and positions back from the scene.
// The helpers find rows and chapter buttons by child position, so they depend on the order of the
// children in the book's layout. Pages are rebuilt or relabelled when they are opened, which is
// why the tests click again after changing an achievement or the language file and fetch rows anew
// after each change of page.
class InfoPageTest : public BookTest {
protected:
  // The checklist rows of the page shown: the children after the three fixed ones.
  std::vector<engine::GameObject*> Rows() const {
    return LiveChildren(book->checklistPageScroller.GetPageContent()->transform(), 3);
  }
  static std::string RowText(engine::GameObject* row) {
    return row->transform()->GetChild(0)->gameObject()->GetComponent<engine::Text>()->text();
  }
  std::string ChapterLabel(int i) const {
    return book->manualButtonsParent->GetChild(i)->GetChild(0)->gameObject()->GetComponent<engine::Text>()->text();
  }
  int ChaptersShown() const {
    // Chapter buttons without a chapter are hidden, not removed, so only the active ones are
    // counted.
    int n = 0;
    for (engine::Transform* c : book->manualButtonsParent->children()) n += c->gameObject()->activeSelf();
    return n;
  }
};

TEST_F(InfoPageTest, TheElevenObjectivesFillTwoChecklistPagesMarkedByTheirCurrentFlags) {
  OpenFully();
  // Capturing starts after the book is open, so nothing logged while opening enters the counts.
  engine::LogCapture log;
  player->CompleteAchievement(Objective::MAKE_ANGRY_WITH_HEADPAT);
  book->clickChecklist();
  EXPECT_TRUE(log.HasLine("<color=#00FFFFFF>AD FullVideoTime CheckList</color>"));
  EXPECT_EQ(FullVideoTimeRequests(log), 2u) << "the achievement's and the checklist's";
  EXPECT_EQ(book->lastMenu, Menu::CHECKLIST);
  std::vector<engine::GameObject*> rows = Rows();
  // A page holds ten rows, so eleven objectives leave a single one for the second page.
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(RowText(rows[0]), "戳一个女孩的脸，直到她生气");
  EXPECT_FALSE(rows[0]->GetComponent<engine::Button>()->interactable());
  EXPECT_TRUE(rows[1]->GetComponent<engine::Button>()->interactable()) << "the one completed";
  EXPECT_NEAR(rows[2]->transform()->localPosition().y, -15 - 64, 1e-3f);
  EXPECT_EQ(book->checklistPageScroller.pageText->text(), "页数 1/2");

  book->checklistPageScroller.FlipPage(1);
  // The old pointers belong to the page that was turned away, so the rows must be collected again.
  rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(RowText(rows[0]), "把面粉倒在女孩的头上");
  EXPECT_EQ(book->checklistPageScroller.pageText->text(), "页数 2/2");

  player->CompleteAchievement(Objective::POUR_FLOUR_ON_HEAD);
  book->clickRoot();
  book->clickChecklist();  // rebuilds the page it was left on, with today's flags
  rows = Rows();
  // One row, not ten, shows that the checklist came back on its second page.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0]->GetComponent<engine::Button>()->interactable());
}

TEST_F(InfoPageTest, AMapButtonMovesOnlyThePlayerAndTheBookStaysOpen) {
  engine::GameObject* target = engine::GameObject::Create("Waypoint Pond");
  target->transform()->SetPosition(engine::Vector3(-3, 0, 2));
  // Taken before the jump, to show that the head is not moved along with the player's root.
  const engine::Vector3 headBefore = head->position();
  OpenFully();
  book->clickMap();
  EXPECT_EQ(book->lastMenu, Menu::MAP);
  // The button is found by its translated label, while the destination is the scene object with
  // the English name.
  ButtonOf(Menu::MAP, "Go 池塘")->Press();
  EXPECT_EQ(player->transform()->position(), engine::Vector3(-3, 0, 2));
  EXPECT_EQ(target->transform()->position(), engine::Vector3(-3, 0, 2));
  EXPECT_EQ(head->position(), headBefore) << "only the player's own transform moves";
  EXPECT_TRUE(director->isUIMenuActive(book));
  EXPECT_EQ(book->lastMenu, Menu::MAP);
}

TEST_F(InfoPageTest, ManualChaptersShowTheirFirstTwoPagesAndEmptyPagesStayEmpty) {
  // Three, one and no pages cover a full spread, a half-filled one and an empty one; the page "c"
  // must not appear at first.
  WriteLanguage(R"({"name": "english", "manualEntries": [
      {"manualTitle": "One", "pages": ["a", "b", "c"]},
      {"manualTitle": "Single", "pages": ["only"]},
      {"manualTitle": "Empty", "pages": []}]})");
  OpenFully();
  book->clickManual();
  EXPECT_EQ(ChaptersShown(), 3);
  EXPECT_EQ(ChapterLabel(1), "Single");
  struct Case {
    int         chapter;
    const char* left;
    const char* right;
  };
  // The order matters: each chapter has fewer pages than the one before, so text left standing
  // from the previous spread, such as "b" on the right, would be noticed.
  const Case cases[] = {{0, "a", "b"}, {1, "only", ""}, {2, "", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chapter);
    book->clickManual();  // the list, whose buttons the page view hides
    book->manualButtonsParent->GetChild(c.chapter)->gameObject()->GetComponent<engine::Button>()->Press();
    EXPECT_EQ(book->leftPageText->text(), c.left);
    EXPECT_EQ(book->rightPageText->text(), c.right);
    EXPECT_TRUE(book->GetRightPageUIByMenu(Menu::MANUAL)->GetChild(1)->gameObject()->activeSelf()) << "the page view";
  }
  WriteLanguage(R"({"name": "english", "manualEntries": [{"manualTitle": "New", "pages": []}]})");
  book->clickManual();  // back to the list: relabelled from the file now loaded
  // The number falls from 3 to 1, so the surplus buttons must be hidden again, not just left with
  // their old labels.
  EXPECT_EQ(ChaptersShown(), 1);
  EXPECT_EQ(ChapterLabel(0), "New");
}

TEST_F(InfoPageTest, AManualLongerThanTheChapterButtonsLabelsTheButtonsThereAreAndSaysSoOnce) {
  std::string entries;
  // Taken from the book itself, so the test still overfills the list by two if the layout gets
  // more or fewer buttons.
  const int buttons = book->manualButtonsParent->childCount();
  for (int i = 0; i < buttons + 2; ++i)
    entries += std::string(i ? "," : "") + R"({"manualTitle": "C)" + std::to_string(i) + R"(", "pages": ["p"]})";
  WriteLanguage(R"({"name": "english", "manualEntries": [)" + entries + "]}");
  engine::LogCapture log;
  OpenFully();
  book->clickManual();
  // The second visit labels the buttons again but must not repeat the message, which is counted
  // below.
  book->clickManual();
  EXPECT_EQ(ChaptersShown(), buttons);
  // Numbering starts at 0, so with 5 buttons the last one reads "C4" and the chapters C5 and C6
  // get none.
  std::string last = "C";
  last += std::to_string(buttons - 1);
  EXPECT_EQ(ChapterLabel(buttons - 1), last);
  EXPECT_EQ(log.Count("[PAUSEMENU] Manual has " + std::to_string(buttons + 2) + " chapters, " + std::to_string(buttons) +
                      " chapter buttons"),
            1u);
}

TEST_F(InfoPageTest, WithoutALanguageFileTheManualShowsNoChaptersAndAChapterButtonOnlySwitchesView) {
  OpenFully();
  book->clickManual();
  EXPECT_EQ(ChaptersShown(), 0);
  // A marker text: had the click written anything, even an empty page, it would be gone.
  book->leftPageText->SetText("before");
  // The handler is called directly because no chapter button is shown that could be pressed.
  book->clickGoToManualPage(book->manualButtonsParent->GetChild(0));
  EXPECT_EQ(book->leftPageText->text(), "before");
  EXPECT_TRUE(book->GetLeftPageUIByMenu(Menu::MANUAL)->GetChild(1)->gameObject()->activeSelf());
}

TEST_F(InfoPageTest, TheRespawnButtonIsOffWithoutCompanionsAndOnWithOne) {
  // The button is the parent of its label, so it is reached through the text.
  auto button = [&] { return book->respawnCompanionText->transform()->parent()->gameObject()->GetComponent<engine::Button>(); };
  OpenFully();
  book->clickManual();
  EXPECT_EQ(book->respawnCompanionText->text(), "You need to spawn Companion in the Mirror first");
  EXPECT_FALSE(button()->interactable());
  GameDirector::characters().Add(engine::Ref<Character>(Spawn<Companion>("Companion")));
  // Another menu is opened after the companion is added, and the label is read again only then.
  book->SetPauseMenu(Menu::CALIBRATE_HANDS);
  EXPECT_EQ(book->respawnCompanionText->text(), "Respawn Companion");
  EXPECT_TRUE(button()->interactable());
  const engine::Vector3 before = player->transform()->position();
  button()->Press();
  // Respawning concerns the companion: the player stays in place and the book stays on its page.
  EXPECT_EQ(player->transform()->position(), before);
  EXPECT_EQ(book->lastMenu, Menu::CALIBRATE_HANDS);
}

}  // namespace
}  // namespace quom::test
