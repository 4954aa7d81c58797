// The text form of every saved kind, and restoring records by name.
#include "SaveTestKit.h"

namespace quom::test {
namespace {

namespace pt = property_text;
using engine::LogCapture;
using Records = std::vector<SerializedQuomProperty>;

REGISTER_COMPONENT(Jar);

// The jar is the first object spawned, so it takes number 1 and the next ones become A_2, B_3 and
// so on. Tests write those names into their records, so spawning anything more here would shift
// them.
class SavedPropertyTest : public SaveTest {
protected:
  void SetUp() override {
    SaveTest::SetUp();
    jar = Spawn<Jar>("Jar", [](Jar& j) { j.targetsSceneAsset = true; });
  }
  // Restores one record and returns the jar.
  Jar& Apply(const std::string& name, int32_t kind, const std::string& value) {
    // The kind is the record's storage number and has to be the property's own, such as 6 for a
    // reference; another number is treated as a fault.
    jar->ApplyProperties({{name, kind, value}});
    return *jar;
  }
  // Not owned: it points into the world and is dangling once the world is reset.
  Jar* jar = nullptr;
};

// [SECTION] Numbers

TEST(PropertyText, NumbersReadInTheInvariantFormAndUnreadableOnesReadAsZero) {
  struct Case {
    const char* text;
    float       asFloat;
    int32_t     asInt;
  };
  // A text is read whole or not at all: "1,5" gives 0, not 1. An integer may be written as a float
  // if its value is whole, so "3.0" gives 3 and "1e2" gives 100, but "3.5" gives 0. 2147483648 is
  // one past the 32-bit maximum, so it reads as a float and gives 0 as an integer.
  const Case cases[] = {
      {"1.5", 1.5f, 0},        {" -4 ", -4, -4},         {"+5", 5, 5},  {"1e2", 100, 100},
      {"3.0", 3, 3},           {"3.5", 3.5f, 0},          {"abc", 0, 0}, {"", 0, 0},
      {"1,5", 0, 0},           {"2147483648", 2147483648.0f, 0}, {"nan", 0, 0}, {"0x10", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(pt::ToFloat(c.text), c.asFloat) << c.text;
    EXPECT_EQ(pt::ToInt(c.text), c.asInt) << c.text;
  }
  // Written floats read back as the same value.
  for (float v : {0.1f, -123.456f, 1e-7f, 3.4e38f, 16.92607f})
    EXPECT_EQ(pt::ToFloat(pt::FromFloat(v)), v) << pt::FromFloat(v);
  EXPECT_EQ(pt::FromFloat(0.5f), "0.5");
  // A flag goes by its number: whatever is not 0 is true, negative numbers too. "yes" is no
  // number, reads as 0 and so is false.
  EXPECT_TRUE(pt::ToBool("2"));
  EXPECT_TRUE(pt::ToBool("-1"));
  EXPECT_FALSE(pt::ToBool("0"));
  EXPECT_FALSE(pt::ToBool("yes"));
}

// [SECTION] Each kind written and read back

TEST_F(SavedPropertyTest, EveryKindIsWrittenInItsTextFormInDeclarationOrder) {
  Jar* a = Spawn<Jar>("A", [](Jar& j) { j.targetsSceneAsset = true; });
  Jar* b = Spawn<Jar>("B", [](Jar& j) { j.targetsSceneAsset = true; });
  jar->label     = "spices";
  jar->tint      = engine::Color(1, 0.5f, 0, 1);
  jar->size      = engine::Vector2(0.25f, 2);
  jar->offset    = engine::Vector3(1, -2, 3.5f);
  jar->lid       = engine::Quaternion(0, 0.7071068f, 0, 0.7071068f);
  jar->neighbour = a;
  // The none in the middle is not written: the text below is "A_2,B_3", so the shelf would come
  // back with two entries instead of three.
  jar->shelf     = {a, nullptr, b};
  // Enums are written as their number, here "1".
  jar->control   = Player::VRControlType::TELEPORT;
  jar->fill      = 0.75f;
  jar->count     = -3;
  jar->deck      = {3, 17, 52};
  jar->sealed    = true;
  jar->outfit    = std::make_shared<Outfit>();
  jar->outfit->clothing = {"shirt", "skirt"};

  const Records records = jar->SerializeProperties();
  // The middle column is the storage kind, which is stored in save files, so these numbers have to
  // stay as they are. References are written as the object's name.
  const Records expected = {
      {"label", 1, "spices"},         {"tint", 2, "1,0.5,0,1"},          {"size", 3, "0.25,2"},
      {"offset", 4, "1,-2,3.5"},      {"lid", 5, "0,0.7071068,0,0.7071068"}, {"neighbour", 6, "A_2"},
      {"shelf", 7, "A_2,B_3"},        {"control", 8, "1"},               {"fill", 10, "0.75"},
      {"count", 11, "-3"},            {"deck", 12, "3,17,52"},           {"sealed", 13, "1"},
      {"outfit", 16, "2*shirt*skirt"},
  };
  // Equal sizes make the indexing safe and also show that the base class adds no records of its
  // own to a jar.
  ASSERT_EQ(records.size(), expected.size());
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].name, expected[i].name);
    EXPECT_EQ(records[i].storageIndex, expected[i].storageIndex) << expected[i].name;
    EXPECT_EQ(records[i].value, expected[i].value) << expected[i].name;
  }

