// The speech bubble's pop-up, its fade and hiding, symbol swaps and facing the camera.
#include "companion/CompanionTestKit.h"

#include "companion/look/SpeechBubbleDisplay.h"
#include "core/foundations/Instance.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/image/Texture2D.h"

namespace quom::test {
namespace {

using engine::GameObject;
using engine::Vector3;

// Shows a speech bubble, steps the world frame by frame and reads back what the bubble wrote:
// alpha and symbol from its renderer's material, size and rotation from its transform.
// DisplayBubble starts a showing with a texture and ends it with null; startTime marks the
// beginning, and the fade is measured from there. RunTo can step the clock forward but not back,
// so the moments within a test have to rise.
class SpeechBubbleTest : public CompanionTest {
protected:
  void SetUp() override {
    CompanionTest::SetUp();
    director = Spawn<GameDirector>("Director");
    GameObject* go = GameObject::Create("Bubble");
    go->AddComponent<engine::MeshFilter>();
    renderer = go->AddComponent<engine::MeshRenderer>();
    renderer->SetSharedMaterial(engine::Material::Create("Transparent"));
    bubble = go->AddComponent<SpeechBubbleDisplay>();
    bubble->meshRenderer   = renderer;
    bubble->startSize      = 0.2f;
    bubble->endSize        = 0.5f;
    bubble->growAnimLength = 0.5f;
    // The bubble starts hidden, so a test's first DisplayBubble counts as a new showing and sets
    // startTime. While it is shown, a further call swaps just the symbol.
    go->SetActive(false);
  }
  // Runs frames of 0.05 s until the clock reads t.
  void RunTo(float t) {
    while (engine::Time::time() < t - 1e-4f) world->StepFrame(0.05f);
  }
  float alpha() { return renderer->material()->GetFloat(Instance::alphaID); }
  engine::TextureBinding symbol() { return renderer->material()->GetTexture(SpeechBubbleDisplay::symTexID()); }
  static std::shared_ptr<engine::Texture2D> Texture() { return std::make_shared<engine::Texture2D>(2, 2); }

  GameDirector*        director = nullptr;
  engine::MeshRenderer* renderer = nullptr;
  SpeechBubbleDisplay* bubble   = nullptr;
};

TEST_F(SpeechBubbleTest, ABubbleStaysOpaqueThreeSecondsFadesOverOneMoreAndHides) {
  // Starting at 1 and not at 0 shows that the fade counts from startTime: opaque until 1 + 3 = 4,
  // half faded at 4.5, gone at 5.
  RunTo(1);
  auto question = Texture();
  bubble->DisplayBubble(question);
  EXPECT_EQ(symbol().texture, question);
  EXPECT_FLOAT_EQ(bubble->startTime, 1);
  struct Moment {
    float at, alpha;
    bool  shown;
  };
  for (const Moment& m : {Moment{1.5f, 1, true}, Moment{4.0f, 1, true}, Moment{4.5f, 0.5f, true}, Moment{5.0f, 0, false}}) {
    RunTo(m.at);
    SCOPED_TRACE(m.at);
    EXPECT_EQ(bubble->gameObject()->activeSelf(), m.shown);
    EXPECT_NEAR(alpha(), m.alpha, 1e-3f);
  }
}

TEST_F(SpeechBubbleTest, AnotherSymbolWhileShownKeepsTheTimingAndNoneHidesAtOnce) {
  bubble->DisplayBubble(Texture());
  RunTo(2);
  auto full = Texture();
  bubble->DisplayBubble(full);
  EXPECT_EQ(symbol().texture, full);
  EXPECT_FLOAT_EQ(bubble->startTime, 0);
  RunTo(3.5f);
  // Counted from the first display at 0, the fade began at 3 and is half done at 3.5. Had the swap
  // at 2 restarted the timing, the bubble would be opaque until 5 and alpha would still be 1.
  EXPECT_NEAR(alpha(), 0.5f, 1e-3f);
  bubble->DisplayBubble(nullptr);
  EXPECT_FALSE(bubble->gameObject()->activeSelf());

  // Shown again after hiding, it starts over.
  bubble->DisplayBubble(full);
  EXPECT_FLOAT_EQ(bubble->startTime, engine::Time::time());
}

TEST_F(SpeechBubbleTest, ThePopUpOvershootsAndSettlesExactlyOnTheEndSize) {
  EXPECT_FLOAT_EQ(SpeechBubbleDisplay::PopCurve(0), 0);
  EXPECT_FLOAT_EQ(SpeechBubbleDisplay::PopCurve(1), 1);
  EXPECT_NEAR(SpeechBubbleDisplay::PopCurve(0.5f), 1.101f, 1e-3f);
  float peak = 0, peakAt = 0;
  // Samples the curve at 1001 points; the step of 0.001 is ten times finer than the tolerance on
  // the peak's place.
  for (int i = 0; i <= 1000; ++i) {
    const float t = i / 1000.0f;
    if (SpeechBubbleDisplay::PopCurve(t) > peak) peak = SpeechBubbleDisplay::PopCurve(t), peakAt = t;
  }
  EXPECT_NEAR(peak, 1.1575f, 1e-3f);
  EXPECT_NEAR(peakAt, 0.66f, 0.01f);

  bubble->DisplayBubble(Texture());
  RunTo(0.3f);  // t 0.6 of the pop-up: above the end size
  EXPECT_GT(bubble->transform()->localScale().x, 0.5f);
  // Exact equality from the moment the growth ends: a curve that stopped a hair off 1 would leave
  // the bubble slightly too large or small for the rest of its showing.
  for (float at : {0.5f, 0.55f, 2.0f}) {
    RunTo(at);
    EXPECT_EQ(bubble->transform()->localScale(), Vector3(0.5f, 0.5f, 0.5f)) << at;
  }
}

TEST_F(SpeechBubbleTest, APopUpOfNoLengthShowsTheEndSizeAtOnce) {
  bubble->growAnimLength = 0;
  bubble->DisplayBubble(Texture());
  // A step of zero leaves the clock at startTime, so elapsed time and length are both 0, where a
  // plain division would give NaN as the size.
  world->StepFrame(0);
  EXPECT_EQ(bubble->transform()->localScale(), Vector3(0.5f, 0.5f, 0.5f));
}

TEST_F(SpeechBubbleTest, TheBubbleFacesTheMainCameraAndKeepsItsRotationWithoutOne) {
  bubble->transform()->SetPosition({0, 1, 0});
  engine::Camera* camera = GameObject::Create("Camera")->AddComponent<engine::Camera>();
  camera->transform()->SetPosition({3, 1, 0});
  director->mainCamera = camera;
  bubble->DisplayBubble(Texture());
  world->StepFrame(0.05f);
  ExpectNear(bubble->transform()->forward(), {1, 0, 0});
  ExpectNear(bubble->transform()->up(), {0, 1, 0});

  director->mainCamera = nullptr;
  // Following the camera to its new place would turn the bubble to (0, 0, 1). The old direction
  // shows that it looks to the director's mainCamera and not to whichever camera exists.
  camera->transform()->SetPosition({0, 1, 3});
  world->StepFrame(0.05f);
  ExpectNear(bubble->transform()->forward(), {1, 0, 0});
}

}  // namespace
}  // namespace quom::test
