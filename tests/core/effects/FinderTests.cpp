// The director's finders, companion pool, item templates, wardrobe, speech bubbles, water
// splash and fixture highlight.
#include "EffectsTestKit.h"

#include <cmath>

#include "core/director/Mechanism.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Particles.h"
#include "engine/render/Render.h"

namespace quom::test {
namespace {

using engine::Quaternion;
using engine::Vector3;

// A companion of another exact class: finders asking for companions skip it.
class LookalikeCompanion : public Companion {};

// Gives the abstract methods empty bodies so that a fixture can be spawned. The highlight tests
// use only its mesh name and its pose.
class TestMechanism : public Mechanism {
public:
  bool AttemptCommandUse(Companion*, Player*) override { return false; }
  void EndUse(Character*) override {}
};

// Gives each test a director with no characters registered. The finders search the static registry
// GameDirector::characters(), not the world, so a character has to be added there to be found.
// Registration order matters as well: it settles ties and orders the lists.
class FinderTest : public EffectsTest {
protected:
  void SetUp() override {
    EffectsTest::SetUp();
    director = Spawn<GameDirector>("Director");
  }
  // A registered companion at p looking at the origin (or away from it).
  Companion* CompanionFacingOrigin(const std::string& name, const Vector3& p, bool away = false) {
    // Yaw 0 faces +z, so the heading from p to the origin is atan2(-x, -z), turned from radians
    // into degrees. For p = (0, 0, -1.5) this gives 0, which looks along +z straight at the
    // origin.
    float yaw = std::atan2(-p.x, -p.z) * 57.29578f;
    if (away) yaw += 180;
    return AddCompanion(name, p, yaw);
  }

