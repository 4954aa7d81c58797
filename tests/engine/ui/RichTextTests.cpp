// Rich text: the tag reader, and a Text element that lays out and draws what it read.

#include <gtest/gtest.h>

#include <string>

#include "UITestUtil.h"

using namespace engine;
using namespace uitest;

namespace {

// Channels must lie in 0 to 255, because the casts keep just the low eight bits: 256 would become
// 0.
Color Byte(int r, int g, int b, int a = 255) { return Color32(uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)); }

// Each case is read with a base size of 10 and a cap of 40. A tag counts only when it is well
// formed and closed in the right order. In "<b><color=red>x</b></color>" the bold is still open
// outside the colour when "</b>" arrives, so both bold tags stay as text: "<b>" is plain, and
// "x</b>" is five coloured characters.
TEST(RichText, TagsStyleTheirTextAndAnythingElseIsDrawnAsTyped) {
  // What each character of the drawn text looks like: '.' plain, 'c' coloured, 'b' bold, 's' sized.
  struct Case {
    const char* markup;
    const char* drawn;
    // One ASCII letter per code point of drawn, not per byte: "加载中" takes nine bytes but needs
    // just three letters, "bb.".
    const char* looks;
  } cases[] = {
      {"a<color=#FF0000>b</color>c", "abc", ".c."},
      {"<b>x</b>y", "xy", "b."},
      {"<size=20>x</size>", "x", "s"},
      {"<color=orange>help <command></color>", "help <command>", "cccccccccccccc"},
      {"<color=#FA8072><muscle weights></color> ok", "<muscle weights> ok", "cccccccccccccccc..."},
      {"<b>unclosed", "<b>unclosed", "..........."},
      {"closed</b>", "closed</b>", ".........."},
      {"<B>x</B>", "<B>x</B>", "........"},
      {"<color=#12>x</color>", "<color=#12>x</color>", "...................."},
      {"<color=#GG0000>x</color>", "<color=#GG0000>x</color>", "........................"},
      {"<color=nope>x</color>", "<color=nope>x</color>", "....................."},
      {"<size=-3>x</size>", "<size=-3>x</size>", "................."},
      {"<size=1e3>x</size>", "<size=1e3>x</size>", ".................."},
      {"<<b>x</b>", "<x", ".b"},
      {"<b><color=red>x</b></color>", "<b>x</b>", "...ccccc"},
      {"<b>加载</b>中", "加载中", "bb."},
  };
  for (const Case& c : cases) {
    RichText rich = ParseRichText(c.markup, 10, 40);
    EXPECT_EQ(rich.Plain(), c.drawn) << c.markup;
    // This must stop the test on a mismatch, since the loop below indexes looks by code point and
    // could run past its end.
    ASSERT_EQ(rich.codepoints.size(), DecodeUtf8(c.looks).size()) << c.markup;
    for (size_t i = 0; i < rich.codepoints.size(); ++i) {
      const RichTextStyle& s = rich.StyleAt(i);
      const char look = c.looks[i];
      // The three checks work both ways, so '.' also demands no colour, no bold and the base size.
      // One letter cannot describe a character with two styles at once.
      EXPECT_EQ(s.hasColor, look == 'c') << c.markup << " at " << i;
      EXPECT_EQ(s.bold, look == 'b') << c.markup << " at " << i;
      EXPECT_EQ(s.size, look == 's' ? 20.0f : 10.0f) << c.markup << " at " << i;
    }
  }
  // A tag too long to be one is text.
  const std::string longTag = "<color=#" + std::string(40, 'a') + ">x</color>";
  EXPECT_EQ(ParseRichText(longTag, 10, 40).Plain(), longTag);
}

TEST(RichText, ColoursSizesAndNestingReadAsWritten) {
  struct Case {
    const char* value;
    bool        read;
    // Read only when the value is expected to parse; the failing cases leave it empty.
    Color       color;
  } colors[] = {{"#FF0000", true, Byte(255, 0, 0)},   {"#00ff7f", true, Byte(0, 255, 127)},
                {"#ffcc0080", true, Byte(255, 204, 0, 128)}, {"orange", true, Byte(255, 165, 0)},
                {"yellow", true, Byte(255, 255, 0)},  {"#FFF", false, {}},
                {"#FF00000", false, {}},               {"Orange", false, {}}};
  for (const Case& c : colors) {
    Color got;
    EXPECT_EQ(ParseRichTextColor(c.value, got), c.read) << c.value;
    if (c.read) {
      EXPECT_EQ(got, c.color) << c.value;
    }
  }

  // A closing tag returns to the size around it, not to the base: the sizes run 20, 30, 20, and
  // then 10 once both tags are closed.
  RichText nested = ParseRichText("<size=20>a<size=30>b</size>c</size>d", 10, 40);
  ASSERT_EQ(nested.Plain(), "abcd");
  EXPECT_EQ(nested.StyleAt(0).size, 20);
  EXPECT_EQ(nested.StyleAt(1).size, 30);
  EXPECT_EQ(nested.StyleAt(2).size, 20);
  EXPECT_EQ(nested.StyleAt(3).size, 10);
  RichText colours = ParseRichText("<color=red>a<color=#0000FF>b</color>c</color>", 10, 40);
  EXPECT_EQ(colours.StyleAt(1).color, Byte(0, 0, 255));
  EXPECT_EQ(colours.StyleAt(2).color, Byte(255, 0, 0));

  // A typed size far too big draws at the cap.
  for (const char* huge : {"<size=999999>x</size>", "<size=99999999999999999999999>x</size>"}) {
    // The second number is larger than a 64-bit integer can hold, so reading it must not wrap or
    // fail. Both must end at the cap of 56.
    RichText r = ParseRichText(huge, 14, 56);
    ASSERT_EQ(r.Plain(), "x") << huge;
    EXPECT_EQ(r.StyleAt(0).size, 56) << huge;
  }
}

