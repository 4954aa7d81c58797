// Through the headless renderer and the default scene: the photoshoot of the stand-in body on
// the stage, the read-back, the hurt flash on screen, and the scene's effect content.
#include "EffectsTestKit.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/effects/GamePostProcessing.h"
#include "core/items/Item.h"
#include "core/effects/PhotoshootRequest.h"
#include "core/standins/CameraRenderMaterial.h"
#include "core/standins/SkyDirector.h"
#include "companion/body/Marionel.h"
#include "engine/animation/Animator.h"
#include "engine/app/CommandLine.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"

namespace quom::test {
namespace {

using engine::Color32;
using engine::Texture2D;
using engine::Vector3;

// Runs the canyon scene through the headless renderer and checks both the pixels and the scene
// state that result. The base fixture loads the scene afresh for each test and keeps the found
// director in a member that the tests read from. A test starts a director routine or a screen
// effect, lets game time pass with Frames or RunFor, then looks at textures read back from the
// photoshoot or from the screen. The switch fixture at the end follows the same path but parses a
// command line before the scene loads.
constexpr int kCardWidth  = 1024;
constexpr int kCardHeight = 1536;

// Mean red minus mean green over the picture, 0..1: how red the view looks.
float Redness(const Texture2D& t) {
  double sum = 0;
  // The difference is signed, so grey pixels add nothing and a pure green pixel cancels a pure red
  // one.
  for (const Color32& p : t.GetPixels32()) sum += double(p.r) - double(p.g);
  return float(sum / 255.0 / double(t.width() * t.height()));
}

// A failed encode returns from this helper only: the test is marked as failed, but its remaining
// checks still run. A bare file name lands in the working directory, which is why the absolute
// path is printed.
void WritePng(const Texture2D& t, const std::string& path) {
  std::vector<uint8_t> png;
  ASSERT_TRUE(engine::EncodePNG(t, png));
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  std::printf("[ picture ] %s\n", std::filesystem::absolute(path).c_str());
}

class CanyonRenderTest : public EffectsTest {
protected:
  // Runs once per suite rather than per test. CanyonSwitchTest is a suite of its own, so graphics
  // are shut down and started again for it.
  static void SetUpTestSuite() { ASSERT_TRUE(engine::Graphics::InitHeadless(320, 180)); }
  static void TearDownTestSuite() { engine::Graphics::Shutdown(); }

  // A failed ASSERT here keeps the test body from running, so tests can use director without
  // checking it again.
  void SetUp() override {
    EffectsTest::SetUp();
    ASSERT_TRUE(engine::Graphics::ready());
    // Graphics outlive a single test, so the screen size and settings are put back before each
    // scene load and no test inherits another's changes.
    engine::Graphics::SetScreenSize(320, 180);
    engine::RenderSettings::Reset();
    engine::Physics::ResetSettings();
    // Must stay ahead of LoadScene: it lets a derived fixture put in place what the scene reads as
    // it starts up.
    BeforeLoad();
    ASSERT_TRUE(engine::LoadScene("canyon"));
    director = GameDirector::instance.Get();
    ASSERT_NE(director, nullptr);
    Frames(2);
  }
  void TearDown() override {
    // The active render texture is global state. Clearing it here keeps a test that stopped
    // halfway from leaving its target to the next one.
    engine::RenderTexture::SetActive(nullptr);
    EffectsTest::TearDown();
  }
  virtual void BeforeLoad() {}

  // A companion from the scene's pool, switched on and registered.
  Companion* TakeCompanion(const Vector3& at) {
    Companion* c = director->GetCompanionFromPool();
    // A null result is passed on, so callers assert on it before they use the companion.
    if (!c) return nullptr;
    c->gameObject()->SetActive(true);
    c->Teleport(at, engine::Quaternion::identity());
    GameDirector::characters().Add(engine::Ref<Character>(c));
    return c;
  }
  std::shared_ptr<Texture2D> Screen() {
    // Renders on the spot instead of relying on the last frame, so the picture shows the state at
    // the moment of the call.
    engine::Camera::main()->Render();
    auto t = std::make_shared<Texture2D>(engine::Graphics::screenWidth(), engine::Graphics::screenHeight(),
                                         engine::TextureFormat::RGB24, false);
    // EXPECT is used because ASSERT needs a void function. After a failed read the texture is
    // still returned.
    EXPECT_TRUE(engine::Graphics::ReadScreen(*t));
    return t;
  }