  GameDirector* director = nullptr;
};

TEST_F(FinderTest, ClosestCharacterByDistanceWithinTheRadius) {
  // X and Y are both exactly 1 m from the origin, which sets up the tie below.
  Companion* x    = AddCompanion("X", {1, 0, 0});
  Companion* y    = AddCompanion("Y", {-1, 0, 0});
  Companion* far_ = AddCompanion("Far", {0, 0, 9});
  const Vector3 origin;

  EXPECT_EQ(director->FindNearbyCompanion(origin, 0), nullptr);  // "less than" a zero radius
  // Even a companion on the very spot is not found, because 0 is not less than 0.
  EXPECT_EQ(director->FindNearbyCompanion(Vector3(1, 0, 0), 0), nullptr);
  EXPECT_EQ(director->FindNearbyCompanion(origin, 1), nullptr);   // exactly at the limit
  EXPECT_EQ(director->FindNearbyCompanion(origin, 1.01f), x);      // a tie: registered first
  // Taking X out and adding it again moves it behind Y in the registry. The same search now gives
  // Y, so a tie goes to whoever is registered first.
  GameDirector::characters().Remove(engine::Ref<Character>(x));
  GameDirector::characters().Add(engine::Ref<Character>(x));
  EXPECT_EQ(director->FindNearbyCompanion(origin, 1.01f), y);
  // Far is 1 m from this point, while X and Y are about 8.06 m away and outside the radius of 5.
  EXPECT_EQ(director->FindNearbyCompanion(Vector3(0, 0, 8), 5), far_);

  Companion* z = AddCompanion("Z", {0.5f, 0, 0});
  EXPECT_EQ(director->FindNearbyCompanion(origin, 20), z);
  // Only the exact class counts, however close.
  auto* lookalike = Spawn<LookalikeCompanion>("Lookalike");
  GameDirector::characters().Add(engine::Ref<Character>(lookalike));
  EXPECT_EQ(director->FindNearbyCompanion(origin, 20), z);
  // The search takes the class as its template argument and matches it exactly, so the lookalike
  // is found when its own type is asked for.
  EXPECT_EQ(director->FindClosestCharacter<LookalikeCompanion>(origin, 20), lookalike);
  // A destroyed companion is no longer found.
  engine::Destroy(z->gameObject());
  // No frame is stepped after the destruction, so the search has to leave her out at once.
  EXPECT_NE(director->FindNearbyCompanion(origin, 20), z);
}

TEST_F(FinderTest, NearbyPlayerIgnoresCloserCompanions) {
  AddCompanion("Near", {0.2f, 0, 0});
  AddCompanion("Nearer", {0.1f, 0, 0});
  Player* player = AddPlayer({2, 0, 0});
  EXPECT_EQ(director->FindNearbyPlayer(Vector3(), 2.5f), player);
  // With the player out of reach the answer is null; the companions at 0.1 and 0.2 m are no
  // substitute.
  EXPECT_EQ(director->FindNearbyPlayer(Vector3(), 1.5f), nullptr);
  // The player stands on this very point, but the companions are 1.8 and 1.9 m away, so nobody of
  // the right type is within 1 m.
  EXPECT_EQ(director->FindNearbyCompanion(Vector3(2, 0, 0), 1), nullptr);
}

TEST_F(FinderTest, CharactersInSphereFollowTheTypeMaskAndRegistryOrder) {
  Companion* a      = AddCompanion("A", {1, 0, 0});
  Player*    player = AddPlayer({0, 0, 1});
  Companion* b      = AddCompanion("B", {0, 1, 0});
  AddCompanion("Outside", {0, 0, 5});
  using List = std::vector<Character*>;
  // In the mask 1 stands for companions and 2 for players, so 3 asks for both. All three are 1 m
  // away, and the list keeps the order in which they were registered.
  EXPECT_EQ(director->FindCharactersInSphere(3, Vector3(), 2), (List{a, player, b}));
  EXPECT_EQ(director->FindCharactersInSphere(1, Vector3(), 2), (List{a, b}));
  EXPECT_EQ(director->FindCharactersInSphere(2, Vector3(), 2), (List{player}));
  EXPECT_EQ(director->FindCharactersInSphere(0, Vector3(), 100), List{});
  EXPECT_EQ(director->FindCharactersInSphere(3, Vector3(), 1), List{});  // all exactly 1 m away
}

TEST_F(FinderTest, GeneralDirectionCompanionsByBearingAndSight) {
  engine::Transform* source = engine::GameObject::Create("Source")->transform();  // at the origin, facing +z
  Companion* wide    = CompanionFacingOrigin("Wide", {2.6f, 0, 1.5f});       // 60 degrees right, 3 m
  Companion* turned  = CompanionFacingOrigin("Turned", {-0.3f, 0, 2}, true);  // ahead but looking away
  Companion* ahead   = CompanionFacingOrigin("Ahead", {0.5f, 0, 4});          // 7 degrees right, 4 m
  Companion* behind  = CompanionFacingOrigin("Behind", {0, 0, -1.5f});        // 180 degrees
  (void)turned;
  (void)behind;

  // Turned is nearer, about 2 m against 4 m, and also inside the cone, but she looks away from the
  // source and is passed over.
  EXPECT_EQ(director->FindClosestGeneralDirectionCompanion(source, 30), ahead);
  // The angle counts to each side of the forward direction: Wide at 60 degrees is accepted at 90,
  // which a 90 degree cone split into halves of 45 would not do. She is nearer than Ahead and
  // wins.
  EXPECT_EQ(director->FindClosestGeneralDirectionCompanion(source, 90), wide);
  // Ahead stands 7 degrees off, just outside a limit of 5.
  EXPECT_EQ(director->FindClosestGeneralDirectionCompanion(source, 5), nullptr);
  EXPECT_EQ(director->FindClosestGeneralDirectionCompanion(nullptr, 180), nullptr);

  using List = std::vector<Companion*>;
  EXPECT_EQ(director->FindGeneralDirectionCompanions(source, 90, 10), (List{wide, ahead}));
  // The last argument limits the distance: 3.5 keeps Wide at 3 m and drops Ahead at 4 m.
  EXPECT_EQ(director->FindGeneralDirectionCompanions(source, 90, 3.5f), (List{wide}));
  // Each one fails a different test here: Wide is outside the angle and Ahead is too far away.
  EXPECT_EQ(director->FindGeneralDirectionCompanions(source, 30, 3.5f), List{});
  // Turning the source brings the one behind into the cone.
  source->SetRotation(Quaternion::Euler(0, 180, 0));
  // After the half turn she is straight ahead at 1.5 m, and she was already looking towards the
  // source.
  EXPECT_EQ(director->FindClosestGeneralDirectionCompanion(source, 30), behind);
}

TEST_F(FinderTest, ItemTemplatesAreFoundByTheirExactName) {
  // The manifest is only a list of names. The last entry has no file behind it, which separates
  // "not listed" from "listed but cannot be loaded".
  director->itemTemplateManifest = {"PooledAudioSource", "Companion", "NoSuchTemplateFile"};
  engine::Template hit = director->FindItemTemplateByName("Companion");
  EXPECT_TRUE(hit.valid());
  EXPECT_EQ(hit.name(), "Companion");

  engine::LogCapture log;
  // The comparison is case-sensitive, so the lower-case name is missing although "Companion" is
  // listed.
  EXPECT_FALSE(director->FindItemTemplateByName("companion").valid());
  EXPECT_FALSE(director->FindItemTemplateByName("").valid());
  EXPECT_TRUE(log.HasLine("Could not find item in manifest: companion"));
  EXPECT_TRUE(log.HasLine("Could not find item in manifest: "));
  // Listed but missing on disk: no template, no manifest message.
  log.Clear();
  EXPECT_FALSE(director->FindItemTemplateByName("NoSuchTemplateFile").valid());
  EXPECT_FALSE(log.Contains("Could not find item in manifest"));
}

TEST_F(FinderTest, WardrobePiecesAndSpeechBubbles) {
  director->m_wardrobe.resize(3);
  for (auto [piece, name] : {std::pair{0, "Skirt"}, std::pair{1, "Hat"}, std::pair{2, "Hat"}})
    director->m_wardrobe[size_t(piece)].assetName = name;
  // Two pieces share this name, and the one with the lower index is returned.
  EXPECT_EQ(director->FindClothing("Hat"), &director->wardrobe()[1]);
  engine::LogCapture log;
  EXPECT_EQ(director->FindClothing("hat"), nullptr);
  EXPECT_TRUE(log.HasLine("#Wardrobe piece not found# hat"));

  ASSERT_EQ(director->speechBubbleTextures.size(), 3u);
  auto question = std::make_shared<engine::Texture2D>(4, 4);
  // The texture table is indexed by the enum's value, so slot 1 belongs to INTERROGATION.
  director->speechBubbleTextures[1] = question;
  EXPECT_EQ(director->GetSpeechBubbleTexture(SpeechBubble::INTERROGATION), question);
  EXPECT_EQ(director->GetSpeechBubbleTexture(SpeechBubble::FULL), nullptr);
  // 7 lies beyond the three entries and has to give null instead of reading past the end of the
  // table.
  EXPECT_EQ(director->GetSpeechBubbleTexture(SpeechBubble(7)), nullptr);
}

TEST_F(FinderTest, PoolHandsOutItsCompanionsThenMakesNewOnes) {
  engine::Transform* pool = engine::GameObject::Create("Pool")->transform();
  pool->SetPosition({0, -200, 0});
  engine::Template tmpl = engine::Template::Load("Companion");
  ASSERT_TRUE(tmpl.valid());
  // The position given is in world space. The pool sits at y = -200, so (1, -200, 0) becomes the
  // local position (1, 0, 0), which is checked below.
  engine::GameObject* first  = engine::Instantiate(tmpl, Vector3(1, -200, 0), Quaternion::identity(), pool);
  engine::GameObject* second = engine::Instantiate(tmpl, Vector3(2, -200, 0), Quaternion::Euler(0, 90, 0), pool);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  director->companionPool     = pool;
  director->companionTemplate = "Companion";
  // Read before she is taken, because leaving the pool changes her parent and with it what her
  // local position means.
  const Vector3 firstAt = first->transform()->position();
  ASSERT_LT((first->transform()->localPosition() - Vector3(1, 0, 0)).magnitude(), 1e-4f);

  Companion* taken = director->GetCompanionFromPool();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->gameObject(), first);
  EXPECT_EQ(taken->transform()->parent(), nullptr);
  EXPECT_LT((taken->transform()->position() - firstAt).magnitude(), 1e-4f);  // kept its world pose
  EXPECT_FALSE(first->activeSelf());  // her restoration activates her
  // While she is inactive she is left out of saves. The check on made1 further down shows that
  // this ends when she is activated.
  EXPECT_TRUE(taken->IgnorePersistance());
  EXPECT_EQ(pool->childCount(), 1);

