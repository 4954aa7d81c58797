// The save file's JSON: key order and layout against a golden file, and hostile files.
#include "SaveTestKit.h"

#include "core/save/QuomFileJson.h"

namespace quom::test {
namespace {

using engine::LogCapture;
using QuomFile = GameDirector::QuomFile;
namespace fs   = std::filesystem;

// The path starts at the source folder given at build time, so the tests find the file from
// whatever folder they are started in.
const fs::path kGolden = fs::path(QUOM_SOURCE_DIR) / "tests/core/save/data/golden.quom";

// The in-memory twin of the golden file. One test writes it and compares the text, another reads
// the file and compares the records, so a value changed here needs the same change in golden.quom.
// The companion's service and task are left unset on purpose: the reading test expects their
// defaults.
QuomFile GoldenRecord() {
  QuomFile file;
  file.languageName = "english";
  QuomFile::SerializedAsset settings;
  settings.targetsSceneAsset    = true;
  settings.assetName            = "GameSettings_4";
  settings.sessionReferenceName = "GameSettings_4";
  settings.properties           = {{"musicVolume", 10, "0.5"}, {"pressToTurn", 13, "1"}};
  // An inexact fraction, a negative whole number and an exact fraction, so the golden text also
  // pins how floats are written.
  settings.transform.position   = engine::Vector3(0.1f, -2, 3.25f);
  file.serializedAssets.push_back(settings);
  QuomFile::SerializedAsset cup;
  cup.assetName            = "Cup";
  cup.sessionReferenceName = "Cup_40";
  // A quarter turn about y: the sine and cosine of 45 degrees are both 0.7071068.
  cup.transform.rotation   = engine::Quaternion(0, 0.7071068f, 0, 0.7071068f);
  file.serializedAssets.push_back(cup);
  QuomFile::SerializedCompanion shiro("shiro.png", QuomFile::SerializedAsset("Companion_41"));
  // The outfit text is a count followed by that many pieces, parted by stars: here one piece,
  // "scarf".
  shiro.propertiesAsset.properties = {{"outfit", 16, "1*scarf"}};
  file.companionAssets.push_back(shiro);
  return file;
}

// Compares field by field, so a failure names the field that differs. poseRead is not compared.
// The size check is an ASSERT because the loop indexes both lists by the first one's size; when it
// fails it leaves only this helper, and the calling test goes on.
void ExpectSameAsset(const QuomFile::SerializedAsset& a, const QuomFile::SerializedAsset& b) {
  EXPECT_EQ(a.targetsSceneAsset, b.targetsSceneAsset);
  EXPECT_EQ(a.assetName, b.assetName);
  EXPECT_EQ(a.sessionReferenceName, b.sessionReferenceName);
  ASSERT_EQ(a.properties.size(), b.properties.size());
  for (size_t i = 0; i < a.properties.size(); ++i) {
    EXPECT_EQ(a.properties[i].name, b.properties[i].name);
    EXPECT_EQ(a.properties[i].storageIndex, b.properties[i].storageIndex);
    EXPECT_EQ(a.properties[i].value, b.properties[i].value);
  }
  EXPECT_EQ(a.transform.position, b.transform.position);
  EXPECT_EQ(a.transform.rotation, b.transform.rotation);
}

// The comparison is of the whole text, so key order, indentation and line ends count too. ReadAll
// gives an empty string for a file it cannot open, so a missing golden file shows up here as a
// mismatch.
TEST(QuomFileJson, TheWrittenTextMatchesTheGoldenFileKeyForKey) {
  EXPECT_EQ(SaveFiles::ToText(GoldenRecord()), ReadAll(kGolden));
}

TEST(QuomFileJson, TheGoldenFileReadsBackIntoTheSameRecords) {
  QuomFile read;
  std::string error;
  // Starts at 1 so that the 0 expected below proves ParseText sets the count itself, even when
  // nothing was skipped.
  size_t skipped = 1;
  ASSERT_EQ(SaveFiles::ParseText(ReadAll(kGolden), read, error, &skipped), SaveFiles::ReadResult::LOADED) << error;
  EXPECT_EQ(skipped, 0u);
  const QuomFile expected = GoldenRecord();
  EXPECT_EQ(read.languageName, "english");
  // The number of records has to be right before the loop may index both lists.
  ASSERT_EQ(read.serializedAssets.size(), 2u);
  for (size_t i = 0; i < 2; ++i) ExpectSameAsset(read.serializedAssets[i], expected.serializedAssets[i]);
  ASSERT_EQ(read.companionAssets.size(), 1u);
  const auto& c = read.companionAssets[0];
  EXPECT_EQ(c.sourceCardFilename, "shiro.png");
  // GoldenRecord gives her no service, and -1 is how that reads back; 0 would be a valid index.
  EXPECT_EQ(c.serviceIndex, -1);
  EXPECT_EQ(c.activeTaskSession.taskIndex, 0);
  EXPECT_TRUE(c.activeTaskSession.properties.empty());
  ExpectSameAsset(c.propertiesAsset, expected.companionAssets[0].propertiesAsset);
}

TEST(QuomFileJson, AnEmptyWorldWritesEveryKeyWithItsEmptyForm) {
  const std::string text = SaveFiles::ToText(QuomFile());
  // Pins the layout: four spaces of indent, empty arrays kept on one line and no line end after
  // the last brace.
  EXPECT_EQ(text, "{\n    \"languageName\": \"\",\n    \"serializedAssets\": [],\n    \"companionAssets\": []\n}");
}

TEST(QuomFileJson, HandMadeFilesReadWithDefaultsUnknownKeysAndAByteOrderMark) {
  QuomFile read;
  std::string error;
  // The first three bytes are the UTF-8 byte order mark. After it come a nested key the reader
  // does not know and a record with only a name and a rotation; "languageName" and
  // "companionAssets" are absent altogether.
  const std::string text =
      "\xEF\xBB\xBF{ \"extra\": {\"deep\": [1, 2]}, \"serializedAssets\": [ {\"assetName\": \"Cup\","
      " \"transform\": {\"rotation\": {\"x\": 0, \"y\": 0, \"z\": 0, \"w\": 0}}} ] }";
  ASSERT_EQ(SaveFiles::ParseText(text, read, error), SaveFiles::ReadResult::LOADED) << error;
  EXPECT_EQ(read.languageName, "");
  ASSERT_EQ(read.serializedAssets.size(), 1u);
  EXPECT_FALSE(read.serializedAssets[0].targetsSceneAsset);
  // Four zeros are no rotation at all, so they have to be read as the identity.
  EXPECT_EQ(read.serializedAssets[0].transform.rotation, engine::Quaternion::identity());
  EXPECT_FALSE(read.serializedAssets[0].poseRead) << "no position: the object keeps its own place";
  EXPECT_TRUE(read.companionAssets.empty());
}

// Each case puts one fault into the first record, with a sound one behind it. How much is lost
// depends on where the fault sits: a bad name or flag sets the whole record aside, a bad property
// costs that property, and a bad transform costs the pose.
TEST(QuomFileJson, AWrongValueDropsOnlyItsOwnPartAndTheRestOfTheRecordLoads) {
  struct Case {
    std::string record;
    std::string line;          // what the log says was skipped
    bool        recordKept;    // the record's names read, so it loads
    // This and poseRead are compared only when recordKept is true; in the other cases they are
    // filler.
    size_t      properties;    // properties that survive
    bool        poseRead;
  };
  // Placed after the faulty property in the lists, so its survival shows that reading goes on past
  // the fault.
  const std::string good = R"({"name": "b", "storageIndex": 1, "value": "ok"})";
  // Builds a record whose name is sound. A valid position is added only when the rest brings no
  // transform of its own, so the key never stands twice: the property cases then expect poseRead
  // to be true, while the pose cases supply their own faulty transform.
  auto jar = [&](const std::string& rest) {
    const bool placed = rest.find("\"transform\"") != std::string::npos;
    return R"({"sessionReferenceName": "Jar_1", )" +
           (placed ? std::string() : std::string(R"("transform": {"position": {"x": 1, "y": 2, "z": 3}}, )")) + rest + "}";
  };
  // The numbers sit outside their types: 10000000000 is above the 32-bit maximum of 2147483647,
  // 1.5 is not whole, and 1e300 fits a double but not a float, which ends near 3.4e38.
  const Case cases[] = {
      {R"({"assetName": 5})", "record 0 of \"serializedAssets\": \"assetName\" is not a string; kept as it is", false,
       0, true},
      {R"({"targetsSceneAsset": 1})",
       "record 0 of \"serializedAssets\": \"targetsSceneAsset\" is not a boolean; kept as it is", false, 0, true},
      {R"("text")", "record 0 of \"serializedAssets\": the record is not an object; kept as it is", false, 0, true},
      {jar(R"("properties": [{"name": "a", "storageIndex": 10000000000, "value": "1"}, )" + good + "]"),
       "property \"a\" of Jar_1: \"storageIndex\" is not a 32-bit integer", true, 1, true},
      {jar(R"("properties": [{"name": "a", "storageIndex": 1.5, "value": "1"}, )" + good + "]"),
       "property \"a\" of Jar_1: \"storageIndex\" is not a 32-bit integer", true, 1, true},
      {jar(R"("properties": [{"name": "pressToTurn", "storageIndex": 13, "value": 1}, )" + good + "]"),
       "property \"pressToTurn\" of Jar_1: \"value\" is not a string", true, 1, true},
      {jar(R"("properties": [7, )" + good + "]"), "property 0 of Jar_1: it is not an object", true, 1, true},
      {jar(R"("properties": {"name": "a"})"), "the properties of Jar_1: \"properties\" is not an array", true, 0, true},
      {jar(R"("properties": [)" + good + R"(], "transform": {"position": {"x": "1"}})"),
       "the pose of Jar_1: \"x\" is not a float", true, 1, false},
      {jar(R"("properties": [)" + good + R"(], "transform": {"rotation": {"w": 1e300}})"),
       "the pose of Jar_1: \"w\" is not a float", true, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    LogCapture log;
    QuomFile read;
    std::string error;
    size_t skipped = 0;
    // The companions carry a second, constant fault: -2147483649 is one below the smallest 32-bit
    // integer. That is why every case counts two skips.
    const std::string text = R"({"serializedAssets": [)" + c.record + R"(, {"assetName": "Cup"}],)" +
                             R"( "companionAssets": [{"sourceCardFilename": "b.png", "serviceIndex": -2147483649},)" +
                             R"( {"sourceCardFilename": "a.png"}]})";
    ASSERT_EQ(SaveFiles::ParseText(text, read, error, &skipped), SaveFiles::ReadResult::LOADED);
    EXPECT_TRUE(log.HasLine("[Persistance] Skipped " + c.line));
    EXPECT_EQ(skipped, 2u);  // this part and the companion's service
    // The Cup loads in every case, so there are two records when the faulty one is kept and one
    // when it is set aside.
    ASSERT_EQ(read.serializedAssets.size(), c.recordKept ? 2u : 1u);
    // A record that cannot be restored is kept as the file has it, to be written back.
    ASSERT_EQ(read.unreadableAssets.size(), c.recordKept ? 0u : 1u);
    // Writing with a set-aside record present must not push out the records that were read.
    if (!c.recordKept) {
      EXPECT_NE(SaveFiles::ToText(read).find("\"assetName\": \"Cup\""), std::string::npos);
    }
    // Taken from the back, since the Cup is at index 1 or 0 depending on whether the first record
    // loaded.
    EXPECT_EQ(read.serializedAssets.back().assetName, "Cup");
    if (c.recordKept) {
      const auto& kept = read.serializedAssets[0];
      EXPECT_EQ(kept.properties.size(), c.properties);
      // The case whose "properties" is not an array leaves the list empty, and back() on an empty
      // vector is undefined.
      if (c.properties > 0) {
        EXPECT_EQ(kept.properties.back().value, "ok");
      }
      EXPECT_EQ(kept.poseRead, c.poseRead);
    }
    // A bad service leaves her unemployed, not gone.
    ASSERT_EQ(read.companionAssets.size(), 2u);
    EXPECT_EQ(read.companionAssets[0].sourceCardFilename, "b.png");
    EXPECT_EQ(read.companionAssets[0].serviceIndex, -1);
    EXPECT_TRUE(log.HasLine("[Persistance] Skipped the service of record 0 of \"companionAssets\": "
                            "\"serviceIndex\" is not a 32-bit integer"));
  }
}

TEST(QuomFileJson, ReadersCapWhatAFileCanAskForAndSayWhatTheyLeftOut) {
  std::string many = R"({"companionAssets": [)";
  // Empty objects are enough, as a companion record without keys still loads. Two more than the
  // cap are written, with a comma before each but the first.
  for (size_t i = 0; i < kMaxSavedCompanions + 2; ++i) many += std::string(i ? "," : "") + "{}";
  // One byte over the cap: with the 1024 named in the log line, the name is 1025 bytes long.
  many += R"(], "serializedAssets": [{"assetName": ")" + std::string(kMaxSavedNameBytes + 1, 'x') + R"("}]})";
  LogCapture log;
  QuomFile read;
  std::string error;
  size_t skipped = 0;
  ASSERT_EQ(SaveFiles::ParseText(many, read, error, &skipped), SaveFiles::ReadResult::LOADED);
  EXPECT_EQ(read.companionAssets.size(), kMaxSavedCompanions);
  EXPECT_TRUE(log.HasLine("[Persistance] Skipped 2 records of \"companionAssets\" beyond the first " +
                          std::to_string(kMaxSavedCompanions) + "; kept as they are"));
  EXPECT_EQ(read.unreadableCompanions.size(), 2u);
  EXPECT_EQ(read.unreadableAssets.size(), 1u);
  EXPECT_TRUE(read.serializedAssets.empty());
  EXPECT_TRUE(log.Contains("\"assetName\" is longer than 1024 bytes"));
  // The count rises once for each fault reported, not for each record left out: the two surplus
  // companions are one, the long name is the other.
  EXPECT_EQ(skipped, 2u);
}

TEST(QuomFileJson, TextsThatGiveNoRootRecordAreRefused) {
  // Well-formed, but a parser that calls itself for each level could run out of stack on 100000 of
  // them.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // Besides empty, cut-off and binary text there are valid JSON values whose root is not an
  // object: null, an array, a number and a string.
  const std::vector<std::string> texts = {
      "",  "{\"languageName\": \"english\", \"serializedAssets\": [",  // truncated
      "\x01\x02garbage\xff", "null", "[]", "42", "\"save\"", deep,
      // Valid JSON, but nested deeper than any save file.
      R"({"serializedAssets": [{"properties": )" + std::string(40, '[') + std::string(40, ']') + "}]}",
  };
  for (const std::string& text : texts) {
    QuomFile read;
    // A marker that must survive: a refused text leaves the caller's record as it was.
    read.languageName = "untouched";
    std::string error;
    // Only the first 40 characters go into the message, as the deep text is 200000 long.
    EXPECT_EQ(SaveFiles::ParseText(text, read, error), SaveFiles::ReadResult::UNREADABLE) << text.substr(0, 40);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(read.languageName, "untouched");
  }
}

}  // namespace
}  // namespace quom::test
