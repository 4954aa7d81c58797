// Drawing through the headless EGL context: read-back, lighting, culling, textures, command
// lists, runtime meshes and the default scene's screenshot.

#include <gtest/gtest.h>

#include "DisplaySupport.h"

#include <cstdio>
#include <cstdlib>

#include "engine/core/Core.h"
#include "engine/render/Render.h"

using namespace engine;

namespace {

class RenderGLTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_TRUE(Graphics::InitHeadless(64, 64)); }
  static void TearDownTestSuite() { Graphics::Shutdown(); }

  void SetUp() override {
    ASSERT_TRUE(Graphics::ready());
    SetLogEcho(false);
    RenderSettings::Reset();
    Graphics::SetScreenSize(64, 64);
    target = std::make_shared<RenderTexture>(64, 64, 16);
    GameObject* go = GameObject::Create("Eye");
    go->transform()->SetPosition({0, 0, -5});
    cam = go->AddComponent<Camera>();
    // An orthographic view 2 x 2 metres across, so one metre is 32 pixels.
    cam->m_orthographic     = true;
    cam->m_orthographicSize = 1;
    cam->m_clearFlags       = CameraClearFlags::SOLID_COLOR;
    cam->m_backgroundColor  = Color::black();
    cam->targetTexture      = target;
  }
  void TearDown() override {
    RenderTexture::SetActive(nullptr);
    SetLogEcho(true);
  }

  // A quad of the given colour facing the camera, side metres wide, centred at (x, y).
  MeshRenderer* Quad(const char* name, float x, float y, float side, const Color& color,
                     const char* shader = "Unlit", float z = 0) {
    GameObject* go = GameObject::Create(name);
    go->transform()->SetPosition({x, y, z});
    go->transform()->SetLocalScale({side, side, 1});
    go->AddComponent<MeshFilter>()->SetSharedMesh(Mesh::Find("Quad"));
    auto* r = go->AddComponent<MeshRenderer>();
    auto m  = Material::Create(shader);
    m->SetColor(color);
    r->SetSharedMaterial(m);
    return r;
  }

  Texture2D ReadBack(RenderTexture& rt, TextureFormat format = TextureFormat::RGBA32) {
    Texture2D tex(rt.width(), rt.height(), format, false, true);
    RenderTexture::SetActive(&rt);
    EXPECT_TRUE(ReadPixels(tex, PixelRect{0, 0, rt.width(), rt.height()}));
    RenderTexture::SetActive(nullptr);
    return tex;
  }

  static void ExpectColor(const Texture2D& tex, int x, int y, const Color& want, float eps = 1.5f / 255) {
    Color got = tex.GetPixel(x, y);
    EXPECT_TRUE(Approximately(Color(got.r, got.g, got.b, 1), Color(want.r, want.g, want.b, 1), eps))
        << "pixel (" << x << ", " << y << ") is " << got.r << " " << got.g << " " << got.b;
  }

  World world;
  std::shared_ptr<RenderTexture> target;
  Camera* cam = nullptr;
};

// A quad in the upper-right quarter reads back there (x right, rows bottom first) in every
// format ReadPixels writes.
TEST_F(RenderGLTest, RenderToTextureReadBackOfColouredQuad) {
  const Color orange(1.0f, 0.5f, 0.25f, 1);
  Quad("Quad", 0.5f, 0.5f, 1, orange);
  cam->Render();
  for (TextureFormat format : {TextureFormat::RGBA32, TextureFormat::RGB24, TextureFormat::ARGB32}) {
    SCOPED_TRACE(TextureFormatName(format));
    Texture2D tex = ReadBack(*target, format);
    ExpectColor(tex, 48, 48, orange);
    ExpectColor(tex, 33, 33, orange);
    ExpectColor(tex, 16, 16, Color::black());
    ExpectColor(tex, 48, 16, Color::black());  // below it
    ExpectColor(tex, 16, 48, Color::black());  // left of it
  }

  // A sub-rectangle lands at the destination offset.
  Texture2D small(8, 8, TextureFormat::RGB24, false, true);
  RenderTexture::SetActive(target.get());
  ASSERT_TRUE(ReadPixels(small, PixelRect{28, 28, 8, 8}, 0, 0));
  ExpectColor(small, 7, 7, orange);
  ExpectColor(small, 0, 0, Color::black());
}