  // Empty forms.
  jar->neighbour = nullptr;
  jar->shelf     = {nullptr, a};  // a leading none keeps its empty part
  jar->deck.clear();
  jar->outfit.reset();
  // Empty values still get their record, so the positions do not move: 5 is the neighbour, 6 the
  // shelf, 10 the deck and 12 the outfit.
  const Records empty = jar->SerializeProperties();
  EXPECT_EQ(empty[5].value, "");
  EXPECT_EQ(empty[6].value, ",A_2");
  EXPECT_EQ(empty[10].value, "");
  EXPECT_EQ(empty[12].value, "");
}

// Outfits are left out, as they arrive frames later and need a counter. Everything here has to be
// in place when ApplyProperties returns.
TEST_F(SavedPropertyTest, RecordsRestoreEveryImmediateKindAndAReferenceArrayWithALeadingNone) {
  Jar* a = Spawn<Jar>("A", [](Jar& j) { j.targetsSceneAsset = true; });
  LogCapture log;
  // An empty part keeps its place in a list: "3,,52" becomes 3, 0, 52, and ",A_2" becomes none
  // followed by A.
  jar->ApplyProperties({{"label", 1, "salt"},
                        {"tint", 2, "0.1,0.2,0.3,0.4"},
                        {"size", 3, "5,6"},
                        {"offset", 4, "1,2,3,4"},  // extra parts are ignored
                        {"lid", 5, "0,0,0,1"},
                        {"neighbour", 6, "A_2"},
                        {"shelf", 7, ",A_2"},
                        {"control", 8, "1"},
                        {"fill", 10, "abc"},  // letters read 0 without a word
                        {"count", 11, "42"},
                        {"deck", 12, "3,,52"},
                        {"sealed", 13, "2"}});
  // The message indexes the first line, which is fine because it is evaluated only when the list
  // is not empty.
  EXPECT_TRUE(log.lines().empty()) << log.lines()[0].text;
  EXPECT_EQ(jar->label, "salt");
  EXPECT_EQ(jar->tint, engine::Color(0.1f, 0.2f, 0.3f, 0.4f));
  EXPECT_EQ(jar->size, engine::Vector2(5, 6));
  EXPECT_EQ(jar->offset, engine::Vector3(1, 2, 3));
  EXPECT_EQ(jar->neighbour.Get(), a);
  ASSERT_EQ(jar->shelf.size(), 2u);
  // The empty part is a none, not a name to look up, so it logs nothing.
  EXPECT_FALSE(jar->shelf[0]);
  EXPECT_EQ(jar->shelf[1].Get(), a);
  EXPECT_EQ(jar->control, Player::VRControlType::TELEPORT);
  EXPECT_EQ(jar->fill, 0);
  EXPECT_EQ(jar->count, 42);
  EXPECT_EQ(jar->deck, (std::vector<int32_t>{3, 0, 52}));
  EXPECT_TRUE(jar->sealed);
}

// [SECTION] Faults in records