  // Fetched again in SetUp, because each test loads the scene anew.
  GameDirector* director = nullptr;
};

// The torso layer's state: what a pose shows.
int TorsoState(Companion* c) { return c->animator()->GetCurrentAnimatorStateInfo(1).hash; }
// The lookup result is dereferenced directly, so pass only animations that have an entry.
int TorsoOf(Companion::Animation a) { return Companion::FindAnimationInfo(a)->torsoStateID; }

// Follows one shoot through three stages: set up at once, still lit for the photo after the
// render, and restored. It then renders the empty stage and compares the two pictures to find the
// body.
TEST_F(CanyonRenderTest, PhotoshootPosesTheBodyOnTheStageAndRendersACard) {
  const Vector3 home(2, 0.5f, 1);
  Companion* model = TakeCompanion(home);
  ASSERT_NE(model, nullptr);
  Companion* other = TakeCompanion(Vector3(-2, 0.5f, 1));  // the pool is empty now: from the template
  ASSERT_NE(other, nullptr);
  engine::Camera*     cam   = director->photoshootCamera.Get();
  engine::GameObject* stage = director->photoshootStage.Get();
  ASSERT_NE(cam, nullptr);
  ASSERT_NE(stage, nullptr);
  EXPECT_FALSE(cam->enabled());  // renders only when asked
  EXPECT_FALSE(stage->activeSelf());
  engine::Light* sun = GameDirector::skyDirector->sun().Get();
  ASSERT_NE(sun, nullptr);
  // Saved before the shoot starts, since the routine blackens the sun and has to bring back
  // exactly this colour.
  const engine::Color daylight = sun->m_color;

  auto background = std::make_shared<Texture2D>(2, 2, engine::TextureFormat::RGB24, false);
  background->SetPixel(0, 0, engine::Color(0.55f, 0.75f, 0.95f, 1));
  background->SetPixel(1, 0, engine::Color(0.55f, 0.75f, 0.95f, 1));
  background->SetPixel(0, 1, engine::Color(0.85f, 0.9f, 1.0f, 1));
  background->SetPixel(1, 1, engine::Color(0.85f, 0.9f, 1.0f, 1));
  background->Apply(false);
  auto request = std::make_shared<PhotoshootRequest>(GameDirector::Resolution{kCardWidth, kCardHeight},
                                                     CameraPose{{0, 0.85f, 3.4f}, {0, 180, 0}, 30}, background,
                                                     Companion::Animation::STAND_HAPPY_TAKE_PHOTO_LOOP);
  // No frame runs between this call and the next checks, so the routine must do its whole setup
  // before its first wait.
  director->StartRoutine(director->RenderPhotoshoot(engine::Ref<Companion>(model), request));

  // On the stage, out of the registry, weightless, posed.
  EXPECT_FALSE(GameDirector::characters().Contains(engine::Ref<Character>(model)));
  ASSERT_NE(model->marionel(), nullptr);
  // Reads the body each time it is called, so the same lambda serves during and after the shoot.
  // One muscle stands for the whole body.
  auto weighs = [&] { return model->marionel()->muscles[1].rigidbody->useGravity(); };
  EXPECT_FALSE(weighs());
  EXPECT_TRUE(stage->activeSelf());
  EXPECT_LT((model->transform()->position() - stage->transform()->position()).magnitude(), 1e-4f);
  EXPECT_EQ(TorsoState(model), TorsoOf(Companion::Animation::STAND_HAPPY_TAKE_PHOTO_LOOP));
  // Counting starts only after the model has left the registry, so earlier ticks can't spoil the
  // zero expected below.
  int modelTicks = 0, otherTicks = 0;
  model->onLateUpdate.Add([&] { ++modelTicks; });
  other->onLateUpdate.Add([&] { ++otherTicks; });

  // This stop has to fall after the texture is made but before the routine restores the scene,
  // because the checks below expect both the finished picture and the lighting override. A change
  // to the routine's timing may need a change here.
  RunFor(0.6f);
  ASSERT_NE(request->texture, nullptr);
  EXPECT_EQ(modelTicks, 0);  // not ticked during the render
  // Shows that frames really ticked, without which the model's zero would prove nothing.
  EXPECT_GT(otherTicks, 0);
  EXPECT_TRUE(GameDirector::skyDirector->lightingOverridden());
  EXPECT_EQ(sun->m_color, engine::Color(0, 0, 0, 1));

  // By now 1.1 s have passed in all, which must cover the routine's clean-up.
  RunFor(0.5f);
  EXPECT_FALSE(stage->activeSelf());
  EXPECT_TRUE(weighs());
  // Back home; her root follows her simulated pelvis, which has settled and swayed in her idle since.
  EXPECT_LT((model->transform()->position() - home).magnitude(), 0.08f);
  const int idle = TorsoState(model);
  // Any of the three idles is accepted, so the test does not depend on which one gets chosen.
  EXPECT_TRUE(idle == TorsoOf(Companion::Animation::STAND_HAPPY_IDLE1) ||
              idle == TorsoOf(Companion::Animation::STAND_HAPPY_IDLE2) ||
              idle == TorsoOf(Companion::Animation::STAND_HAPPY_IDLE3));
  EXPECT_FALSE(GameDirector::skyDirector->lightingOverridden());
  EXPECT_EQ(sun->m_color, daylight);
  // A target left on the camera would send its later renders into the photo's texture.
  EXPECT_EQ(cam->targetTexture, nullptr);
  // Back in the registry after everyone registered before the render ended.
  const auto& chars = GameDirector::characters();
  // Without this guard, a negative index for a missing companion would satisfy the comparison
  // below.
  ASSERT_GE(chars.IndexOf(engine::Ref<Character>(other)), 0);
  EXPECT_LT(chars.IndexOf(engine::Ref<Character>(other)), chars.IndexOf(engine::Ref<Character>(model)));
  EXPECT_EQ(chars.IndexOf(engine::Ref<Character>(model)), chars.Count() - 1);
  Frames(3);
  EXPECT_GT(modelTicks, 0);

  const Texture2D& card = *request->texture;
  ASSERT_EQ(card.width(), kCardWidth);
  ASSERT_EQ(card.height(), kCardHeight);
  EXPECT_EQ(card.format(), engine::TextureFormat::RGB24);
  EXPECT_FALSE(card.mipChain());
  EXPECT_TRUE(card.linear());
  WritePng(card, "photoshoot_standin.png");

  // The same stage and light without her: where the two differ is the body.
  SkyDirector* sky = GameDirector::skyDirector.Get();
  // Repeats by hand the light seen during the shoot, with the override on and the sun black. Any
  // other light would make the stage itself differ between the two pictures.
  sky->OverrideDayNightCycleLighting(sky->defaultDayNightPhase(), director->photoshootSun->rotation());
  sun->m_color = engine::Color(0, 0, 0, 1);
  stage->SetActive(true);
  // Calls the read-back directly instead of the routine, so no companion is moved onto the stage.
  auto empty = GameDirector::RenderPhotoshootTexture(cam, {kCardWidth, kCardHeight});
  stage->SetActive(false);
  sky->RestoreDayNightCycleLighting();
  ASSERT_NE(empty, nullptr);

  const auto withBody = card.GetPixels32();
  const auto without  = empty->GetPixels32();
  // The minima start past the far edge and the maxima below zero, so the first differing pixel
  // sets all four. If no pixel differs, minX stays at 1024 and the centre check fails.
  int differing = 0, minX = kCardWidth, maxX = -1, minY = kCardHeight, maxY = -1;
  std::vector<int> distinct;
  for (int y = 0; y < kCardHeight; ++y) {
    for (int x = 0; x < kCardWidth; ++x) {
      const Color32& a = withBody[size_t(y * kCardWidth + x)];
      const Color32& b = without[size_t(y * kCardWidth + x)];
      // Sums the difference over three channels to ignore small shading changes: 10 in each
      // channel gives 30 and is skipped, while 11, 10 and 10 give 31 and count.
      if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) <= 30) continue;
      ++differing;
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
  }
  // The card has 1,572,864 pixels, so the bounds below let the body cover roughly 78,600 to
  // 943,700 of them.
  const float share = float(differing) / float(kCardWidth * kCardHeight);
  EXPECT_GT(share, 0.05f) << "the body covers too little of the card";
  EXPECT_LT(share, 0.6f) << "the card differs everywhere: not just the body";
  // A standing figure in the middle of the card: taller than wide, around the centre line.
  EXPECT_LT(minX, kCardWidth / 2);
  // Together with the check on minX, this makes the differing area straddle column 512.
  EXPECT_GT(maxX, kCardWidth / 2);
  // The width allowance leaves room for arms held away from the body: a figure spanning 300
  // columns must span more than 200 rows.
  EXPECT_GT(maxY - minY, 2 * (maxX - minX) / 3);
  EXPECT_GT(maxY - minY, kCardHeight / 2);
  // The backdrop shows the request's background (a light blue) above her head.
  const Color32 sky0 = withBody[size_t((kCardHeight - 20) * kCardWidth + 20)];
  // Blue exceeds red in both background rows, 0.95 against 0.55 and 1.0 against 0.85, so the check
  // does not depend on which row shows at this point.
  EXPECT_GT(sky0.b, sky0.r);
  EXPECT_GT(sky0.b, 150);
}

TEST_F(CanyonRenderTest, ReadBackFollowsTheRequestedSizeAndLeavesNoTarget) {
  engine::Camera* cam = director->photoshootCamera.Get();
  ASSERT_NE(cam, nullptr);
  // The stage is switched on by hand because the test goes straight to the read-back, without the
  // routine that normally shows it.
  director->photoshootStage->SetActive(true);
  auto small = GameDirector::RenderPhotoshootTexture(cam, {256, 384});
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->width(), 256);
  EXPECT_EQ(small->height(), 384);
  EXPECT_EQ(cam->targetTexture, nullptr);
  EXPECT_EQ(engine::RenderTexture::active(), nullptr);