  // Children are handed out in pool order, and each one leaves the pool, so the same companion
  // cannot be given out twice.
  EXPECT_EQ(director->GetCompanionFromPool()->gameObject(), second);
  EXPECT_NEAR(second->transform()->rotation().eulerAngles().y, 90, 0.01f);
  EXPECT_EQ(pool->childCount(), 0);

  // The pool is empty now, so each call makes a new companion from the template, at the origin and
  // inactive like the pooled ones.
  Companion* made1 = director->GetCompanionFromPool();
  Companion* made2 = director->GetCompanionFromPool();
  ASSERT_NE(made1, nullptr);
  ASSERT_NE(made2, nullptr);
  EXPECT_NE(made1, made2);
  EXPECT_LT(made1->transform()->position().magnitude(), 1e-5f);
  EXPECT_FALSE(made1->gameObject()->activeSelf());
  // Activated and registered, a pooled companion is saved like any other.
  made1->gameObject()->SetActive(true);
  EXPECT_FALSE(made1->IgnorePersistance());

  director->companionTemplate = "NoSuchCompanion";
  engine::LogCapture log;
  // With nothing pooled and no loadable template the caller gets null, so the result has to be
  // checked before use.
  EXPECT_EQ(director->GetCompanionFromPool(), nullptr);
  EXPECT_TRUE(log.Contains("No companion template"));
}

TEST_F(FinderTest, APoolChildThatIsNoCompanionStaysInThePool) {
  engine::Transform* pool = engine::GameObject::Create("Pool")->transform();
  // Created first, so the stray is the pool's first child and the search meets it before the
  // companion.
  engine::GameObject* stray = engine::GameObject::Create("Stray box", pool);
  engine::GameObject* her   = engine::Instantiate(engine::Template::Load("Companion"), pool);
  ASSERT_NE(her, nullptr);
  director->companionPool     = pool;
  director->companionTemplate = "Companion";
  engine::LogCapture log;
  Companion* taken = director->GetCompanionFromPool();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->gameObject(), her) << "the companion behind it is handed out";
  EXPECT_EQ(stray->transform()->parent(), pool);
  EXPECT_TRUE(log.Contains("Stray box has no companion"));
  // The pool still has a child, so an empty pool cannot be the test for making a new companion.
  // The search has to get past the stray and then fall back to the template.
  Companion* made = director->GetCompanionFromPool();
  ASSERT_NE(made, nullptr) << "with only the stray left a new companion is made";
  EXPECT_NE(made->gameObject(), stray);
  EXPECT_EQ(stray->transform()->parent(), pool);
}