TEST_F(SavedPropertyTest, UnreadableTextsAreLoggedAndLeaveTheValueOrNone) {
  struct Case {
    SerializedQuomProperty record;
    const char*            logLine;  // nullptr: nothing logged
    // May be null, for a case where the log line is the whole check.
    std::function<void(Jar&)> check;
  };
  Jar* a = Spawn<Jar>("A", [](Jar& j) { j.targetsSceneAsset = true; });
  // Created directly rather than through Spawn, so it keeps its bare name without a number.
  engine::GameObject::Create("Plain");  // an object without a persistable component
  // What is left behind depends on the fault. Too few parts, a wrong kind or a number outside the
  // enum keep the old value. A name that leads to no persistable object gives none. A kind that is
  // not handled at all clears the text.
  const std::vector<Case> cases = {
      {{"offset", 4, "1,2"}, "[Property Value] Could not deserialize offset with value: 1,2",
       [](Jar& j) { EXPECT_EQ(j.offset, engine::Vector3(9, 9, 9)); }},
      {{"tint", 2, "1,1,1"}, "[Property Value] Could not deserialize tint with value: 1,1,1",
       [](Jar& j) { EXPECT_EQ(j.tint, engine::Color(1, 1, 1, 1)); }},
      {{"size", 3, ""}, "[Property Value] Could not deserialize size with value: ", nullptr},
      {{"neighbour", 6, "Gone_7"}, "[PERSISTANCE] Could not dereference gameobject Gone_7",
       [](Jar& j) { EXPECT_FALSE(j.neighbour); }},
      {{"neighbour", 6, "Plain"}, "[PERSISTANCE] Could not find QuomSessionAsset from gameobject Plain",
       [](Jar& j) { EXPECT_FALSE(j.neighbour); }},
      {{"shelf", 7, "A_2,Gone_7"}, "[PERSISTANCE] Could not dereference gameobject Gone_7",
       [a](Jar& j) {
         // One missing name costs only its own slot; the shelf keeps its length and the entries
         // around it.
         ASSERT_EQ(j.shelf.size(), 2u);
         EXPECT_EQ(j.shelf[0].Get(), a);
         EXPECT_FALSE(j.shelf[1]);
       }},
      // A kind that is not the property's, or a value that is not a member of the enum.
      {{"fill", 11, "3"}, "[PERSISTANCE] Could not apply property value. Mismatching type? [fill] val:3",
       [](Jar& j) { EXPECT_EQ(j.fill, 0.5f); }},
      {{"control", 8, "7"}, "[PERSISTANCE] Could not apply property value. Mismatching type? [control] val:7",
       [](Jar& j) { EXPECT_EQ(j.control, Player::VRControlType::TRACKPAD); }},
      // Kinds outside the table: no value, so a text property is left empty.
      {{"label", 0, "x"}, "[Deserialization] Unhandled asset storage type: UNKNOWN",
       [](Jar& j) { EXPECT_EQ(j.label, ""); }},
      {{"label", -8, "x"}, "[Deserialization] Unhandled asset storage type: -8",
       [](Jar& j) { EXPECT_EQ(j.label, ""); }},
  };
  for (const Case& c : cases) {
    // The cases share one jar, so the values they may change are put back first. The neighbour is
    // set to A so that a none afterwards can only come from the record.
    jar->offset    = engine::Vector3(9, 9, 9);
    jar->fill      = 0.5f;
    jar->label     = "before";
    jar->neighbour = a;
    // Opened anew for each case, so that the single line expected below belongs to this record.
    LogCapture log;
    jar->ApplyProperties({c.record});
    SCOPED_TRACE(c.record.name + " " + std::to_string(c.record.storageIndex) + " " + c.record.value);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text, c.logLine);
    // Calling an empty std::function throws, hence the test.
    if (c.check) c.check(*jar);
  }
}

TEST_F(SavedPropertyTest, UnknownNamesAreIgnoredAndTheFirstRecordOfANameWins) {
  LogCapture log;
  // The name without a property is passed over silently, and of the two counts, 1 and 2, the first
  // one stays.
  jar->ApplyProperties({{"nothing", 11, "5"}, {"count", 11, "1"}, {"count", 11, "2"}});
  EXPECT_EQ(jar->count, 1);
  EXPECT_TRUE(log.lines().empty());
  // A property without a record keeps its value.
  jar->count = 9;
  jar->ApplyProperties({});
  EXPECT_EQ(jar->count, 9);
}

TEST_F(SavedPropertyTest, AReferenceFindsAnInactiveObjectAndIgnoresNamesakesWithoutAPersistableComponent) {
  engine::GameObject::Create("Box_2");                                        // first in scene order
  // The jar has number 1, so this one gets 2 and ends up with the same name as the plain object
  // above.
  Jar* box = Spawn<Jar>("Box", [](Jar& j) { j.targetsSceneAsset = true; });  // named Box_2 too
  // Without the clash the test would prove nothing, so it stops here if the numbering ever
  // changes.
  ASSERT_EQ(box->gameObject()->name(), "Box_2");
  box->gameObject()->SetActive(false);
  // The search meets the plain object first and has to go on to the next of that name, even though
  // that one is inactive.
  Apply("neighbour", 6, "Box_2");
  EXPECT_EQ(jar->neighbour.Get(), box);
}