  engine::LogCapture log;
  // Zero width, excessive width and a missing camera must each return null and log, which makes
  // the count of three below.
  EXPECT_EQ(GameDirector::RenderPhotoshootTexture(cam, {0, 384}), nullptr);
  EXPECT_EQ(GameDirector::RenderPhotoshootTexture(cam, {20000, 10}), nullptr);
  EXPECT_EQ(GameDirector::RenderPhotoshootTexture(nullptr, {256, 384}), nullptr);
  EXPECT_EQ(log.Count("RenderPhotoshootTexture"), 3u);
  // A photoshoot without what it needs changes nothing.
  auto request = std::make_shared<PhotoshootRequest>(GameDirector::Resolution{256, 384}, CameraPose{}, nullptr,
                                                     Companion::Animation::NONE);
  // Both the companion and the background are missing. The refusal has to come before the
  // routine's first wait, since the log is checked without running a frame.
  director->StartRoutine(director->RenderPhotoshoot(nullptr, request));
  EXPECT_EQ(request->texture, nullptr);
  EXPECT_TRUE(log.Contains("RenderPhotoshoot needs"));
}

TEST_F(CanyonRenderTest, HurtFlashTurnsTheViewRedThenGoes) {
  GamePostProcessing* pp = director->postProcessing();
  ASSERT_NE(pp, nullptr);
  // The reading before the effect is the baseline, so the colours of the canyon itself do not
  // decide the result.
  const float before = Redness(*Screen());
  pp->DisplayScreenEffect(GamePostProcessing::Effect::HURT);
  Frames(5);  // near the top of the rise
  auto hurt = Screen();
  const float during = Redness(*hurt);
  WritePng(*hurt, "hurt_screen.png");
  EXPECT_GT(during, before + 0.15f);
  // The flash lasts about 0.4 s in all, so this wait outlasts it.
  RunFor(0.5f);
  EXPECT_FALSE(pp->effectRunning());
  EXPECT_FALSE(pp->screenBlitActive());
  // The tolerance allows for small changes in the scene between the two pictures.
  EXPECT_NEAR(Redness(*Screen()), before, 0.03f);
}

