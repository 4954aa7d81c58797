// The shipped animation content: it loads cleanly, every listed state is on its layer, walking
// legs plant the foot for as far as the body moves, the default scene plays it, and the
// script that writes it is repeatable.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "companion/Companion.h"
#include "core/director/ProcessState.h"
#include "engine/animation/Animator.h"
#include "engine/core/Core.h"

namespace quom {
namespace {

namespace fs = std::filesystem;
using engine::Animator;

// Works on the shipped content in the source tree, not on copies. The echo is switched off for
// each test and back on afterwards; LogCapture is what the tests read messages from.
class AnimationContentTest : public ::testing::Test {
protected:
  void SetUp() override {
    engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
    engine::SetLogEcho(false);
  }
  void TearDown() override {
    engine::SetLogEcho(true);
    // The world is a member, so it still exists here and is destroyed only after TearDown.
    ResetProcessState();
  }

  // The companion template, awake, and her animator.
  Animator* Companion() {
    // Gives null when the template cannot be instantiated or has no Animator, so callers assert
    // the result.
    engine::GameObject* go = engine::Instantiate(engine::Template::Load("Companion"));
    if (!go) return nullptr;
    go->SetActive(true);
    return go->GetComponent<Animator>();
  }

  // Keeps only the ERROR level, so warnings do not fail a test. Returning the texts lets a failed
  // comparison with an empty list print them.
  std::vector<std::string> Errors(const engine::LogCapture& log) {
    std::vector<std::string> out;
    for (const auto& l : log.lines())
      if (l.level == engine::LogLevel::ERROR) out.push_back(l.text);
    return out;
  }