TEST_F(RenderGLTest, ReadPixelsRefusesBadRectangles) {
  cam->Render();
  RenderTexture::SetActive(target.get());
  Texture2D tex(16, 16, TextureFormat::RGB24, false, true);
  tex.SetPixel(0, 0, Color::red());
  auto before = tex.GetRawTextureData();
  LogCapture log;
  EXPECT_FALSE(ReadPixels(tex, PixelRect{60, 0, 8, 8}));    // past the source
  EXPECT_FALSE(ReadPixels(tex, PixelRect{0, 0, 8, 8}, 12)); // past the destination
  EXPECT_FALSE(ReadPixels(tex, PixelRect{0, 0, 0, 8}));     // empty
  Texture2D dxt(16, 16, TextureFormat::DXT1, false, true);
  EXPECT_FALSE(ReadPixels(dxt, PixelRect{0, 0, 4, 4}));
  EXPECT_EQ(log.Count("[Render] ReadPixels"), 4u);
  EXPECT_EQ(tex.GetRawTextureData(), before);
}

// The sun lights a lit quad facing it; a black sun (the photo booth's trick) leaves only ambient.
TEST_F(RenderGLTest, DirectionalSunLightsLitSurfaces) {
  Quad("Wall", 0, 0, 2, Color::white(), "Lit");
  GameObject* sunObject = GameObject::Create("Sun");
  sunObject->transform()->SetForward(Vector3::forward());  // shining onto the quad's front
  auto* sun = sunObject->AddComponent<Light>();
  sun->m_color     = Color(1, 0.5f, 0.5f);
  sun->m_intensity = 0.5f;
  RenderSettings::ambientLight = Color(0.2f, 0.2f, 0.2f);

  cam->Render();
  ExpectColor(ReadBack(*target), 32, 32, Color(0.7f, 0.45f, 0.45f), 3.0f / 255);
  sun->m_color = Color::black();
  cam->Render();
  ExpectColor(ReadBack(*target), 32, 32, Color(0.2f, 0.2f, 0.2f), 3.0f / 255);

  // A point light adds near its position.
  GameObject* bulb = GameObject::Create("Bulb");
  bulb->transform()->SetPosition({0, 0, -1});
  auto* point = bulb->AddComponent<Light>();
  point->m_type  = LightType::POINT;
  point->m_range = 4;
  cam->Render();
  EXPECT_GT(ReadBack(*target).GetPixel(32, 32).r, 0.6f);
}

TEST_F(RenderGLTest, CullingMaskDepthAndEnableSwitch) {
  auto* front = Quad("Front", 0, 0, 1, Color::red(), "Unlit", 0);
  auto* back  = Quad("Back", 0, 0, 2, Color::blue(), "Unlit", 1);
  cam->Render();
  Texture2D tex = ReadBack(*target);
  ExpectColor(tex, 32, 32, Color::red());  // nearer wins
  ExpectColor(tex, 4, 4, Color::blue());

  front->gameObject()->SetLayer(5);
  cam->m_cullingMask = ~(1u << 5);
  cam->Render();
  ExpectColor(ReadBack(*target), 32, 32, Color::blue());

  back->SetEnabled(false);
  cam->Render();
  ExpectColor(ReadBack(*target), 32, 32, Color::black());
}

// A 2 x 2 texture across the view: each quarter shows its texel (point filter, bottom row first).
TEST_F(RenderGLTest, TexturesUploadInRowOrder) {
  auto* r = Quad("Picture", 0, 0, 2, Color::white());
  auto tex = std::make_shared<Texture2D>(2, 2, TextureFormat::RGB24, false, true);
  tex->filterMode = FilterMode::Point;
  tex->wrapMode   = TextureWrapMode::Clamp;
  tex->SetPixel(0, 0, Color::red());
  tex->SetPixel(1, 0, Color::green());
  tex->SetPixel(0, 1, Color::blue());
  tex->SetPixel(1, 1, Color::white());
  tex->Apply();
  r->material()->SetMainTexture(tex);
  cam->Render();
  Texture2D out = ReadBack(*target);
  ExpectColor(out, 16, 16, Color::red());
  ExpectColor(out, 48, 16, Color::green());
  ExpectColor(out, 16, 48, Color::blue());
  ExpectColor(out, 48, 48, Color::white());

  // Changed pixels reach the GPU after Apply; a main texture offset shifts the picture.
  tex->SetPixel(0, 0, Color::yellow());
  tex->Apply();
  r->material()->SetMainTextureScale({0.5f, 0.5f});
  cam->Render();
  ExpectColor(ReadBack(*target), 48, 48, Color::yellow());
}