TEST_F(CanyonRenderTest, SceneContentWiresTheEffectsAndListsEveryItemTemplate) {
  GamePostProcessing* pp = director->postProcessing();
  ASSERT_NE(pp, nullptr);
  ASSERT_NE(engine::Camera::main(), nullptr);
  EXPECT_EQ(director->mainCamera.Get(), engine::Camera::main());
  // Returns the shared material so that the checks compare pointers. A quad holding a mere copy
  // would not show the alpha that the effect animates.
  auto quad = [](const char* name) {
    engine::GameObject* go = engine::GameObject::Find(name);
    return go ? go->GetComponent<engine::MeshRenderer>()->sharedMaterial() : nullptr;
  };
  EXPECT_EQ(quad("Hurt Screen"), pp->playerHurtMat);
  EXPECT_EQ(quad("Splash Screen"), pp->playerSplashMat);
  ASSERT_FALSE(pp->screenMaterials.empty());
  EXPECT_EQ(quad("Underwater Screen"), pp->screenMaterials[0]);
  ASSERT_NE(director->m_waterSplashFX.Get(), nullptr);
  ASSERT_NE(director->highlightObj.Get(), nullptr);
  EXPECT_NE(director->highlightSound, nullptr);
  // The stage's film shows on its backdrop (both are made when the stage is first shown).
  director->photoshootStage->SetActive(true);
  auto* film = director->photoshootCamera->gameObject()->GetComponent<CameraRenderMaterial>();
  ASSERT_NE(film, nullptr);
  ASSERT_NE(film->m_backdrop.Get(), nullptr);
  ASSERT_NE(film->filmSepia, nullptr);
  EXPECT_EQ(film->m_backdrop->sharedMaterial(), film->filmSepia);
  director->photoshootStage->SetActive(false);

  // Every template that makes an item is in the manifest, and every entry makes one.
  const auto& manifest = director->itemTemplateManifest;
  for (const auto& file : std::filesystem::directory_iterator(engine::Content::Path("templates"))) {
    if (file.path().extension() != ".json") continue;
    const std::string name = file.path().stem().string();
    engine::Template tmpl  = engine::Template::Load(name);
    ASSERT_TRUE(tmpl.valid()) << name;
    // Items are recognised by building each template and looking for the component on its root.
    // The position far below the scene keeps the copies out of its way.
    engine::GameObject* made = engine::Instantiate(tmpl, Vector3(0, -500, 0), engine::Quaternion::identity());
    ASSERT_NE(made, nullptr) << name;
    // An item template's root is the item; a character's body parts are items of hers, not templates.
    const bool isItem = made->GetComponent<Item>() != nullptr;
    const bool listed = std::find(manifest.begin(), manifest.end(), name) != manifest.end();
    // Comparing the two flags catches both mistakes at once, an item left off the list and a
    // listed template that makes none.
    EXPECT_EQ(isItem, listed) << name << (isItem ? " makes an item but is not listed" : " is listed but makes no item");
    engine::Destroy(made);
  }
  // The loop above starts from the files, so a listed name with no file behind it would only show
  // up here.
  for (const std::string& name : manifest) EXPECT_TRUE(director->FindItemTemplateByName(name).valid()) << name;
  Frames(1);
}

class CanyonSwitchTest : public CanyonRenderTest {
protected:
  // The switch is parsed before the scene loads, so it is already set when the scene's
  // post-processing starts.
  void BeforeLoad() override {
    int         code = 0;
    std::string message;
    ASSERT_TRUE(engine::CommandLine::Parse({"--screen-effect", "HURT@0.3"}, code, message)) << message;
  }
};

TEST_F(CanyonSwitchTest, CommandLineSwitchShowsTheEffectAtItsTime) {
  GamePostProcessing* pp = director->postProcessing();
  ASSERT_NE(pp, nullptr);
  engine::LogCapture log;
  EXPECT_FALSE(pp->effectRunning());
  // SetUp has already run two frames. Those, this wait and the extra frame carry the clock past
  // 0.3 s, while the check above still sees no effect.
  RunFor(0.3f);
  Frames(1);
  EXPECT_TRUE(pp->effectRunning());
  EXPECT_TRUE(log.HasLine("[PostProcessing] Showing HURT from the command line"));
}

}  // namespace
}  // namespace quom::test
