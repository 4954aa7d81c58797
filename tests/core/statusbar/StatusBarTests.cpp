// The status bar over items: what a line and a meter value show, turning toward the camera,
// the content template, an item kind filling its bar, and the bar over the default scene's donut.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "core/director/GameDirector.h"
#include "core/items/Item.h"
#include "core/director/ProcessState.h"
#include "core/menus/StatusBar.h"
#include "engine/audio/Audio.h"
#include "engine/core/Core.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "engine/ui/UI.h"

namespace quom::test {
namespace {

using engine::Color;
using engine::GameObject;
using engine::Quaternion;
using engine::Vector3;

// Exercises StatusBar on bars assembled in code and on bars that come wired from content.
// SetInfoText turns a line and a meter value into the state of the container, text, fill image and
// mesh material, while FaceCamera turns the text and whatever hangs below it. The later tests go
// one level up: an item pushes its values in through OnUpdateStatusBar, and the default scene
// joins item, StatusBarDisplay and bar. The fixture gives each test a fresh world and process
// state.
class StatusBarTest : public ::testing::Test {
protected:
  void SetUp() override {
    engine::SetLogEcho(false);
    engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
    ResetProcessState();
    world = std::make_unique<engine::World>();
  }
  void TearDown() override {
    // The world is destroyed before the process state is reset, so its objects go while the state
    // they ran with is still there.
    world.reset();
    ResetProcessState();
    engine::SetLogEcho(true);
  }
  std::unique_ptr<engine::World> world;
};

// A bar built in code with both kinds of meter: a filled canvas image under a background,
// and a mesh renderer on a shared content material.
struct CodeBar {
  // Pointers to the parts a test inspects. The meter object is the background that holds the fill
  // image, so switching it off hides both, while the mesh is shown or hidden on its own.
  StatusBar*            bar       = nullptr;
  engine::Text*         text      = nullptr;
  GameObject*           container = nullptr;
  GameObject*           meter     = nullptr;
  engine::Image*        fill      = nullptr;
  engine::MeshRenderer* mesh      = nullptr;
};

// Builds root, Container, Info and, below Info, the meter and the mesh. The bar sits on the root,
// so hiding the container does not switch off the bar itself. The material may be null when a test
// looks at rotation alone.
CodeBar MakeBar(const std::shared_ptr<engine::Material>& meterMaterial) {
  CodeBar b;
  GameObject* root = GameObject::Create("Bowl Bar");
  b.container      = GameObject::Create("Container", root->transform());
  GameObject* info = GameObject::Create("Info", b.container->transform());
  info->AddComponent<engine::RectTransform>()->SetSizeDelta({200, 96});
  info->AddComponent<engine::Canvas>();
  b.text  = info->AddComponent<engine::Text>();
  b.meter = GameObject::Create("Meter", info->transform());
  b.meter->AddComponent<engine::RectTransform>();
  b.meter->AddComponent<engine::Image>();
  GameObject* fillGo = GameObject::Create("Fill", b.meter->transform());
  fillGo->AddComponent<engine::RectTransform>();
  b.fill         = fillGo->AddComponent<engine::Image>();
  b.fill->m_type = engine::ImageType::FILLED;
  GameObject* meshGo = GameObject::Create("Meter Mesh", info->transform());
  meshGo->AddComponent<engine::MeshFilter>();
  b.mesh = meshGo->AddComponent<engine::MeshRenderer>();
  b.mesh->SetSharedMaterial(meterMaterial);

  // The bar is added to an active object and gets its parts afterwards, so it can't count on them
  // at the moment it is added.
  b.bar                 = root->AddComponent<StatusBar>();
  b.bar->infoText       = b.text;
  b.bar->meterContainer = b.container;
  b.bar->meterMR        = b.mesh;
  b.bar->m_meterImage   = b.fill;
  b.bar->m_meterObject  = b.meter;
  return b;
}

// [SECTION] SetInfoText

TEST_F(StatusBarTest, LineAndMeterFollowEachCallFromAnyPreviousState) {
  auto shared = engine::Material::Create("Unlit");
  // No case below produces a fill of 0.25, so a write that reached this shared material would be
  // noticed.
  shared->SetFloat(StatusBar::FillID(), 0.25f);
  CodeBar b = MakeBar(shared);
  const float nan = std::numeric_limits<float>::quiet_NaN();

  // The cases run in order on one bar, each starting from the state the one before left behind.
  // The raw value decides whether the meter shows and the clamped value sets fill and colour: -0.2
  // is not 0, so the meter shows, but it clamps to an empty red bar, while 1.5 clamps to 1 and
  // turns green. NaN counts as no meter.
  struct Case {
    const char* what;
    std::string info;
    float       meter;
    bool        shown;       // container
    std::string text;        // only checked when shown
    bool        meterShown;  // image object and mesh renderer
    float       fill;        // only checked when the meter shows
    Color       color;
  } cases[] = {
      {"text and a half meter", "2 鸡蛋", 0.5f, true, "2 鸡蛋", true, 0.5f, Color::red()},
      {"no text, no meter hides everything", "", 0.0f, false, "", false, 0, {}},
      {"text with meter 0 shows only the text", "搅拌", 0.0f, true, "搅拌", false, 0, {}},
      {"no text with a meter shows an empty line", "", 0.5f, true, "", true, 0.5f, Color::red()},
      {"text with a full meter is green", "完成", 1.0f, true, "完成", true, 1.0f, Color::green()},
      {"just below full stays red", "快好了", 0.999f, true, "快好了", true, 0.999f, Color::red()},
      {"hidden again after a full meter", "", 0.0f, false, "", false, 0, {}},
      {"an overfull meter clamps to full", "满", 1.5f, true, "满", true, 1.0f, Color::green()},
      {"a negative meter shows empty and red", "空", -0.2f, true, "空", true, 0.0f, Color::red()},
      {"NaN reads as no meter", "?", nan, true, "?", false, 0, {}},
      {"NaN without text hides everything", "", nan, false, "", false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    b.bar->SetInfoText(c.info, c.meter);
    EXPECT_EQ(b.container->activeSelf(), c.shown);
    EXPECT_EQ(b.bar->shown(), c.shown);
    // A hidden bar promises nothing about its text or meter, so those are left unchecked, as fill
    // and colour are when the meter is hidden.
    if (!c.shown) continue;
    EXPECT_EQ(b.text->text(), c.text);
    EXPECT_EQ(b.meter->activeSelf(), c.meterShown);
    EXPECT_EQ(b.mesh->enabled(), c.meterShown);
    if (!c.meterShown) continue;
    EXPECT_FLOAT_EQ(b.fill->fillAmount(), c.fill);
    EXPECT_EQ(b.fill->color(), c.color);
    // Fetched again for each case because the renderer may have swapped the shared material for
    // its own copy in the call.
    auto own = b.mesh->sharedMaterial();
    EXPECT_FLOAT_EQ(own->GetFloat("_Fill"), c.fill);
    EXPECT_EQ(own->GetColor("_FillColor"), c.color);
  }
  // The fill went to the renderer's own copy, never to the content material it shares.
  EXPECT_NE(b.mesh->sharedMaterial(), shared);
  EXPECT_FLOAT_EQ(shared->GetFloat(StatusBar::FillID()), 0.25f);
  // Setting a colour on the shared material would have added this property to it, so its absence
  // shows that no colour was written there.
  EXPECT_FALSE(shared->HasProperty(StatusBar::FillColorID()));
}

TEST_F(StatusBarTest, MissingPartsAreNamedOnceAndTheRestStillWorks) {
  engine::LogCapture log;
  GameObject* root  = GameObject::Create("Pot Bar");
  GameObject* label = GameObject::Create("Label", root->transform());
  label->AddComponent<engine::Canvas>();
  auto* text = label->AddComponent<engine::Text>();
  auto* bar  = root->AddComponent<StatusBar>();
  bar->infoText = text;  // no container, no meter

  bar->SetInfoText("热", 0.5f);
  bar->SetInfoText("更热", 0.7f);
  // The missing container stops neither call: the second line replaces the first, and two calls
  // still log one message.
  EXPECT_EQ(text->text(), "更热");
  EXPECT_FALSE(bar->shown());
  EXPECT_EQ(log.Count("[StatusBar] Pot Bar has no meterContainer"), 1u);

  // With nothing wired, both SetInfoText and FaceCamera run into the missing text, yet the message
  // is logged once between them.
  auto* bare = GameObject::Create("Bare Bar")->AddComponent<StatusBar>();
  bare->SetInfoText("x", 1.0f);
  bare->FaceCamera();
  EXPECT_EQ(log.Count("[StatusBar] Bare Bar has no infoText"), 1u);
}

// [SECTION] FaceCamera

TEST_F(StatusBarTest, TextTurnsAwayFromTheCameraWithTheCameraUp) {
  CodeBar b = MakeBar(nullptr);
  // A parent turned some other way: the text's world rotation must be what faces.
  b.container->transform()->SetRotation(Quaternion::Euler(0, 70, 20));
  b.text->transform()->SetPosition({1.5f, 0.8f, -2.5f});
  const Quaternion before = b.text->transform()->rotation();

  // Without a main camera there is no direction to face, so the rotation stays exactly as it was.
  b.bar->FaceCamera();  // no camera yet
  EXPECT_EQ(Quaternion::Angle(b.text->transform()->rotation(), before), 0.0f);

  GameObject* camGo = GameObject::Create("Main Camera");
  camGo->AddComponent<engine::Camera>()->m_mainCamera = true;
  struct Pose {
    const char* what;
    Vector3     position;
    Vector3     euler;
  } poses[] = {
      {"level", {0, 1.6f, -6}, {10, 0, 0}},
      {"rolled", {0, 1.6f, -6}, {10, 0, 35}},  // world up would give another answer
      {"from the side and above", {4, 3, -1}, {40, -60, 0}},
      {"from behind", {1.5f, 0.8f, 2}, {0, 180, 0}},
  };
  for (const Pose& p : poses) {
    SCOPED_TRACE(p.what);
    camGo->transform()->SetPositionAndRotation(p.position, Quaternion::Euler(p.euler));
    b.bar->FaceCamera();
    engine::Transform* t      = b.text->transform();
    // Forward points from the camera to the text, whatever way the camera itself looks. In the
    // last pose the camera is at z = 2 and the text at z = -2.5, which makes this (0, 0, -1).
    const Vector3      away   = (t->position() - p.position).normalized();
    const Vector3      camUp  = camGo->transform()->up();
    // A dot product of 0.9999 allows an error of about 0.8 degrees.
    EXPECT_GT(Vector3::Dot(t->forward(), away), 0.9999f);
    // The text's up is the camera's up made square to the new forward.
    EXPECT_NEAR(Vector3::Dot(t->up(), Vector3::Cross(away, camUp).normalized()), 0.0f, 1e-4f);
    // The check above would also pass with the text upside down, since the opposite vector is just
    // as square to the cross product. The sign settles it.
    EXPECT_GT(Vector3::Dot(t->up(), camUp), 0.0f);
    // The meter sits under the text, so it turns along.
    EXPECT_GT(Vector3::Dot(b.meter->transform()->forward(), away), 0.9999f);
  }

  // A text exactly at the camera keeps its last rotation.
  const Quaternion last = b.text->transform()->rotation();
  // With both at one point the direction has no length and can't be normalised, so the bar must
  // leave the rotation alone.
  camGo->transform()->SetPosition(b.text->transform()->position());
  b.bar->FaceCamera();
  EXPECT_EQ(Quaternion::Angle(b.text->transform()->rotation(), last), 0.0f);
}

// [SECTION] Content

TEST_F(StatusBarTest, TemplateWiresTextContainerAndMeter) {
  GameObject* go = engine::Instantiate(engine::Template::Load("StatusBar"), Vector3(0, 1, 0), Quaternion::identity());
  ASSERT_NE(go, nullptr);
  auto* bar = go->GetComponent<StatusBar>();
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(bar->infoText.Get(), nullptr);
  ASSERT_NE(bar->meterContainer.Get(), nullptr);
  ASSERT_NE(bar->m_meterImage.Get(), nullptr);
  engine::Transform* textT = bar->infoText->transform();
  // The nesting has to be container, text, meter: hiding the container then takes everything with
  // it, and turning the text turns the meter.
  EXPECT_TRUE(textT->IsChildOf(bar->meterContainer->transform()));
  EXPECT_TRUE(bar->m_meterImage->transform()->IsChildOf(textT)) << "the meter must turn with the text";
  EXPECT_NE(textT->gameObject()->GetComponent<engine::Canvas>(), nullptr);
  EXPECT_EQ(bar->m_meterImage->m_type, engine::ImageType::FILLED);

  bar->SetInfoText("3 草莓", 0.25f);
  EXPECT_TRUE(bar->shown());
  EXPECT_EQ(bar->infoText->text(), "3 草莓");
  EXPECT_FLOAT_EQ(bar->m_meterImage->fillAmount(), 0.25f);
  // Checked through the hierarchy because the object switched off may be a parent of the image and
  // not the image itself.
  EXPECT_TRUE(bar->m_meterImage->gameObject()->activeInHierarchy());
  bar->SetInfoText("3 草莓", 0);
  EXPECT_FALSE(bar->m_meterImage->gameObject()->activeInHierarchy());
  EXPECT_TRUE(bar->infoText->isActiveAndEnabled());
}

TEST_F(StatusBarTest, DisplayLineIsCountAndWord) {
  struct Case {
    int32_t     count;
    const char* word;
    const char* line;
  } cases[] = {{-1, "甜甜圈", "甜甜圈"}, {0, "鸡蛋", "0 鸡蛋"}, {12, "草莓", "12 草莓"}, {3, "", "3"}, {-1, "", ""}};
  auto* d = GameObject::Create("Display")->AddComponent<StatusBarDisplay>();
  for (const Case& c : cases) {
    d->m_count = c.count;
    d->m_word  = c.word;
    EXPECT_EQ(d->Line(), c.line) << c.count << " " << c.word;
  }
}

// [SECTION] Items

// An item kind that says how many eggs it holds and how far the batter is mixed.
class EggBowl : public Item {
public:
  int   eggs  = 2;
  float mixed = 0.4f;
  // Counts calls even when there is no bar to fill, so a test can tell an update that did not
  // happen from one that had nowhere to go.
  int   updates = 0;
  void OnUpdateStatusBar() override {
    ++updates;
    // Both the bar object and its StatusBar component may be missing; either case skips the fill
    // and nothing else.
    GameObject* bar = statusBar.Get();
    if (StatusBar* sb = bar ? bar->GetComponent<StatusBar>() : nullptr)
      sb->SetInfoText(std::to_string(eggs) + " 鸡蛋", mixed);
  }
};

TEST_F(StatusBarTest, AnItemKindFillsItsBarWhenTheItemShowsIt) {
  GameObject* barGo = engine::Instantiate(engine::Template::Load("StatusBar"), Vector3(0, 1.3f, 0), Quaternion::identity());
  ASSERT_NE(barGo, nullptr);
  auto* sb = barGo->GetComponent<StatusBar>();
  // Switched off first, so that finding it active later can be put down to EnableItemLogic.
  barGo->SetActive(false);

  GameObject* bowlGo = GameObject::Create("Mixing Bowl");
  // The bowl stays inactive until its settings and bar are set, so it doesn't wake up without
  // them.
  bowlGo->SetActive(false);
  auto* bowl = bowlGo->AddComponent<EggBowl>();
  bowl->SetSettings(std::make_shared<ItemSettings>());
  bowl->statusBar = barGo;
  bowlGo->SetActive(true);

  bowl->EnableItemLogic();
  EXPECT_TRUE(barGo->activeSelf());
  // Exactly one update: waking the bowl did not fill the bar, and enabling its logic did so once,
  // before any frame ran.
  EXPECT_EQ(bowl->updates, 1);
  EXPECT_EQ(sb->infoText->text(), "2 鸡蛋");
  EXPECT_FLOAT_EQ(sb->m_meterImage->fillAmount(), 0.4f);
  EXPECT_EQ(sb->m_meterImage->color(), StatusBar::kFillingColor);
}

// [SECTION] Default scene

class DefaultSceneBarTest : public StatusBarTest {
protected:
  // The audio, physics and random state are set before the base set-up makes the world, so the
  // scene starts from the same values each run.
  void SetUp() override {
    engine::AudioSystem::SetDeviceDisabled(true);
    engine::Physics::ResetSettings();
    engine::Random::InitState(7);
    StatusBarTest::SetUp();
  }
};

TEST_F(DefaultSceneBarTest, TheDonutShowsItsBarFacingTheCamera) {
  ASSERT_TRUE(engine::LoadScene("canyon"));
  GameObject* barGo = GameObject::Find("Donut Status Bar");
  ASSERT_NE(barGo, nullptr);
  auto* sb      = barGo->GetComponent<StatusBar>();
  auto* display = barGo->GetComponent<StatusBarDisplay>();
  ASSERT_NE(sb, nullptr);
  ASSERT_NE(display, nullptr);
  EXPECT_GT(display->m_offset.y, 0.0f) << "the bar floats above the donut";
  // The donut takes its session name at creation; find it through the bar.
  ASSERT_NE(display->m_target.Get(), nullptr);
  GameObject* donut = display->m_target->gameObject();
  auto*       item  = donut->GetComponent<Item>();
  ASSERT_NE(item, nullptr);
  ASSERT_NE(item->settings(), nullptr);
  EXPECT_EQ(item->settings()->itemType, Item::Type::DONUT);
  EXPECT_EQ(item->statusBar.Get(), barGo) << "the donut's item owns the bar";

  // Run once at rest and once while carried. A failed ASSERT in here leaves the lambda and not the
  // test, so the steps after the call still run.
  auto checkOverDonutFacingCamera = [&] {
    EXPECT_TRUE(barGo->activeInHierarchy());
    EXPECT_TRUE(sb->shown());
    EXPECT_EQ(sb->infoText->text(), "1 甜甜圈");
    EXPECT_FLOAT_EQ(sb->m_meterImage->fillAmount(), 0.6f);
    EXPECT_EQ(sb->m_meterImage->color(), StatusBar::kFillingColor);
    // The offset is added along the world axes, so the bar stays above the donut even when
    // carrying tilts it.
    const Vector3 expected = donut->transform()->position() + display->m_offset;
    EXPECT_LT(Vector3::Distance(barGo->transform()->position(), expected), 1e-3f);
    engine::Camera* cam = engine::Camera::main();
    ASSERT_NE(cam, nullptr);
    const Vector3 away = (sb->infoText->transform()->position() - cam->transform()->position()).normalized();
    EXPECT_GT(Vector3::Dot(sb->infoText->transform()->forward(), away), 0.9999f);
  };

  world->RunFor(0.5f, 1.0f / 50.0f);
  {
    // Half a second has passed, so the donut has not been picked up yet.
    SCOPED_TRACE("resting");
    checkOverDonutFacingCamera();
  }
  // The stand-in picks the donut up at 1 s and carries it: the bar rides along.
  world->RunFor(1.5f, 1.0f / 50.0f);
  {
    // The two runs add up to 2 s, which is a second after the pick-up, so the bar has had to
    // follow a moving donut.
    SCOPED_TRACE("carried");
    checkOverDonutFacingCamera();
  }
}

}  // namespace
}  // namespace quom::test
