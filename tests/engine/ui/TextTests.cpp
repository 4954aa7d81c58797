/*
 * Follows text from UTF-8 bytes to glyphs in an atlas, then to laid-out lines, a canvas mesh and
 * finally pixels read back from a camera's target. Decoding is checked alone, and the font fixture
 * checks glyphs and layout without a canvas. The later tests build a World, step it so that the
 * mesh or image is made, and then inspect the result. Tests that need real glyphs skip when the
 * font cannot be loaded, and the drawing tests also need a GL context. UI settings are shared by
 * the whole process, so a test that changes them saves them first and puts them back at the end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "UITestUtil.h"
#include "engine/render/Render.h"

using namespace engine;
using namespace uitest;

namespace {

const char* kLoading = "加载中";

TEST(Utf8, DecodesAndMarksMalformedBytes) {
  struct Case {
    const char* what;
    std::string text;
    // The number of U+FFFD marks matters as well as their presence. E5 8A is a valid start cut
    // short and gives one mark. In ED A0 80 the second byte would lead to a surrogate, so no valid
    // sequence starts there and each of the three bytes gets its own mark.
    std::vector<uint32_t> cps;
  } cases[] = {
      {"ascii", "ab", {'a', 'b'}},
      {"CJK", "加载中", {0x52A0, 0x8F7D, 0x4E2D}},
      {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
      {"cut sequence", "\xE5\x8A", {0xFFFD}},
      {"stray continuation", "a\x80z", {'a', 0xFFFD, 'z'}},
      {"overlong slash", "\xC0\xAF", {0xFFFD, 0xFFFD}},
      {"surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeUtf8(c.text), c.cps) << c.what;
  std::string s;
  // Decoding and appending again must give back the same bytes, for one-byte and three-byte
  // characters alike.
  for (uint32_t cp : DecodeUtf8("页数 1/3")) AppendUtf8(s, cp);
  EXPECT_EQ(s, "页数 1/3");
  // Each pop removes a whole code point. Four pops take "3", "/", "1" and the space; the fifth
  // takes all three bytes of 数, leaving no broken tail.
  PopUtf8(s);
  PopUtf8(s);
  PopUtf8(s);
  PopUtf8(s);
  EXPECT_EQ(s, "页数");
  PopUtf8(s);
  EXPECT_EQ(s, "页");
}

class FontTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The path comes from a freshly built UISettings, not from UISettings::Get(), so settings
    // changed by another test have no effect here. The glyph size is 48 pixels, and the atlas
    // starts small so that it can be made to grow.
    font = Font::Load(UISettings().m_fontPath, 48, 256);
    if (!font->valid()) GTEST_SKIP() << "the CJK font is not installed";
  }
  std::shared_ptr<Font> font;
};

TEST_F(FontTest, RasterisesChineseGlyphsIntoTheAtlas) {
  ASSERT_TRUE(font->RequestCharacters(kLoading));
  std::vector<int> inked;
  for (uint32_t cp : DecodeUtf8(kLoading)) {
    const GlyphInfo* g = font->GetGlyph(cp);
    ASSERT_NE(g, nullptr);
    EXPECT_GT(g->width, 24);
    EXPECT_GT(g->height, 24);
    EXPECT_GT(g->advance, 40);
    // covered counts the pixels above about half coverage, while sum serves as a rough fingerprint
    // of the glyph's shape.
    int covered = 0, sum = 0;
    for (int y = g->y; y < g->y + g->height; ++y)
      for (int x = g->x; x < g->x + g->width; ++x) {
        covered += font->CoverageAt(x, y) > 128;
        sum += font->CoverageAt(x, y);
      }
    // Dense strokes, but not a filled box.
    EXPECT_GT(covered, g->width * g->height / 8);
    // With the check above, this brackets the ink: a 40 x 40 glyph must have more than 200 and
    // fewer than 1200 covered pixels.
    EXPECT_LT(covered, g->width * g->height * 3 / 4);
    inked.push_back(sum);
  }
  // If the font drew the same placeholder box for each character, the sums would be equal and
  // these checks would fail.
  EXPECT_NE(inked[0], inked[1]);
  EXPECT_NE(inked[1], inked[2]);
  // The texture carries the same pixels (white, alpha = coverage).
  const GlyphInfo* g = font->GetGlyph(0x4E2D);
  auto atlas = font->atlas();
  Color c = atlas->GetPixel(g->x + g->width / 2, g->y + g->height / 2);  // the middle stroke of 中
  // GetPixel and CoverageAt take the same coordinates, with no vertical flip between them.
  // Coverage of 0 to 255 becomes alpha of 0 to 1.
  EXPECT_EQ(c, Color(1, 1, 1, font->CoverageAt(g->x + g->width / 2, g->y + g->height / 2) / 255.0f));
  EXPECT_GT(c.a, 0.5f);
}

TEST_F(FontTest, AtlasGrowsKeepingEarlierGlyphs) {
  // Copied by value, so the rectangle stays as it was before the atlas grew, whatever happens to
  // the font's own record.
  const GlyphInfo first = *font->GetGlyph(0x52A0);
  const int firstCoverage = font->CoverageAt(first.x + first.width / 2, first.y + first.height / 2);
  // Far more glyphs than a 256 x 256 atlas holds.
  for (uint32_t cp = 0x4E00; cp < 0x4E00 + 120; ++cp) font->GetGlyph(cp);
  EXPECT_GT(font->atlasHeight(), 256);
  // The atlas is fetched again after the growth, and its texture must have the new height too.
  EXPECT_EQ(font->atlas()->height(), font->atlasHeight());
  // Reading at the old coordinates shows that growth did not move the glyph. Texel positions must
  // hold, although normalised UVs change with the atlas height.
  EXPECT_EQ(font->CoverageAt(first.x + first.width / 2, first.y + first.height / 2), firstCoverage);
}

TEST_F(FontTest, LayoutAlignsWrapsAndBreaksAtSpaces) {
  // The box is centred on the origin with y pointing up, so the sign of the text's centre tells
  // which side it was aligned to.
  const Rect box(-100, -50, 200, 100);
  TextLayoutSettings s;
  s.fontSize = 24;
  struct Case {
    TextAnchor anchor;
    float cx, cy;  // expected sign of the block centre offset: -1, 0, 1
  } cases[] = {
      {TextAnchor::UPPER_LEFT, -1, 1}, {TextAnchor::MIDDLE_CENTER, 0, 0}, {TextAnchor::LOWER_RIGHT, 1, -1},
  };
  for (const Case& c : cases) {
    s.alignment = c.anchor;
    TextLayout l = LayoutText(*font, kLoading, box, s);
    ASSERT_EQ(l.glyphs.size(), 3u);
    float x0 = l.glyphs.front().quad.xMin(), x1 = l.glyphs.back().quad.xMax();
    float y0 = l.glyphs[0].quad.yMin(), y1 = l.glyphs[0].quad.yMax();
    // Three 24-unit glyphs are about 72 wide. Aligned left they centre near -100 + 36 = -64, well
    // past the limit of 40 used below.
    float mx = (x0 + x1) * 0.5f, my = (y0 + y1) * 0.5f;
    // The tolerance is needed because the quads follow the ink, which need not sit evenly within
    // each glyph's advance or line.
    if (c.cx == 0) EXPECT_NEAR(mx, 0, 3) << EnumName(c.anchor);
    else EXPECT_GT(mx * c.cx, 40) << EnumName(c.anchor);
    if (c.cy == 0) EXPECT_NEAR(my, 0, 4) << EnumName(c.anchor);
    else EXPECT_GT(my * c.cy, 20) << EnumName(c.anchor);
    EXPECT_GE(x0, box.xMin() - 1);
    EXPECT_LE(x1, box.xMax() + 1);
  }

  // CJK wraps anywhere; latin text at its spaces; newlines always.
  s.alignment = TextAnchor::UPPER_LEFT;
  // Ten characters at two a line make five lines; a third glyph would reach 72, past the width of
  // 60.
  EXPECT_EQ(LayoutText(*font, "正在解析第一页的内容", Rect(0, 0, 60, 200), s).lines, 5);  // two 24-unit glyphs a line
  TextLayout words = LayoutText(*font, "open the door", Rect(0, 0, 100, 200), s);
  EXPECT_EQ(words.lines, 2);
  // Line numbers start at 0, so the last letter is on the second line.
  EXPECT_EQ(words.glyphs.back().line, 1);
  EXPECT_EQ(words.glyphs.front().codepoint, uint32_t('o'));
  // The empty line between the two newlines counts, giving a, b, blank and c.
  EXPECT_EQ(LayoutText(*font, "a\nb\n\nc", Rect(0, 0, 500, 500), s).lines, 4);
  s.truncate = true;
  // Size 24 is half of the font's 48 pixels, so a line is half of lineHeight() tall. The box holds
  // 2.5 lines, and the half line is dropped rather than drawn cut.
  EXPECT_EQ(LayoutText(*font, "a\nb\nc\nd", Rect(0, 0, 500, font->lineHeight() * 0.5f * 2.5f), s).lines, 2);
}

TEST(FontSetting, MissingFontLogsOnceAndTextsDrawEmpty) {
  UISettings saved = UISettings::Get();
  UISettings bad;
  bad.m_fontPath = "/nonexistent/fonts/nothing.ttc";
  UISettings::Set(bad);
  {
    // The inner block ends the world and its objects before the saved settings are put back.
    World world;
    LogCapture log;
    GameObject* canvas = MakeCanvas("Canvas", RenderMode::WORLD_SPACE, {200, 100});
    MakeImage(canvas, "Panel", {0, 0}, {200, 100});
    GameObject* label = GameObject::Create("Label", canvas->transform());
    label->AddComponent<RectTransform>();
    auto* text = label->AddComponent<Text>();
    text->SetText(kLoading);
    // Several frames are stepped because the message must appear once in total, not once a frame.
    for (int i = 0; i < 3; ++i) world.StepFrame(1.0f / 60);
    EXPECT_EQ(log.Count("font not found"), 1u);
    EXPECT_EQ(text->preferredWidth(), 0);
    const UIMeshData& mesh = canvas->GetComponent<Canvas>()->meshData();
    // Four vertices make one quad, so a text without a font adds nothing and does not stop its
    // sibling from drawing.
    EXPECT_EQ(mesh.vertices.size(), 4u);  // the panel only
  }
  UISettings::Set(saved);
}

TEST(FontSetting, ComesFromTheContentSettingsFile) {
  UISettings saved = UISettings::Get();
  // One folder per process: test runs of other builds may share the temporary folder.
  std::string root = ::testing::TempDir() + "ui_settings_content_" + std::to_string(::getpid());
  ASSERT_TRUE(CreateDirectories(root + "/settings"));
  // The root has to be set before Reload(), which reads settings/ui.json below it.
  Content::SetRoot(root);
  ASSERT_TRUE(WriteFileAtomic(root + "/settings/ui.json", std::string(R"({"m_fontPath": "fonts/none.ttf", "m_fontPixelSize": 32})")));
  UISettings::Reload();
  EXPECT_EQ(UISettings::Get().m_fontPath, "fonts/none.ttf");
  EXPECT_EQ(UISettings::Get().m_fontPixelSize, 32);
  {
    // Capturing starts before the first Font::Default() call after the reload, because that call
    // tries to load the file and logs the failure. The second call must not log again.
    LogCapture log;
    EXPECT_EQ(Font::Default()->path(), root + "/fonts/none.ttf");  // relative to the content folder
    EXPECT_FALSE(Font::Default()->valid());
    EXPECT_EQ(log.Count("font not found"), 1u);
  }
  {
    LogCapture log;
    ASSERT_TRUE(WriteFileAtomic(root + "/settings/ui.json", std::string("{ not json")));
    UISettings::Reload();
    EXPECT_EQ(log.Count("[UI] cannot read"), 1u);
    // An unreadable file brings back the built-in default, not the "fonts/none.ttf" read just
    // before.
    EXPECT_EQ(UISettings::Get().m_fontPath, UISettings().m_fontPath);  // the default
  }
  // The shipped setting names the packaged CJK font.
  Content::SetRoot(std::string(QUOM_SOURCE_DIR) + "/content");
  UISettings::Reload();
  EXPECT_EQ(UISettings::Get().m_fontPath, "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");
  UISettings::Set(saved);
}

TEST(CanvasMesh, PanelAndTextBatchOnTheAtlasWithTextUvsOnInk) {
  World world;
  // At a scale of 0.005 the 400 x 200 canvas covers 2 x 1 world units.
  GameObject* canvas = MakeCanvas("Canvas", RenderMode::WORLD_SPACE, {400, 200}, {0, 1, 2}, 0.005f);
  GameObject* panel = MakeImage(canvas, "Panel", {0, 0}, {400, 200});
  panel->GetComponent<Image>()->SetColor(Color(0, 0, 0, 0.6f));
  GameObject* label = GameObject::Create("Label", canvas->transform());
  label->AddComponent<RectTransform>()->SetSizeDelta({300, 80});
  auto* text = label->AddComponent<Text>();
  text->m_fontSize = 48;
  text->m_alignment = TextAnchor::MIDDLE_CENTER;
  text->SetText(kLoading);
  text->SetColor(Color(1, 0.9f, 0.5f, 1));
  auto font = text->font();
  if (!font->valid()) GTEST_SKIP() << "the CJK font is not installed";
  world.StepFrame(1.0f / 60);

  const UIMeshData& mesh = canvas->GetComponent<Canvas>()->meshData();
  ASSERT_EQ(mesh.batches.size(), 1u);  // plain colour samples the atlas's white block
  EXPECT_EQ(mesh.batches[0].texture, font->atlas());
  // One quad for the panel and one for each of the three glyphs, with four vertices and two
  // triangles of three indices apiece.
  ASSERT_EQ(mesh.vertices.size(), 4u * 4u);
  EXPECT_EQ(mesh.batches[0].indices.size(), 6u * 4u);
  // The panel's texels are opaque white, so its colour is what shows.
  const UIVertex& pv = mesh.vertices[0];
  // Multiplying a UV by the atlas size gives the texel it samples. Full coverage there means the
  // vertex colour is not altered.
  EXPECT_EQ(font->CoverageAt(int(pv.uv.x * float(font->atlasWidth())), int(pv.uv.y * float(font->atlasHeight()))), 255);
  EXPECT_EQ(pv.color, Color(0, 0, 0, 0.6f));
  int inked = 0;
  for (size_t q = 1; q < 4; ++q) {
    const UIVertex* v = &mesh.vertices[q * 4];
    EXPECT_EQ(v[0].color, Color(1, 0.9f, 0.5f, 1));
    EXPECT_LT(v[0].position.z, pv.position.z);  // drawn in front of the panel
    // Sample the glyph's quad on a grid in atlas space: there is ink inside.
    for (int i = 1; i < 8; ++i)
      for (int j = 1; j < 8; ++j) {
        // Corners 0 and 2 are opposite, so stepping from 1/8 to 7/8 between them gives 49 samples
        // inside the quad and none on its edge.
        float u = v[0].uv.x + (v[2].uv.x - v[0].uv.x) * float(i) / 8;
        float w = v[0].uv.y + (v[2].uv.y - v[0].uv.y) * float(j) / 8;
        inked += font->CoverageAt(int(u * float(font->atlasWidth())), int(w * float(font->atlasHeight()))) > 128;
      }
  }
  // Of 3 * 49 = 147 samples, more than 18 must hit ink. UVs pointing at an empty part of the atlas
  // would fail this.
  EXPECT_GT(inked, 3 * 49 / 8);
}

// Draws the loading panel with the real renderer (headless GL) and counts bright text pixels.
TEST(CanvasDraw, WorldPanelTextIsVisibleInTheCameraImage) {
  if (!Graphics::ready() && !Graphics::InitHeadless(320, 180)) GTEST_SKIP() << "no GL context here";
  // Builds the whole scene anew for each label, so two runs differ only in their text.
  auto countBright = [](const char* label) {
    World world;
    GameObject* camGo = GameObject::Create("Main Camera");
    auto* cam = camGo->AddComponent<Camera>();
    cam->m_mainCamera = true;
    cam->m_clearFlags = CameraClearFlags::SOLID_COLOR;
    cam->m_backgroundColor = Color(0.1f, 0.1f, 0.3f, 1);
    auto target = std::make_shared<RenderTexture>(320, 180);
    cam->targetTexture = target;
    GameObject* canvas = MakeCanvas("Canvas", RenderMode::WORLD_SPACE, {400, 200}, {0, 0, 3}, 0.005f);
    MakeImage(canvas, "Panel", {0, 0}, {400, 200})->GetComponent<Image>()->SetColor(Color(0, 0, 0, 0.8f));
    GameObject* text = GameObject::Create("Label", canvas->transform());
    text->AddComponent<RectTransform>()->SetSizeDelta({380, 120});
    auto* t = text->AddComponent<Text>();
    t->m_fontSize = 80;
    t->m_alignment = TextAnchor::MIDDLE_CENTER;
    t->SetText(label);
    world.StepFrame(1.0f / 60);
    world.StepFrame(1.0f / 60);
    Texture2D pixels(320, 180, TextureFormat::RGB24, false);
    // ReadPixels takes its pixels from the active target. The target is released again before this
    // function ends and drops its own reference to it.
    RenderTexture::SetActive(target.get());
    bool ok = ReadPixels(pixels, PixelRect{0, 0, 320, 180});
    RenderTexture::SetActive(nullptr);
    EXPECT_TRUE(ok);
    int bright = 0;
    // All three channels must pass 200. The background's strongest channel is just 0.3 and the
    // panel is black, so neither can be counted.
    for (const Color32& c : pixels.GetPixels32()) bright += (c.r > 200 && c.g > 200 && c.b > 200);
    return bright;
  };
  if (!Font::Default()->valid()) GTEST_SKIP() << "the CJK font is not installed";
  int empty = countBright("");
  int loading = countBright(kLoading);
  // The empty label is the control: with no bright pixels here, those in the other run must come
  // from the glyphs.
  EXPECT_EQ(empty, 0);
  EXPECT_GT(loading, 150);
}

}  // namespace

namespace {

TEST(CanvasDraw, OverlayCanvasCoversTheMainCameraImageInScreenPixels) {
  if (!Graphics::ready() && !Graphics::InitHeadless(320, 180)) GTEST_SKIP() << "no GL context here";
  World world;
  GameObject* camGo = GameObject::Create("Main Camera");
  auto* cam = camGo->AddComponent<Camera>();
  cam->m_mainCamera = true;
  cam->m_clearFlags = CameraClearFlags::SOLID_COLOR;
  cam->m_backgroundColor = Color(0, 0, 1, 1);
  Vector2 screen = UISystem::ScreenSize();
  // The target has exactly the screen's size, so one canvas unit lands on one pixel and the probes
  // below can use canvas coordinates.
  auto target = std::make_shared<RenderTexture>(int(screen.x), int(screen.y));
  cam->targetTexture = target;
  GameObject* hud = MakeCanvas("HUD", RenderMode::SCREEN_SPACE_OVERLAY, {0, 0});
  GameObject* box = MakeImage(hud, "Box", {0, 0}, {100, 50});
  auto* rt = box->GetComponent<RectTransform>();
  rt->SetAnchors({0, 0}, {0, 0});  // bottom-left corner of the screen
  // With anchors and pivot both at the corner and no offset, the box covers x from 0 to 100 and y
  // from 0 to 50.
  rt->SetPivot({0, 0});
  box->GetComponent<Image>()->SetColor(Color::red());
  world.StepFrame(1.0f / 60);
  world.StepFrame(1.0f / 60);

  Texture2D pixels(int(screen.x), int(screen.y), TextureFormat::RGB24, false);
  RenderTexture::SetActive(target.get());
  ASSERT_TRUE(ReadPixels(pixels, PixelRect{0, 0, int(screen.x), int(screen.y)}));
  RenderTexture::SetActive(nullptr);
  // Converts to 8-bit channels so that colours can be compared exactly.
  auto at = [&](int x, int y) { return Color32(pixels.GetPixel(x, y)); };
  // The probes sit 5 pixels either side of the box's edges: (95, 45) is just inside the far
  // corner, while (105, 5) and (5, 55) are just outside and show the camera's background.
  EXPECT_EQ(at(5, 5), Color32(255, 0, 0, 255));
  EXPECT_EQ(at(95, 45), Color32(255, 0, 0, 255));
  EXPECT_EQ(at(105, 5), Color32(0, 0, 255, 255));
  EXPECT_EQ(at(5, 55), Color32(0, 0, 255, 255));
}

}  // namespace