// [SECTION] Kinds restored later

TEST_F(SavedPropertyTest, OutfitsAreCountedUntilTheyArriveAndAnUnknownDataKindFailsTheCounter) {
  GameDirector* director = Spawn<GameDirector>("Director");
  ASSERT_TRUE(director);
  // Shared, since the restoring of an outfit goes on after the call that started it has returned.
  auto counter = std::make_shared<RoutineDeserializeManager>();
  jar->DeserializeProperties({{"outfit", 16, "1*hat"}}, counter);
  // The count goes up during the call and comes down when the outfit arrives, so whoever waits for
  // 0 knows that all are in place.
  EXPECT_EQ(counter->waiting, 1);
  EXPECT_FALSE(jar->outfit);
  Frames(2);
  EXPECT_EQ(counter->waiting, 0);
  ASSERT_TRUE(jar->outfit);
  EXPECT_EQ(jar->outfit->clothing, std::vector<std::string>{"hat"});

  // A text that does not parse calls back with none; the count still comes down.
  LogCapture log;
  // The text promises three pieces and holds one. The hat from before is replaced by none, not
  // kept.
  jar->DeserializeProperties({{"outfit", 16, "3*hat"}}, counter);
  Frames(2);
  EXPECT_EQ(counter->waiting, 0);
  EXPECT_FALSE(jar->outfit);
  EXPECT_TRUE(log.HasLine("[Outfit] Could not parse outfit: 3*hat"));

  // The empty text is no outfit, at once.
  jar->outfit = std::make_shared<Outfit>();
  // No frame runs before the checks: the empty text must not take the delayed way at all.
  jar->DeserializeProperties({{"outfit", 16, ""}}, counter);
  EXPECT_EQ(counter->waiting, 0);
  EXPECT_FALSE(jar->outfit);

  // A text that does not parse is not a failure of the counter; only a kind that cannot be handled
  // is, as the next call shows.
  EXPECT_FALSE(counter->failed);
  // Kind 17 comes first in the list, so the count behind it shows that the fault does not end the
  // loop.
  jar->DeserializeProperties({{"outfit", 17, "x"}, {"count", 11, "5"}}, counter);
  EXPECT_TRUE(counter->failed);
  EXPECT_TRUE(log.HasLine("[Deserialization] Unhandled data storage type: 2"));
  EXPECT_EQ(jar->count, 5);  // the other values still arrive
}

TEST_F(SavedPropertyTest, AnOutfitForAJarThatIsGoneStillCountsDown) {
  Spawn<GameDirector>("Director");
  auto counter = std::make_shared<RoutineDeserializeManager>();
  // "0" is an outfit without pieces. Unlike the empty text it is restored later, which leaves time
  // to destroy the jar in between.
  jar->DeserializeProperties({{"outfit", 16, "0"}}, counter);
  // The jar goes before a frame has run, so the outfit arrives with nobody to take it. The count
  // must come down all the same, or a load waiting for 0 would never end.
  engine::Destroy(jar->gameObject());
  Frames(3);
  EXPECT_EQ(counter->waiting, 0);
}

TEST_F(SavedPropertyTest, APropertyOfNoKnownKindIsSavedByNameOnly) {
  class Odd : public QuomSessionAsset {
  public:
    const std::vector<QuomProperty>& savedProperties() const override {
      // This table does not start from the base class's, so the single record expected below is
      // this one.
      static const std::vector<QuomProperty> table{UnknownSavedProperty("mood", "Odd+Mood")};
      return table;
    }
  };
  Odd* odd = Spawn<Odd>("Odd");
  LogCapture log;
  const Records records = odd->SerializeProperties();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].name, "mood");
  // Kind 0 is what reading reports as UNKNOWN. The record is still written, with its name and an
  // empty value.
  EXPECT_EQ(records[0].storageIndex, 0);
  EXPECT_EQ(records[0].value, "");
  EXPECT_TRUE(log.HasLine("[QuomFileAttribute] Unknown storage type for Odd+Mood"));
}

}  // namespace
}  // namespace quom::test
