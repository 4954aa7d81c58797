/*
 * Checks how JSON becomes live objects through scenes, templates and single components, and how
 * objects are copied and scenes switched. Parse turns text into a Json value, which a loader then
 * matches against the names Spinner gives in Fields. Bad content has to be logged and passed over
 * while the rest is still built, so several tests compare both the resulting values and a
 * LogCapture. Two tests write files into a temporary directory, point the content root there and
 * put the old root back at the end.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/core/Core.h"

using namespace engine;

namespace {

// The values leave a gap: 1 and 2 lie between the members but belong to none, so a check of the
// range 0 to 3 would not be enough to validate a number.
#define MOOD_LIST(X) X(CALM, 0) X(ANGRY, 3)
ENGINE_ENUM(Feeling, int, MOOD_LIST)

class Spinner : public Component {
public:
  float               m_speed = 1;
  Vector3             m_axis  = Vector3::up();
  std::string         m_label;
  Feeling             m_feeling = Feeling::CALM;
  Ref<GameObject>     m_target;
  Ref<Spinner>        m_partner;
  std::vector<float>  m_steps;
  // The integers start at 5 and not at 0, so a kept default can be told from a value that was cut
  // or reset to zero.
  int32_t             m_count = 5;
  uint32_t            m_mask  = 5;
  // This counter and the flag below are left out of Fields, so they are not content; they only
  // record what Awake saw.
  int                 awakeCount = 0;
  bool                partnerKnownAtAwake = false;
  void Fields(FieldVisitor& v) override {
    v.Visit("m_speed", m_speed);
    v.Visit("m_axis", m_axis);
    v.Visit("m_label", m_label);
    v.Visit("m_feeling", m_feeling);
    v.Visit("m_target", m_target);
    v.Visit("m_partner", m_partner);
    v.Visit("m_steps", m_steps);
    v.Visit("m_count", m_count);
    v.Visit("m_mask", m_mask);
  }
  void Awake() override {
    ++awakeCount;
    // Sampled here because a check after loading could not tell whether the reference was filled
    // before or after the hook.
    partnerKnownAtAwake = bool(m_partner);
  }
};
REGISTER_COMPONENT(Spinner);

// Bad text marks the test as failed with the parser's message but does not end it, so the caller
// goes on with whatever j holds.
Json Parse(const char* text) {
  Json j;
  std::string error;
  EXPECT_TRUE(ParseJson(text, j, error)) << error;
  return j;
}

TEST(Scene, BuildsObjectsFieldsAndReferencesBeforeCreationHooks) {
  World world;
  // References take two forms: "#b" names an id, a plain "A" an object name. A points at B before
  // B appears in the text, so references cannot be settled while the objects are still being read
  // one by one. The same "#b" yields the object for m_target and its Spinner for m_partner,
  // depending on the field's type.
  Json scene = Parse(R"({"objects": [
    {"name": "A", "id": "a", "position": [1, 2, 3], "rotation": [0, 90, 0], "layer": 12,
     "components": [{"type": "Spinner", "m_speed": 4.5, "m_axis": [1, 0, 0], "m_label": "加载中",
                     "m_feeling": "ANGRY", "m_target": "#b", "m_partner": "#b", "m_steps": [1, 2, 3]}],
     "children": [{"name": "A child", "active": false}]},
    {"name": "B", "id": "b", "components": [{"type": "Spinner", "m_target": "A"}]}
  ]})");
  ASSERT_TRUE(LoadSceneFromJson(scene, "test"));
  GameObject* a = GameObject::Find("A");
  GameObject* b = GameObject::Find("B");
  ASSERT_TRUE(a && b);
  auto* s = a->GetComponent<Spinner>();
  EXPECT_FLOAT_EQ(s->m_speed, 4.5f);
  EXPECT_EQ(s->m_axis, Vector3(1, 0, 0));
  EXPECT_EQ(s->m_label, "加载中");
  EXPECT_EQ(s->m_feeling, Feeling::ANGRY);
  EXPECT_EQ(s->m_target, b);
  EXPECT_EQ(s->m_partner, b->GetComponent<Spinner>());
  EXPECT_TRUE(s->partnerKnownAtAwake);  // fields are set before any creation hook
  EXPECT_EQ(s->m_steps, (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(b->GetComponent<Spinner>()->m_target, a);  // by exact name
  EXPECT_EQ(a->layer(), 12);
  // A turn of 90 degrees about y takes forward from +z to +x.
  EXPECT_TRUE(Approximately(a->transform()->forward(), Vector3(1, 0, 0), 1e-4f));
  EXPECT_EQ(GameObject::Find("A child"), nullptr);
  EXPECT_NE(GameObject::Find("A child", true), nullptr);
  // "A child" sits under A, so only A and B count as roots.
  EXPECT_EQ(world.rootObjects().size(), 2u);
}

TEST(Scene, BadContentIsLoggedAndSkipped) {
  World world;
  LogCapture log;
  // The entries are wrong in different ways: a layer out of range, an unknown type, values of the
  // wrong kind, a template name that is a path, and a bare number. X must still be built, with its
  // valid Spinner.
  Json scene = Parse(R"({"objects": [
    {"name": "X", "layer": 99, "components": [{"type": "NoSuchType"}, {"type": "Spinner", "m_speed": "fast", "m_feeling": 7}]},
    {"template": "../../etc/passwd"},
    42
  ]})");
  // Bad entries do not fail the load. A document of the wrong shape does, as the array at the end
  // of this test shows.
  EXPECT_TRUE(LoadSceneFromJson(scene, "bad"));
  GameObject* x = GameObject::Find("X");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->layer(), 0);
  auto* s = x->GetComponent<Spinner>();
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(s->m_speed, 1);               // wrong type keeps the default
  EXPECT_EQ(s->m_feeling, Feeling::CALM);        // 7 is not a member
  EXPECT_TRUE(log.Contains("unknown component type NoSuchType"));
  EXPECT_TRUE(log.Contains("not a plain name"));
  EXPECT_TRUE(log.Contains("scene bad: X.Spinner: field m_speed has the wrong type"));  // which object and component
  EXPECT_FALSE(LoadSceneFromJson(Parse("[1, 2]"), "array"));
}

TEST(Scene, FieldsAreReadInWhateverOrderTheyWereWritten) {
  World world;
  // The first text lists the keys in exactly the reverse of their order in Fields; the second
  // shuffles them and adds an unknown one. A reader that only moved forward through the keys would
  // miss some.
  for (const char* json : {R"({"m_mask": 9, "m_count": 8, "m_label": "z", "m_axis": [0, 0, 1], "m_speed": 3})",
                           R"({"m_label": "z", "unknown": 1, "m_speed": 3, "m_mask": 9, "m_axis": [0, 0, 1], "m_count": 8})"}) {
    auto* s = GameObject::Create("O")->AddComponent<Spinner>();
    ReadFields(s, Parse(json), "order");
    EXPECT_FLOAT_EQ(s->m_speed, 3) << json;
    EXPECT_EQ(s->m_axis, Vector3(0, 0, 1)) << json;
    EXPECT_EQ(s->m_label, "z") << json;
    EXPECT_EQ(s->m_count, 8) << json;
    EXPECT_EQ(s->m_mask, 9u) << json;
  }
}

TEST(Scene, NumbersAFieldCannotHoldKeepTheDefault) {
  World world;
  GameObject* go = GameObject::Create("N");
  auto* s = go->AddComponent<Spinner>();
  struct Case { const char* json; int32_t count; uint32_t mask; Feeling feeling; float speed; };
  // The values 5, 5, CALM and 1 are the defaults, so a row that expects them had the number
  // refused or left the field out. 4294967296 is 2^32 and would wrap to 0 in 32 bits, -1 would
  // wrap to the largest mask, and 1e39 lies above the float limit of about 3.4e38. 2.5 is refused
  // for an integer, while 3.0 is whole and accepted.
  const Case cases[] = {
      {R"({"m_count": 7, "m_mask": 4000000000, "m_feeling": 3, "m_speed": -2.5e38})", 7, 4000000000u, Feeling::ANGRY,
       -2.5e38f},
      {R"({"m_count": 4294967296, "m_mask": -1, "m_speed": 1e39})", 5, 5, Feeling::CALM, 1},
      {R"({"m_count": 1e300, "m_mask": 4294967296, "m_axis": [0, 1e300, 0]})", 5, 5, Feeling::CALM, 1},
      {R"({"m_count": -1e30, "m_mask": 2.5, "m_speed": -1e300})", 5, 5, Feeling::CALM, 1},
      {R"({"m_count": 3.0, "m_feeling": 4294967299})", 3, 5, Feeling::CALM, 1},  // 2^32 + 3 is not ANGRY
  };
  for (const Case& c : cases) {
    // One Spinner serves all the rows. Without this reset the 7 accepted in the first row would
    // still be there when a later row expects the default.
    s->m_count = 5; s->m_mask = 5; s->m_feeling = Feeling::CALM; s->m_speed = 1; s->m_axis = Vector3::up();
    LogCapture log;
    ReadFields(s, Parse(c.json), "numbers");
    EXPECT_EQ(s->m_count, c.count) << c.json;
    EXPECT_EQ(s->m_mask, c.mask) << c.json;
    EXPECT_EQ(s->m_feeling, c.feeling) << c.json;
    EXPECT_EQ(s->m_speed, c.speed) << c.json;  // beyond a float's range is refused, not infinity
    // One row gives the axis an element of 1e300, which no float can hold; the other rows do not
    // mention the axis.
    EXPECT_EQ(s->m_axis, Vector3::up()) << c.json;
    // A count of 5 marks exactly the rows whose m_count was given and refused; the accepted ones
    // expect 7 and 3.
    if (c.count == 5) {
      EXPECT_TRUE(log.Contains("field m_count has the wrong type or is out of range")) << c.json;
    }
  }
  LogCapture log;
  ASSERT_TRUE(LoadSceneFromJson(Parse(R"({"objects": [{"name": "L", "layer": 4294967308}]})"), "layer"));
  EXPECT_EQ(GameObject::Find("L")->layer(), 0);  // 2^32 + 12 is not layer 12
  EXPECT_TRUE(log.Contains("must be 0..31"));
}

TEST(Scene, TemplatesThatContainThemselvesAreRefused) {
  namespace fs = std::filesystem;
  // The process id keeps test processes that run at the same time out of each other's directory.
  fs::path dir = fs::temp_directory_path() / ("quom_loop_" + std::to_string(::getpid()));
  fs::create_directories(dir / "templates");
  auto write = [&](const char* name, const char* text) {
    // Inside a lambda ASSERT_TRUE returns from the lambda only. A failed write is recorded, and
    // the test body carries on.
    ASSERT_TRUE(WriteFileAtomic((dir / "templates" / name).string(), std::string(text)));
  };
  // Two self-references per level would build 2^64 objects if nothing stopped them.
  write("Loop.json", R"({"name": "Loop", "children": [{"template": "Loop"}, {"template": "Loop"}]})");
  write("Ping.json", R"({"name": "Ping", "children": [{"template": "Pong"}]})");
  write("Pong.json", R"({"name": "Pong", "children": [{"template": "Ping"}, {"name": "Leaf"}]})");
  const std::string savedRoot = Content::Root();
  Content::SetRoot(dir.string());
  // Cleared before use so that no template loaded under another root is taken for one of these,
  // and again afterwards so that these do not reach later tests.
  Template::ClearCache();
  {
    // The inner scope ends the World and the log capture before the root is put back and the files
    // are deleted.
    World world;
    LogCapture log;
    GameObject* loop = Instantiate(Template::Load("Loop"));
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->transform()->childCount(), 0);
    // Loop itself is built once and both of its references to itself are refused, which leaves no
    // children and two messages.
    EXPECT_EQ(log.Count("template Loop contains itself"), 2u);
    GameObject* ping = Instantiate(Template::Load("Ping"));
    ASSERT_NE(ping, nullptr);
    ASSERT_EQ(ping->transform()->childCount(), 1);
    Transform* pong = ping->transform()->GetChild(0);
    EXPECT_EQ(pong->gameObject()->name(), "Pong");
    ASSERT_EQ(pong->childCount(), 1);  // Ping again is refused, the plain child stays
    EXPECT_EQ(pong->GetChild(0)->gameObject()->name(), "Leaf");
    // A template used twice side by side is no cycle.
    Template pair = Template::FromJson("Pair", Parse(R"({"children": [{"template": "Pong"}, {"template": "Pong"}]})"));
    GameObject* two = Instantiate(pair);
    ASSERT_NE(two, nullptr);
    // The check has to follow the chain of templates still being built. One that remembered every
    // template already used would drop the second Pong.
    EXPECT_EQ(two->transform()->childCount(), 2);
  }
  Template::ClearCache();
  Content::SetRoot(savedRoot);
  fs::remove_all(dir);
}

TEST(Scene, TemplatesInstantiateAtAPoseWithLocalReferences) {
  World world;
  Template t = Template::FromJson("Pair", Parse(R"({"name": "Pair", "components": [{"type": "Spinner", "m_target": "#kid"}],
      "children": [{"name": "Kid", "id": "kid", "position": [0, 0, 1]}]})"));
  GameObject* one = Instantiate(t, Vector3(5, 0, 0), Quaternion::Euler(0, 90, 0));
  GameObject* two = Instantiate(t, Vector3(-5, 0, 0), Quaternion::identity());
  ASSERT_TRUE(one && two);
  // "#kid" must be settled inside each instance. Both instances hold a child with that id, so a
  // search of the whole world could give them the same one.
  EXPECT_EQ(one->GetComponent<Spinner>()->m_target, one->transform()->GetChild(0)->gameObject());
  EXPECT_EQ(two->GetComponent<Spinner>()->m_target, two->transform()->GetChild(0)->gameObject());
  // The child's local (0, 0, 1) turned 90 degrees about y is (1, 0, 0); added to the instance's
  // position (5, 0, 0) it gives (6, 0, 0).
  EXPECT_TRUE(Approximately(one->transform()->GetChild(0)->position(), Vector3(6, 0, 0), 1e-4f));
  EXPECT_EQ(one->GetComponent<Spinner>()->awakeCount, 1);
}

TEST(Scene, CopiesRemapInsideReferencesAndKeepOutsideOnes) {
  World world;
  GameObject* outside = GameObject::Create("Outside");
  GameObject* root = GameObject::Create("Root");
  GameObject* kid = GameObject::Create("Kid", root->transform());
  auto* s = root->AddComponent<Spinner>();
  // m_target points into the tree that gets copied and m_partner out of it, so one copy shows both
  // rules.
  s->m_target = kid;
  s->m_partner = outside->AddComponent<Spinner>();
  s->m_speed = 9;
  GameObject* copy = Instantiate(root, Vector3(0, 3, 0), Quaternion::identity());
  ASSERT_NE(copy, nullptr);
  auto* cs = copy->GetComponent<Spinner>();
  EXPECT_EQ(cs->m_target, copy->transform()->GetChild(0)->gameObject());
  EXPECT_EQ(cs->m_partner, outside->GetComponent<Spinner>());
  EXPECT_FLOAT_EQ(cs->m_speed, 9);
  // DuplicateComponent copies content fields onto another object.
  auto* dup = static_cast<Spinner*>(DuplicateComponent(s, outside));
  EXPECT_FLOAT_EQ(dup->m_speed, 9);
  // Only the component was duplicated, not the tree around it, so there is no new Kid to point at
  // and the original stays the target.
  EXPECT_EQ(dup->m_target, kid);
}

TEST(Scene, ASwitchAtTheFrameEndKeepsOnlyWhatWasKeptAndTheLastNamedSceneLoads) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("quom_switch_" + std::to_string(::getpid()));
  fs::create_directories(dir / "scenes");
  ASSERT_TRUE(WriteFileAtomic((dir / "scenes/first.json").string(), std::string(R"({"objects": [{"name": "First"}]})")));
  ASSERT_TRUE(WriteFileAtomic((dir / "scenes/second.json").string(), std::string(R"({"objects": [{"name": "Second"}]})")));
  const std::string savedRoot = Content::Root();
  Content::SetRoot(dir.string());
  {
    World world;
    LogCapture log;
    GameObject* kept = GameObject::Create("Kept");
    // Only the parent is marked as kept below, so this child can survive the switch only through
    // it.
    GameObject::Create("Kept Child")->transform()->SetParent(kept->transform(), false);
    DontDestroyOnLoad(kept);
    GameObject::Create("Left");
    // The calls only note a name; the switch itself happens inside StepFrame.
    LoadSceneAsync("first");
    LoadSceneAsync("second");  // the later name wins
    LoadSceneAsync("../up");   // refused
    // The refused name must not disturb the request already waiting.
    EXPECT_EQ(PendingScene(), "second");
    EXPECT_NE(GameObject::Find("Left"), nullptr) << "nothing changes before the frame ends";
    world.StepFrame(1.0f / 60);
    EXPECT_EQ(GameObject::Find("Left"), nullptr);
    EXPECT_EQ(GameObject::Find("First"), nullptr);
    EXPECT_NE(GameObject::Find("Second"), nullptr);
    EXPECT_NE(GameObject::Find("Kept"), nullptr);
    EXPECT_NE(GameObject::Find("Kept Child"), nullptr) << "a kept object keeps its children";
    EXPECT_TRUE(PendingScene().empty());
    EXPECT_EQ(log.Count("is not a plain name"), 1u);
    // The three objects are Kept, Kept Child and Second, so the number covers everything alive
    // after the switch and not just what the scene file brought in.
    EXPECT_TRUE(log.HasLine("[Engine] scene second loaded: 3 objects"));
  }
  Content::SetRoot(savedRoot);
  fs::remove_all(dir);
}

TEST(Scene, DefaultContentSceneLoads) {
  World world;
  // QUOM_SOURCE_DIR has to expand to a string literal, because it is joined to "/content" simply
  // by standing next to it.
  Content::SetRoot(QUOM_SOURCE_DIR "/content");
  // Only the engine core is linked here, so the game's component types are unknown; the
  // scene must still build its objects.
  ASSERT_TRUE(LoadScene("canyon"));
  EXPECT_NE(GameObject::Find("Main Camera"), nullptr);
}

}  // namespace