TEST_F(FinderTest, SplashEmitsTheAskedCountWithEachParticleInTheRanges) {
  auto* fx = Spawn<engine::ParticleSystem>("Splash");
  director->m_waterSplashFX = fx;
  struct Case {
    int   num;
    float size, speed;
  };
  // The counts include 1 and 0; asking for no particles must emit none.
  for (const Case& c : {Case{15, 0.7f, 1.8f}, Case{5, 0.2f, 0.5f}, Case{1, 1, 1}, Case{0, 1, 1}}) {
    // Without this the count below would include particles left from the case before.
    fx->Clear();
    const Vector3 at(c.size, 1, -c.speed);
    director->SplashWaterFXAt(c.num, at, Quaternion::Euler(-60, 30, 0), c.size, c.speed);
    ASSERT_EQ(fx->particleCount(), c.num) << c.num;
    EXPECT_LT((fx->transform()->position() - at).magnitude(), 1e-5f);
    float minSize = 1e9f, maxSize = 0;
    for (const auto& p : fx->particles()) {
      // Size and speed are each drawn between half the given value and the full value: for the
      // first case 0.35 to 0.7 in size and 0.9 to 1.8 in speed.
      EXPECT_GE(p.startSize, c.size / 2 - 1e-5f);
      EXPECT_LE(p.startSize, c.size + 1e-5f);
      EXPECT_GE(p.velocity.magnitude(), c.speed / 2 - 1e-4f);
      EXPECT_LE(p.velocity.magnitude(), c.speed + 1e-4f);
      // No frame runs after the call, so the particles are still at the point where they were
      // emitted.
      EXPECT_LT((p.position - at).magnitude(), 1e-5f);
      minSize = std::min(minSize, p.startSize);
      maxSize = std::max(maxSize, p.startSize);
    }
    // A spread needs several particles: with one the difference is 0, and with none minSize is
    // still at its starting value of 1e9.
    if (c.num >= 5) {
      EXPECT_GT(maxSize - minSize, 1e-3f);  // each particle draws its own
    }
  }
  director->m_waterSplashFX = nullptr;
  engine::LogCapture log;
  director->SplashWaterFXAt(3, Vector3(), Quaternion::identity(), 1, 1);
  EXPECT_TRUE(log.Contains("No water splash system"));
}

