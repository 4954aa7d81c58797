// The default scene: the companion gets her face, hair, top, shoes and skirt and begins to idle;
// her hair rests outside her head; far off, her skirt only deforms and her hair rests. The ball
// the player throws at her head startles her and she speaks as she gets up; she
// looks at the hands before her, her pupils follow, and she blinks. (A hand pulling a strand
// loose is HairGrabTests' business.)
#include "companion/CompanionTestKit.h"

#include "behaviours/behaviours/IdleBehavior.h"
#include "behaviours/jobs/ActiveBehaviors.h"
#include "behaviours/jobs/BehavioursSummary.h"

#include <algorithm>
#include <cmath>

#include "companion/look/CompanionAppearance.h"
#include "companion/look/CompanionVoice.h"
#include "companion/hair/Flexa.h"
#include "companion/hair/FlexaColliderBase.h"
#include "engine/app/InputScript.h"
#include "engine/physics/Cloth.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "companion/look/SpeechBubbleDisplay.h"
#include "core/items/Item.h"
#include "core/DonutWait.h"
#include "core/FirstStartStage.h"
#include "core/items/ItemsTestKit.h"
#include "companion/Companion.h"

namespace quom::test {
namespace {

class HairSceneTest : public DefaultSceneTest {
protected:
  void RunTo(float t) {
    while (engine::Time::time() < t) world->StepFrame(1.0f / 60);
  }
  // Right after loading: she faces the player at her start and the donut does not draw her.
  Companion* Stage() { return FaceThePlayerAtTheFirstStart([&] { world->StepFrame(1.0f / 60); }); }
};

TEST_F(HairSceneTest, SheIdlesFromHerInitialisationAndHerHairRestsOnTheHead) {
  engine::LogCapture log;
  ASSERT_TRUE(engine::LoadScene("canyon"));
  Companion* her = nullptr;  // the first start brings her from the pool within a few frames
  for (int i = 0; i < 30 && !her; ++i) {
    world->StepFrame(1.0f / 60);
    her = GameDirector::FirstRegisteredCompanion();
  }
  ASSERT_NE(her, nullptr);
  ASSERT_NE(GameDirector::instance->GetSpeechBubbleTexture(SpeechBubble::INTERROGATION), nullptr);
  RunTo(1.5f);
  EXPECT_TRUE(log.HasLine("[Companion] Loaded Wendrel.png"));
  ASSERT_TRUE(her->headSMR());
  EXPECT_NE(her->Summary().find(", head Wendrel.png, outfit 3 pieces, hair chains 2, voice lines "), std::string::npos)
      << her->Summary();
  EXPECT_EQ(her->LookSummary().find("voice lines 0"), std::string::npos);
  ASSERT_EQ(GameDirector::flexas().Count(), 2);
  // Every strand particle lies outside the head collider (less a little give).
  FlexaCollider* headCollider = her->look().flexaColliders[0].Get();
  ASSERT_NE(headCollider, nullptr);
  const engine::Vector3 centre = headCollider->transform()->TransformPoint(headCollider->m_Center);
  const auto& chains = her->outfitInstance().activeFlexas;
  for (const auto& c : chains)
    for (int i = 1; i < c->GetParticleCount(); ++i)
      EXPECT_GT(engine::Vector3::Distance(c->GetParticlePosition(i), centre), 0.128f + 0.015f - 0.01f)
          << c->gameObject()->name() << " " << i;

  RunTo(8);
  EXPECT_EQ(log.Count("#new Task [IDLE]"), 1u) << "once, at her initialisation";
  EXPECT_NE(BehavioursSummary(*her).find(": behaviour IDLE, queue 0, in progress none, at "), std::string::npos)
      << BehavioursSummary(*her);
  EXPECT_FALSE(her->m_speechBubbleDisplay->gameObject()->activeSelf()) << "nothing made her say anything";
  for (const auto& c : chains) EXPECT_TRUE(c->m_Colliders.size() == 2u) << c->gameObject()->name();
  EXPECT_FLOAT_EQ(chains[1]->m_Elasticity, 0.06f);

  // The skirt swings at the nearest level; 15 m off it only deforms and the hair rests.
  engine::Cloth* skirt = her->gameObject()->GetComponentInChildren<engine::Cloth>();
  if (!skirt)
    for (const auto& a : her->outfitInstance().attachmentInstances)
      if (a.containers.size() && a.containers[0] && a.containers[0]->GetComponent<engine::Cloth>())
        skirt = a.containers[0]->GetComponent<engine::Cloth>();
  ASSERT_NE(skirt, nullptr);
  EXPECT_TRUE(skirt->simulating());
  engine::Camera* camera = GameDirector::instance->mainCamera.Get();
  ASSERT_NE(camera, nullptr);
  camera->transform()->SetPosition(her->floorPos() + engine::Vector3(15, 0, 0));
  RunTo(8.2f);
  EXPECT_EQ(her->lodLevel(), 1);
  EXPECT_FALSE(skirt->simulating());
  EXPECT_EQ(GameDirector::flexas().Count(), 0);
}

// Her template's head: the head body carries the sphere her head model's headpat sphere sizes,
// and her strands start outside the head collider, so at rest they hang as their bones do.
TEST_F(HairSceneTest, HerHeadCarriesTheHeadpatSphereAndHerStrandsHangAsTheirBonesDo) {
  engine::LogCapture log;
  ASSERT_TRUE(engine::LoadScene("canyon"));
  Companion* her = Stage();
  ASSERT_NE(her, nullptr);
  // At rest: her idle's turn toward what she looks at would swing the strands.
  her->active()->idle()->enableFaceTargetTimer = false;
  RunTo(1.5f);
  ASSERT_TRUE(her->headSMR());
  auto* head = dynamic_cast<engine::SphereCollider*>(her->GetColliderBodyPart(Companion::BodyPart::HEAD_SC));
  ASSERT_NE(head, nullptr) << "her head collider is a sphere";
  EXPECT_EQ(head->attachedRigidbody(), her->headRigidBody());
  EXPECT_FLOAT_EQ(head->radius(), 0.13f);  // her head model's headpat sphere
  EXPECT_FALSE(log.Contains("is not a sphere"));
  // The strands' bones hang straight down from the head; at rest each segment does too.
  const engine::Vector3 down = her->headBone()->TransformDirection(engine::Vector3(0, -1, 0));
  const auto& chains = her->outfitInstance().activeFlexas;
  ASSERT_EQ(chains.size(), 2u);
  for (const auto& c : chains) {
    ASSERT_GE(c->GetParticleCount(), 5);
    for (int i = 1; i < c->GetParticleCount(); ++i) {
      const engine::Vector3 segment = c->GetParticlePosition(i) - c->GetParticlePosition(i - 1);
      EXPECT_LT(engine::Vector3::Angle(segment, down), 20) << c->gameObject()->name() << " segment " << i;
    }
  }
}

// Her body, skirt and face wear their own materials: skin, stockings for the legs, the red
// dress, and the painted brows and mouth (her body once took a plain white default, which
// hid her legs and whitened her arms and clothes).
TEST_F(HairSceneTest, HerBodyClothesAndFaceWearTheirOwnMaterials) {
  ASSERT_TRUE(engine::LoadScene("canyon"));
  RunTo(1.0f);
  Companion* her = GameDirector::FirstRegisteredCompanion();
  ASSERT_NE(her, nullptr);
  auto names = [](engine::Renderer* r) {
    std::vector<std::string> out;
    for (const auto& m : r->sharedMaterials()) out.push_back(m ? m->name : "none");
    return out;
  };
  auto* body = her->gameObject()->GetComponent<engine::SkinnedMeshRenderer>();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(names(body), (std::vector<std::string>{"skin (Instance)", "stockings (Instance)"}));
  EXPECT_EQ(body->sharedMaterials()[0]->shader()->name(), "ToonSkin");
  engine::Renderer* skirt = nullptr;
  for (auto* r : her->gameObject()->GetComponentsInChildren<engine::SkinnedMeshRenderer>(true))
    if (r->gameObject()->name().rfind("skirt", 0) == 0) skirt = r;
  ASSERT_NE(skirt, nullptr);
  ASSERT_FALSE(skirt->sharedMaterials().empty());
  EXPECT_TRUE(engine::Approximately(skirt->sharedMaterials()[0]->color(), engine::Color(0.78f, 0.22f, 0.32f, 1), 1e-4f));
  ASSERT_NE(her->headSMR(), nullptr);
  const auto face = names(her->headSMR());
  for (const char* painted : {"brows (Instance)", "mouth (Instance)"})
    EXPECT_NE(std::find(face.begin(), face.end(), painted), face.end()) << painted;
}

class VoiceSceneTest : public HairSceneTest {
protected:
  using VoiceLine = CompanionVoice::VoiceLine;
};

// content/input/throw.json: the player picks up the ball, turns to her and throws it at her head.
TEST_F(VoiceSceneTest, TheBallThePlayerThrowsStartlesHerAndSheSaysAnIdleLineAsSheGetsUp) {
  ASSERT_TRUE(engine::LoadScene("canyon"));
  engine::InputScript script;
  std::string error;
  ASSERT_TRUE(test::LoadWithoutTheDonutWait(script, engine::Content::Path("input/throw.json"), error)) << error;
  engine::InputScript::Install(std::move(script));
  ASSERT_NE(Stage(), nullptr);
  struct Uninstall {
    ~Uninstall() { engine::InputScript::Uninstall(); }
  } uninstall;
  RunTo(0.5f);
  Companion* her = GameDirector::FirstRegisteredCompanion();
  ASSERT_NE(her, nullptr);
  // Each line as it starts, with the animation she plays then.
  struct Said {
    VoiceLine            line;
    Companion::Animation during;
    double               at;
  };
  std::vector<Said> said;
  bool              speaking = false;
  VoiceLine         last     = her->voice().lastVoice;
  while (engine::Time::time() < 26 && her->getUpCount == 0) {
    world->StepFrame(1.0f / 60);
    const bool now = her->voice().IsSpeakingAtAll();
    if (now && (!speaking || her->voice().lastVoice != last)) {
      said.push_back({her->voice().lastVoice, her->currentAnim(), engine::Time::time()});
      // Her balance asks her voice whether a startle already plays (a second hit does not restart it).
      EXPECT_EQ(her->IsSpeakingLine(VoiceLine::STARTLE_SHORT), said.back().line == VoiceLine::STARTLE_SHORT);
    }
    speaking = now;
    last     = her->voice().lastVoice;
  }
  ASSERT_EQ(her->getUpCount, 1);
  const auto startle = std::find_if(said.begin(), said.end(), [](const Said& s) { return s.line == VoiceLine::STARTLE_SHORT; });
  ASSERT_NE(startle, said.end()) << "no startle at the ball";
  EXPECT_GT(startle->at, 8.55f);  // after the let-go; the ball is lobbed and comes down on her
  EXPECT_LT(startle->at, 10.5f);
  // Any get-up: the side ones end in their side (FLOOR_FACE_SIDE_TO_STAND_RIGHT).
  const auto getUpLine = std::find_if(startle, said.end(), [](const Said& s) {
    return s.line == VoiceLine::MISC_IDLE && std::string(engine::EnumName(s.during)).find("_TO_STAND") != std::string::npos;
  });
  EXPECT_NE(getUpLine, said.end()) << "no idle line as she got up";
}

class GazeSceneTest : public HairSceneTest {};

TEST_F(GazeSceneTest, SheLooksAtTheHandsBeforeHerMovesHerPupilsAndBlinksNowAndThen) {
  engine::LogCapture log;
  ASSERT_TRUE(engine::LoadScene("canyon"));
  ASSERT_NE(Stage(), nullptr);  // the first start brings her from the pool
  RunTo(0.5f);
  Companion* her = GameDirector::FirstRegisteredCompanion();
  ASSERT_NE(her, nullptr);
  // Her head model's pupils are the ones her eyes move.
  ASSERT_NE(her->headSMR(), nullptr);
  std::shared_ptr<engine::Material> pupil;
  for (const auto& m : her->headSMR()->materials())
    if (m && m->name.starts_with("pupil_r")) pupil = m;
  ASSERT_NE(pupil, nullptr);
  std::vector<std::pair<float, float>> pupilPlaces;
  float turned = 0;
  Item* seen   = nullptr;
  for (float t = 0.5f; t <= 40; t += 0.5f) {  // blinks come at random, about one in seven seconds
    RunTo(t);
    turned = std::max(turned, std::fabs(her->gaze.spine2LookAt.lastAngle));
    if (t <= 6) {
      const std::pair<float, float> at(pupil->GetFloat("_PupilRight"), pupil->GetFloat("_PupilUp"));
      EXPECT_TRUE(std::isfinite(at.first) && std::isfinite(at.second)) << t;
      if (std::find(pupilPlaces.begin(), pupilPlaces.end(), at) == pupilPlaces.end()) pupilPlaces.push_back(at);
    }
    // Later she may keep looking at a resting item that has left her view, and which one
    // depends on the random draws of the whole run.
    if (t == 12) {
      seen = her->gaze.GetCurrentLookAtItem();
      ASSERT_NE(seen, nullptr);
      EXPECT_TRUE(her->view.ViewResultsContains(seen));
      EXPECT_NE(seen->gameObject()->name().find("Hand"), std::string::npos);
    }
  }
  EXPECT_GT(turned, 1);
  EXPECT_GE(pupilPlaces.size(), 3u);  // she follows the hand with small saccades
  EXPECT_GE(her->gaze.blinkCount, 1);
  EXPECT_FALSE(log.Contains("[LOOKATBONE]"));
  EXPECT_FALSE(log.Contains("eyes are not valid"));
}

}  // namespace
}  // namespace quom::test