// A texture that changes format keeps its GL name: nothing of the old format's sampling
// (the Alpha8 channel mapping) may carry over to the new one.
TEST_F(RenderGLTest, TextureChangedFromAlpha8ShowsItsNewColours) {
  auto* r = Quad("Picture", 0, 0, 2, Color::white());
  auto tex = std::make_shared<Texture2D>(2, 2, TextureFormat::Alpha8, false, true);
  tex->SetPixels32(std::vector<Color32>(4, Color32(255, 255, 255, 255)));
  tex->Apply();
  r->material()->SetMainTexture(tex);
  cam->Render();
  ExpectColor(ReadBack(*target), 32, 32, Color::white());

  ASSERT_TRUE(tex->Reinitialize(2, 2, TextureFormat::RGB24, false));
  tex->SetPixels32(std::vector<Color32>(4, Color32(255, 0, 0, 255)));
  tex->Apply();
  cam->Render();
  ExpectColor(ReadBack(*target), 32, 32, Color::red());
}

// A move hands the GL name on: the moved-from texture dying must not delete what the new one draws.
TEST_F(RenderGLTest, MovedTextureKeepsItsGLNameWhenTheSourceDies) {
  auto* r = Quad("Picture", 0, 0, 2, Color::white());
  auto tex = std::make_shared<Texture2D>(2, 2, TextureFormat::RGB24, false, true);
  tex->SetPixels32(std::vector<Color32>(4, Color32(255, 0, 0, 255)));
  tex->Apply();
  r->material()->SetMainTexture(tex);
  cam->Render();
  ExpectColor(ReadBack(*target), 32, 32, Color::red());

  auto moved = std::make_shared<Texture2D>(std::move(*tex));
  r->material()->SetMainTexture(moved);
  tex.reset();
  cam->Render();
  cam->Render();
  ExpectColor(ReadBack(*target), 32, 32, Color::red());

  // The last holder dying gives the name back; a new texture then draws its own colours.
  moved.reset();
  auto green = std::make_shared<Texture2D>(2, 2, TextureFormat::RGB24, false, true);
  green->SetPixels32(std::vector<Color32>(4, Color32(0, 255, 0, 255)));
  green->Apply();
  r->material()->SetMainTexture(green);
  cam->Render();
  ExpectColor(ReadBack(*target), 32, 32, Color::green());
}

// A mesh rebuilt between frames draws its newest shape and colours.
TEST_F(RenderGLTest, RuntimeMeshUpdatesEachFrame) {
  GameObject* go = GameObject::Create("Laser");
  auto mesh = go->AddComponent<MeshFilter>()->mesh();
  auto* r = go->AddComponent<MeshRenderer>();
  r->SetSharedMaterial(Material::Create("Unlit"));
  r->material()->SetFloat("_Cull", 0);  // seen from both sides
  auto build = [&](float x0, const Color& c) {
    mesh->SetVertices({{x0, -1, 0}, {x0, 1, 0}, {x0 + 1, 1, 0}, {x0 + 1, -1, 0}});
    mesh->SetColors({c, c, c, c});
    mesh->SetTriangles({0, 2, 1, 0, 3, 2});  // counter-clockwise: the back face
  };
  build(-1, Color::green());
  cam->Render();
  Texture2D a = ReadBack(*target);
  ExpectColor(a, 16, 32, Color::green());
  ExpectColor(a, 48, 32, Color::black());
  build(0, Color::magenta());
  cam->Render();
  Texture2D b = ReadBack(*target);
  ExpectColor(b, 16, 32, Color::black());
  ExpectColor(b, 48, 32, Color::magenta());
}