  engine::World world;
};

TEST_F(AnimationContentTest, EveryListedStateIsOnItsLayerAndTheContentLoadsWithoutAnError) {
  engine::LogCapture log;
  auto companion = engine::AnimatorController::Load("companion");
  auto hands     = engine::AnimatorController::Load("hands");
  ASSERT_TRUE(companion && hands);
  // ASSERT, because the lookup below indexes layers up to 4 for the companion and 1 for the hands
  // without a bounds check.
  ASSERT_EQ(companion->layers.size(), 5u);
  ASSERT_EQ(hands->layers.size(), 2u);
  EXPECT_EQ(Errors(log), std::vector<std::string>{});

  auto has = [](const engine::AnimatorController& c, size_t layer, const std::string& state) {
    return c.layers[layer].Find(Animator::StringToHash(state)) != nullptr;
  };
  // The state lists beside the script: "torso legs face posture flags" per companion row.
  std::ifstream rows(QUOM_SOURCE_DIR "/scripts/animation_states.txt");
  std::string   line;
  int           checked = 0;
  while (std::getline(rows, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    // The list names the torso first, but the legs are on layer 0 and the torso on layer 1. The
    // fourth word is read only to step past it, so that the rest of the line is the flags.
    std::string torso, legs, face, body, flags;
    in >> torso >> legs >> face >> body;
    std::getline(in, flags);
    // "=" repeats the torso name, and "-" means no face state. A row "wave_right = - stand mirror"
    // checks wave_right and then wave_left on layers 0 and 1, skips the face and adds 2 to
    // checked.
    if (legs == "=") legs = torso;
    if (face == "=") face = torso;
    std::vector<std::string> twins{""};
    if (flags.find("mirror") != std::string::npos) twins.push_back("left");
    for (const std::string& twin : twins) {
      auto side = [&](std::string n) {
        // Swaps every "_right", 6 characters long, for "_left"; the loop ends because the
        // replacement never contains "_right". The empty twin leaves the name as written.
        for (size_t p; !twin.empty() && (p = n.find("_right")) != std::string::npos;) n.replace(p, 6, "_left");
        return n;
      };
      EXPECT_TRUE(has(*companion, 0, side(legs))) << "legs " << side(legs);
      EXPECT_TRUE(has(*companion, 1, side(torso))) << "torso " << side(torso);
      if (face != "-") {
        EXPECT_TRUE(has(*companion, 2, side(face))) << "face " << side(face);
      }
      ++checked;
    }
  }
  // A list that cannot be opened ends the loop at once with checked at 0, so this keeps the test
  // from passing without having looked at anything.
  EXPECT_GT(checked, 200);
  for (const char* form : {"STRAWBERRY", "BAG", "POKER_CARD", "TOWEL"})
    for (size_t layer : {3u, 4u}) EXPECT_TRUE(has(*companion, layer, std::string("COMPANION_HOLD_FORM_") + form));
  for (size_t layer : {0u, 1u})
    for (const char* s : {"player_idle_loop", "player_gesture_wave", "player_HOLD_FORM_FIREWORK", "player_HOLD_DUCK"})
      EXPECT_TRUE(has(*hands, layer, s)) << s;
  for (const char* p : {"forwardSpeed", "vrSoapRub", "hugSide", "sync_locomotion_happy", "sync_chase_low_locomotion"}) {
    const auto& ps = companion->parameters;
    EXPECT_TRUE(std::any_of(ps.begin(), ps.end(), [&](const engine::AnimatorParameter& x) { return x.name == p; })) << p;
  }
}

// At the top of a legs blend the planted foot moves back at the floor speed (the animator's
// speed over 1.4) for the half cycle it stands; standing still it stays put.
TEST_F(AnimationContentTest, AWalkCycleMovesThePlantedFootAsFarAsTheBodyTravels) {
  struct Case {
    const char* state;
    float       topSpeed;  // what the animator receives at full walk
  } cases[] = {{"stand_happy_loop", 1.4f}, {"stand_scared_locomotion", 2.8f}, {"stand_chase_low_locomotion", 3.64f},
               {"squat_locomotion_happy", 1.05f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    // A new companion for each state, so no pose or parameter carries over from the one before.
    Animator* a = Companion();
    ASSERT_TRUE(a);
    engine::Transform* anchor = a->transform()->FindDeep("anchor");
    engine::Transform* foot   = a->transform()->FindDeep("foot_r");
    ASSERT_TRUE(anchor && foot);
    for (float speed : {c.topSpeed, 0.0f}) {
      // The speed is set before the state starts, and Update(0) applies both without moving time,
      // so the length read next belongs to this state at this speed.
      a->SetFloat("forwardSpeed", speed);
      a->CrossFade(c.state, 0, 0);
      a->Update(0);
      const float length = a->GetCurrentAnimatorStateInfo(0).length;
      const int   steps  = 200;
      std::vector<engine::Vector3> path;
      for (int i = 0; i <= steps; ++i) {
        // Measured in the anchor's space, where y is height and a growing z is forward. The 201
        // samples span one full cycle, both ends included.
        path.push_back(anchor->InverseTransformPoint(foot->position()));
        a->Update(length / steps);
      }
      // The lowest height needs a pass of its own, since the next loop judges every sample against
      // it.
      float low = path[0].y, minZ = path[0].z, maxZ = path[0].z;
      for (const auto& p : path) low = std::min(low, p.y);
      float planted = 0;  // time on the ground
      for (size_t i = 0; i < path.size(); ++i) {
        minZ = std::min(minZ, path[i].z);
        maxZ = std::max(maxZ, path[i].z);
        // Both ends of a step must be near the ground before its whole time counts; a foot down
        // for 100 of the 200 steps gives half the length.
        if (i > 0 && path[i].y < low + 0.002f && path[i - 1].y < low + 0.002f) {
          planted += length / steps;
          EXPECT_LE(path[i].z, path[i - 1].z + 1e-3f);  // never slides forward while planted
        }
      }
      // For example, topSpeed 2.8 gives a floor speed of 2. With a cycle of 1 second the foot
      // should stand for 0.5 and travel 1.0, give or take 0.06.
      const float floorSpeed = speed / 1.4f;
      // A standing foot has no half cycle on the ground, so only its spread along z is checked.
      if (speed == 0) {
        EXPECT_LT(maxZ - minZ, 0.01f);
        continue;
      }
      EXPECT_NEAR(planted, length / 2, length * 0.05f);
      EXPECT_NEAR(maxZ - minZ, floorSpeed * length / 2, floorSpeed * length * 0.03f);
    }
    engine::Destroy(a->gameObject());
  }
}

// The companion of the default scene breathes in her idle and the player's hands play theirs.
TEST_F(AnimationContentTest, TheDefaultSceneShowsTheCompanionBreathingAndTheHandsIdling) {
  // Also reset at the start, because earlier tests in the same process need not use this fixture.
  ResetProcessState();
  engine::LogCapture log;
  engine::World      scene;
  ASSERT_TRUE(engine::LoadScene("canyon"));
  scene.RunFor(0.1f, 1.0f / 60);
  // Objects are renamed for the save, so find the two by the controllers they play.
  Animator *body = nullptr, *handsAnim = nullptr;
  scene.ForEachObject([&](engine::GameObject* g) {
    auto* a = g->activeInHierarchy() ? g->GetComponent<Animator>() : nullptr;
    if (a && a->controller() && a->controller()->name == "companion") body = a;
    if (a && a->controller() && a->controller()->name == "hands") handsAnim = a;
  });
  ASSERT_TRUE(body && handsAnim);
  engine::GameObject* companion = body->gameObject();
  // At the start she is in one of her standing idles; each moves her upper body somewhere.
  std::vector<engine::Transform*> bones;
  // A bone that is not found is left out; the test needs just one of them.
  for (const char* name : {"spine2", "spine3", "neck", "head", "upperarm_l", "upperarm_r"})
    if (engine::Transform* t = companion->transform()->FindDeep(name)) bones.push_back(t);
  ASSERT_FALSE(bones.empty());
  scene.RunFor(0.2f, 1.0f / 60);
  std::vector<engine::Quaternion> before;
  // Local rotations, so that a bone carried along by its parent does not count as moving.
  for (engine::Transform* t : bones) before.push_back(t->localRotation());
  scene.RunFor(0.55f, 1.0f / 60);
  float moved = 0;
  for (size_t i = 0; i < bones.size(); ++i) moved = std::max(moved, engine::Quaternion::Angle(before[i], bones[i]->localRotation()));
  EXPECT_GT(moved, 0.05f);
  const auto* her = companion->GetComponent<quom::Companion>();
  ASSERT_NE(her, nullptr);
  const auto idle = quom::Companion::FindAnimationInfo(her->currentAnim());
  ASSERT_TRUE(idle && idle->HasFlag(quom::Companion::AnimationInfo::Flag::IDLE_STATE));
  // The animator must really play what the companion's own state names: legs on layer 0, torso on
  // layer 1.
  EXPECT_EQ(body->GetCurrentAnimatorStateInfo(0).hash, idle->legsStateID);
  EXPECT_EQ(body->GetCurrentAnimatorStateInfo(1).hash, idle->torsoStateID);
  for (int layer : {0, 1}) {
    EXPECT_EQ(handsAnim->GetCurrentAnimatorStateInfo(layer).hash, Animator::StringToHash("player_idle_loop"));
    // The right state alone would also hold for a frozen animator; after 0.85 seconds in all, its
    // time must have moved on.
    EXPECT_GT(handsAnim->GetCurrentAnimatorStateInfo(layer).normalizedTime, 0.2f);
  }
  EXPECT_EQ(Errors(log), std::vector<std::string>{});
}

TEST_F(AnimationContentTest, ARerunOfTheClipScriptChangesNoFile) {
  // The process id keeps test runs at the same time out of each other's folder, and the removal
  // clears what an earlier run may have left.
  fs::path out = fs::temp_directory_path() / ("quom_clips_" + std::to_string(::getpid()));
  fs::remove_all(out);
  std::string cmd = "python3 '" QUOM_SOURCE_DIR "/scripts/make_animation_clips.py' --out '" + out.string() + "' > /dev/null";
  // Must stop here on failure, since listing a folder that was never written would throw.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  fs::path shipped = fs::path(QUOM_SOURCE_DIR) / "content/animation";
  auto     files   = [](const fs::path& root) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(root))
      if (e.is_regular_file()) names.push_back(fs::relative(e.path(), root).string());
    // Directory order is unspecified, so both lists are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  };
  auto read = [](const fs::path& p) {
    std::ifstream      in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  };
  std::vector<std::string> made = files(out);
  // Compares the names both ways, so a file in content/animation that the script does not write
  // fails the test too.
  ASSERT_EQ(made, files(shipped));
  for (const std::string& f : made) EXPECT_EQ(read(out / f), read(shipped / f)) << f;
  fs::remove_all(out);
}

}  // namespace
}  // namespace quom