class RichTextElementTest : public ::testing::Test {
protected:
  // The world member already exists when this runs. A skip here also keeps the test body from
  // running, so the tests can count on real glyphs.
  void SetUp() override {
    canvas = MakeCanvas("Canvas", RenderMode::WORLD_SPACE, {600, 300});
    GameObject* label = GameObject::Create("Label", canvas->transform());
    label->AddComponent<RectTransform>()->SetSizeDelta({600, 300});
    text = label->AddComponent<Text>();
    text->m_fontSize = 20;
    // The half alpha lets a test tell the element's alpha from that of an opaque colour tag.
    text->SetColor(Color(1, 1, 1, 0.5f));
    if (!text->font()->valid()) GTEST_SKIP() << "the CJK font is not installed";
  }
  // Fills a new helper on each call, so the quads show the text's current state without stepping a
  // frame.
  std::vector<UIVertexHelper::Quad> Quads() {
    UIVertexHelper vh;
    text->PopulateMesh(vh);
    return vh.quads();
  }
  World       world;
  GameObject* canvas = nullptr;
  Text*       text   = nullptr;
};

TEST_F(RichTextElementTest, OnItDrawsTagsAsStylesOffItDrawsThemAsText) {
  text->SetText("<b>A</b><color=#FF0000>A</color><size=40>A</size>");
  // The markup is 49 characters long, so drawing it as typed gives far more than the four quads
  // expected later.
  const size_t plainGlyphs = Quads().size();
  EXPECT_GT(plainGlyphs, 20u) << "off, every tag character draws";
  EXPECT_EQ(text->displayedText(), text->text());

  // The text is not set again, so the switch alone must make the stored markup be read as tags.
  text->SetRichText(true);
  EXPECT_EQ(text->displayedText(), "AAA");
  const std::vector<UIVertexHelper::Quad> q = Quads();
  ASSERT_EQ(q.size(), 4u) << "the bold A twice, the red one, the big one";
  EXPECT_EQ(q[0].pos[0].y, q[1].pos[0].y);
  EXPECT_GT(q[1].pos[0].x, q[0].pos[0].x) << "the bold copy sits a little to the right";
  EXPECT_LT(q[1].pos[0].x - q[0].pos[0].x, 2.0f);
  EXPECT_EQ(q[0].color, Color(1, 1, 1, 0.5f));
  EXPECT_EQ(q[2].color, Color(1, 0, 0, 0.5f)) << "the tag's colour, the element's alpha";
  // Corners 0 and 1 share a vertical edge, so their y difference is the glyph's height. Size 40
  // against 20 doubles it.
  const float small = q[2].pos[1].y - q[2].pos[0].y, big = q[3].pos[1].y - q[3].pos[0].y;
  EXPECT_NEAR(big, 2 * small, 0.01f);

  // A line holding bigger text is taller; a typed giant size is drawn at four times the element's.
  text->SetText("a\nb");
  const float plainHeight = text->preferredHeight();
  text->SetText("<size=40>a</size>\nb");
  // Two lines at size 20 count as 1 + 1. Doubling the first gives 2 + 1, and 3 / 2 is 1.5.
  EXPECT_NEAR(text->preferredHeight(), plainHeight * 1.5f, 0.01f);
  // 80 is exactly four times the font size of 20, so this text shows the height the oversized one
  // must match.
  text->SetText("<size=80>A</size>");
  const std::vector<UIVertexHelper::Quad> capped = Quads();
  text->SetText("<size=999999>A</size>");
  const std::vector<UIVertexHelper::Quad> huge = Quads();
  ASSERT_EQ(huge.size(), 1u);
  EXPECT_EQ(huge[0].pos[2].y - huge[0].pos[0].y, capped[0].pos[2].y - capped[0].pos[0].y);
}

}  // namespace