// Adds what a highlight needs: an outline object with a mesh filter and renderer, a sound source
// with a clip, and a fixture that names a mesh and has its own outline pose.
class HighlightTest : public FinderTest {
protected:
  void SetUp() override {
    FinderTest::SetUp();
    outline = engine::GameObject::Create("Highlight");
    outline->AddComponent<engine::MeshFilter>();
    auto* renderer = outline->AddComponent<engine::MeshRenderer>();
    renderer->SetSharedMaterial(engine::Material::Create("Outline"));
    // Starts hidden, so finding it active later shows that the highlight switched it on.
    outline->SetActive(false);
    director->highlightObj = outline;

    auto* source = Spawn<engine::AudioSource>("Global", [](engine::AudioSource& s) { s.SetPlayOnAwake(false); });
    director->globalSoundSource = source;
    director->highlightSound    = engine::AudioClip::FromSamples("chime", std::vector<int16_t>(80000, 1000), 1, 8000);  // 10 s: still counted at the end

    mechanism = Spawn<TestMechanism>("Oven", [](TestMechanism& m) {
      m.m_highlightMesh = "Cube";
      m.transform()->SetPosition({3, 0, 0});
    });
    // The pose is a child of the fixture at (3, 0, 0), so its world position is (3, 1, 0). Being
    // offset, turned and scaled, it cannot be confused with the fixture's own transform.
    engine::Transform* pose = engine::GameObject::Create("Outline pose", mechanism->transform())->transform();
    pose->SetLocalPosition({0, 1, 0});
    pose->SetLocalScale({2, 0.5f, 1});
    pose->SetLocalRotation(Quaternion::Euler(0, 45, 0));
    mechanism->m_highlightTransformOverride = pose;
  }
  std::shared_ptr<engine::Material> Own() { return outline->GetComponent<engine::MeshRenderer>()->material(); }
  // Width and strength are read with the director's own property ids, the strength being the alpha
  // of the highlight colour.
  float OutlineWidth() { return Own()->GetFloat(director->highlightOutlineID); }
  float Strength() { return Own()->GetColor(director->highlightColorID).a; }
  int   Chimes() { return director->globalSoundSource->oneShotCount(); }

  engine::GameObject* outline   = nullptr;
  TestMechanism*      mechanism = nullptr;
};

TEST_F(HighlightTest, ShowsAtFullStrengthOnTheFixtureThenFadesOutInOneSecond) {
  director->HighlightMechanism(mechanism);
  EXPECT_TRUE(outline->activeSelf());
  EXPECT_EQ(Chimes(), 1);
  EXPECT_EQ(outline->GetComponent<engine::MeshFilter>()->sharedMesh(), engine::Mesh::Find("Cube"));
  engine::Transform* pose = mechanism->highlightTransformOverride().Get();
  EXPECT_LT((outline->transform()->position() - pose->position()).magnitude(), 1e-5f);
  EXPECT_LT(Quaternion::Angle(outline->transform()->rotation(), pose->rotation()), 0.01f);
  EXPECT_LT((outline->transform()->localScale() - Vector3(2, 0.5f, 1)).magnitude(), 1e-5f);
  // The highlight shows at full width and strength straight from the call, before any frame has
  // run.
  EXPECT_NEAR(OutlineWidth(), 0.04f, 1e-5f);
  EXPECT_NEAR(Strength(), 1, 1e-5f);

  // Whole frames are stepped, so the fade may be a frame off the halfway point. One frame more
  // gives a width of about 0.0093, well inside the tolerance.
  RunFor(0.5f);
  // (timer / length)^2 = 0.25 halfway: width 0.04 x 0.25, strength its square.
  EXPECT_NEAR(OutlineWidth(), 0.01f, 0.002f);
  EXPECT_NEAR(Strength(), 0.0625f, 0.02f);
  EXPECT_TRUE(outline->activeSelf());
  // This makes 1.05 s in all, just past the one-second fade.
  RunFor(0.55f);
  EXPECT_FALSE(outline->activeSelf());
  EXPECT_LT(OutlineWidth(), 0.001f);
}

TEST_F(HighlightTest, ASecondHighlightRestartsFromFullAndChimesAgain) {
  director->HighlightMechanism(mechanism);
  RunFor(0.6f);
  // 0.4 s remain, so the width is 0.04 x 0.16 = 0.0064. The jump back to 0.04 below is therefore a
  // real restart.
  EXPECT_LT(OutlineWidth(), 0.01f);
  director->HighlightMechanism(mechanism);
  EXPECT_NEAR(OutlineWidth(), 0.04f, 1e-5f);
  EXPECT_EQ(Chimes(), 2);
  RunFor(0.6f);
  EXPECT_TRUE(outline->activeSelf());  // the first fade would have ended by now
  // 1.05 s after the second call, so the new fade runs for its own full second.
  RunFor(0.45f);
  EXPECT_FALSE(outline->activeSelf());

  engine::LogCapture log;
  // A null fixture is reported and nothing else happens: the chime count stays at 2.
  director->HighlightMechanism(nullptr);
  EXPECT_TRUE(log.HasLine("ERROR Highlight mechanism is null! "));
  EXPECT_EQ(Chimes(), 2);
}

}  // namespace
}  // namespace quom::test