// Command lists run before transparent geometry: the copy holds the opaque image only, and a
// renderer can be drawn again with another material.
TEST_F(RenderGLTest, CommandListsBeforeTransparentGeometry) {
  Quad("Opaque", -0.5f, 0, 1, Color::red());
  auto* glass = Quad("Glass", 0, 0, 2, Color(0, 1, 0, 0.5f), "Transparent", -1);
  glass->sharedMaterial()->SetFloat("_Unlit", 1);
  auto* marker = Quad("Marker", 0.5f, 0, 1, Color::blue());
  marker->SetEnabled(false);  // drawn only by the command list

  auto copy = std::make_shared<RenderTexture>(32, 32, 0);
  auto list = std::make_shared<CommandBuffer>();
  list->name = "POST_PROCESSING_TEXTURE";
  list->CopyCameraImage(copy);
  auto white = Material::Create("Unlit");
  white->SetColor(Color::white());
  list->DrawRenderer(marker, white);
  cam->AddCommandBuffer(CameraEvent::BEFORE_TRANSPARENT, list);
  EXPECT_EQ(cam->GetCommandBuffers(CameraEvent::BEFORE_TRANSPARENT).size(), 1u);

  cam->Render();
  Texture2D copied = ReadBack(*copy);
  ExpectColor(copied, 8, 16, Color::red());      // no green glass over it yet
  ExpectColor(copied, 24, 16, Color::black());   // the copy was taken before the marker drew
  Texture2D main = ReadBack(*target);
  ExpectColor(main, 16, 32, Color(0.5f, 0.5f, 0), 3.0f / 255);  // red under the glass
  ExpectColor(main, 48, 32, Color(0.5f, 1, 0.5f), 3.0f / 255);  // the marker in white, under the glass

  cam->RemoveCommandBuffer(CameraEvent::BEFORE_TRANSPARENT, list);
  list->Release();
  EXPECT_EQ(list->commandCount(), 0u);
  cam->Render();
  ExpectColor(ReadBack(*target), 48, 32, Color(0, 0.5f, 0), 3.0f / 255);

  // A destroyed renderer in a list is skipped.
  list->DrawRenderer(marker, white);
  cam->AddCommandBuffer(CameraEvent::BEFORE_TRANSPARENT, list);
  Destroy(marker->gameObject());
  cam->Render();
  ExpectColor(ReadBack(*target), 48, 32, Color(0, 0.5f, 0), 3.0f / 255);
}

// A blended material faded to "_Alpha" 0 costs nothing: it is left out of the frame, and drawn
// again once it fades in. A blended material without "_Alpha" always draws.
TEST_F(RenderGLTest, ABlendedMaterialFadedOutIsLeftOutOfTheFrame) {
  auto* bubble = Quad("Bubble", 0, 0, 2, Color::white(), "SpeechBubble");
  auto* glass  = Quad("Glass", 0.5f, 0, 1, Color(0, 1, 0, 0.5f), "Transparent", -1);
  glass->sharedMaterial()->SetFloat("_Unlit", 1);
  struct Case {
    float alpha;
    bool  bubbleDraws;
  } cases[] = {{0, false}, {-0.5f, false}, {0.001f, true}, {1, true}};
  for (const Case& c : cases) {
    bubble->sharedMaterial()->SetFloat("_Alpha", c.alpha);
    const uint64_t drawsBefore = RenderSystem::stats().drawCalls;
    cam->Render();
    EXPECT_EQ(RenderSystem::stats().drawCalls - drawsBefore, c.bubbleDraws ? 2u : 1u) << "alpha " << c.alpha;
    const Texture2D image = ReadBack(*target);
    if (!c.bubbleDraws) ExpectColor(image, 16, 32, Color::black());
    if (c.alpha <= 0 || c.alpha >= 1)
      ExpectColor(image, 48, 32, c.bubbleDraws ? Color(0.5f, 1, 0.5f) : Color(0, 0.5f, 0), 3.0f / 255);
  }
}

// The default scene through the main camera: the expected size, and sky above a floor with
// a box on it.
TEST_F(RenderGLTest, DefaultSceneScreenshot) {
  Destroy(cam->gameObject());
  world.StepFrame(0.01f);
  const char* content = std::getenv("QUOM_CONTENT");
  Content::SetRoot(content ? content : QUOM_SOURCE_DIR "/content");
  Graphics::SetScreenSize(320, 180);
  ASSERT_TRUE(LoadScene("canyon"));
  for (int i = 0; i < 3; ++i) world.StepFrame(1.0f / 60);
  ASSERT_NE(Camera::main(), nullptr);
  Camera::main()->Render();

  std::string path = testing::TempDir() + "quom_render_shot.png";
  ASSERT_TRUE(Graphics::SaveScreenshot(path));
  std::vector<uint8_t> png;
  ASSERT_TRUE(ReadBinaryFile(path, png));
  std::remove(path.c_str());
  Texture2D shot(1, 1);
  ASSERT_TRUE(DecodePNG(png.data(), png.size(), shot));
  EXPECT_EQ(shot.width(), 320);
  EXPECT_EQ(shot.height(), 180);

  Color sky   = shot.GetPixel(160, 175);
  Color floor = shot.GetPixel(160, 5);
  Color crate = shot.GetPixel(160, 100);
  EXPECT_TRUE(Approximately(sky, RenderSettings::skyColor, 2.0f / 255)) << sky.r << " " << sky.g << " " << sky.b;
  EXPECT_GT(floor.r, floor.b + 0.1f);  // sandy, not sky
  EXPECT_GT(Vector3::Distance({crate.r, crate.g, crate.b}, {floor.r, floor.g, floor.b}), 0.1f);
  EXPECT_GT(Vector3::Distance({crate.r, crate.g, crate.b}, {sky.r, sky.g, sky.b}), 0.1f);
}

// A component that woke first (her body's owner) asks a renderer for its materials before the
// renderer woke: it gets the content's materials, which the renderer keeps when it wakes.
TEST(RendererMaterials, AskedBeforeTheRendererWokeTheyAreTheContentsOwn) {
  World world;
  GameObject* go = GameObject::Create("Body");
  go->SetActive(false);
  auto* r = go->AddComponent<MeshRenderer>();
  MaterialDesc skin, stockings;
  skin.m_shader      = "Toon";
  skin.m_color       = Color(0.9f, 0.7f, 0.6f, 1);
  stockings.m_shader = "Toon";
  stockings.m_color  = Color(0.16f, 0.14f, 0.2f, 1);
  r->m_materials = {skin, stockings};
  const auto early = r->materials();
  ASSERT_EQ(early.size(), 2u);
  EXPECT_EQ(early[0]->shader()->name(), "Toon");
  EXPECT_TRUE(Approximately(early[1]->color(), stockings.m_color, 1e-6f));
  go->SetActive(true);
  ASSERT_EQ(r->sharedMaterials().size(), 2u);
  EXPECT_EQ(r->sharedMaterials()[0], early[0]) << "the same copies, not rebuilt";
}

// Needs a display (a virtual one will do: xvfb-run ctest -R Window; scripts/test.sh makes one).
TEST(Window, AChangedMultisampleCountOpensTheWindowAgainOnce) {
  QUOM_NEED_DISPLAY();
  SetLogEcho(false);
  QualitySettings::SetAntiAliasing(0);
  Graphics::SetCursor(/*locked=*/true, /*visible=*/false);
  ASSERT_TRUE(Graphics::InitWindow({"samples", 160, 120, false}));
  const uint32_t first = Graphics::contextGeneration();
  Graphics::PumpEvents();
  EXPECT_EQ(Graphics::contextGeneration(), first);
  QualitySettings::SetAntiAliasing(4);
  Graphics::PumpEvents();
  EXPECT_EQ(Graphics::contextGeneration(), first + 1);
  EXPECT_TRUE(Graphics::windowed());
  EXPECT_TRUE(Graphics::windowCursorLocked()) << "the pointer lock outlives the window";
  Graphics::PumpEvents();
  EXPECT_EQ(Graphics::contextGeneration(), first + 1) << "once, even where the display has no such visual";
  Graphics::Shutdown();
  Graphics::SetCursor(false, true);
  QualitySettings::Reset();
}

// A start opens the window, then the saved settings ask for their sample count and the window
// is opened again. Restarting SDL's video for that sometimes landed on its invisible fallback
// driver; the window must be on the display every time.
TEST(Window, OpenedWithASavedSampleCountTheWindowIsShownEveryTime) {
  QUOM_NEED_DISPLAY();
  SetLogEcho(false);
  for (int run = 0; run < 30; ++run) {
    SCOPED_TRACE("start " + std::to_string(run + 1));
    QualitySettings::SetAntiAliasing(0);
    ASSERT_TRUE(Graphics::InitWindow({"saved samples", 160, 120, false}));
    EXPECT_TRUE(Graphics::windowShown());
    QualitySettings::SetAntiAliasing(run % 2 ? 2 : 4);  // what the save file holds
    Graphics::PumpEvents();
    ASSERT_TRUE(Graphics::windowed()) << Graphics::windowLost();
    EXPECT_TRUE(Graphics::windowShown());
    EXPECT_NE(Graphics::videoDriver(), "offscreen");
    EXPECT_NE(Graphics::videoDriver(), "dummy");
    EXPECT_TRUE(Graphics::windowLost().empty());
    Graphics::Shutdown();
  }
  QualitySettings::Reset();
}

}  // namespace
