// The language file: read from the working folder, with bad names and bad files refused.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "SoundTestKit.h"

#include "core/sound/Language.h"

namespace quom::test {
namespace {

namespace fs = std::filesystem;

// Runs each test in an empty working folder of its own.
class LanguageTest : public SoundTest {
protected:
  // The loader opens "Languages/..." relative to the working folder, so the test changes that
  // folder for the whole process and keeps the old one for TearDown. The process id in the folder
  // name keeps test processes running side by side apart.
  void SetUp() override {
    SoundTest::SetUp();
    previous = fs::current_path();
    folder   = fs::temp_directory_path() / ("quom_lang_" + std::to_string(::getpid()));
    // Clears what a run that never reached TearDown may have left under the same process id.
    fs::remove_all(folder);
    fs::create_directories(folder / "work" / "Languages");
    fs::current_path(folder / "work");
    director = Spawn<GameDirector>("GameDirector");
  }
  void TearDown() override {
    // Leave the folder before deleting it; otherwise the process would be left in a folder that no
    // longer exists and later relative paths would fail.
    fs::current_path(previous);
    fs::remove_all(folder);
    SoundTest::TearDown();
  }
  static void Write(const fs::path& path, const std::string& text) {
    // Binary mode writes the bytes as given. The stream closes on return, so the text is on disk
    // before a load reads it.
    std::ofstream out(path, std::ios::binary);
    out << text;
  }

  fs::path      previous, folder;
  GameDirector* director = nullptr;
};

// "extra" checks that an unknown key is ignored, and the second chapter that an empty page list is
// accepted.
const char* kGoodFile = R"({
  "name": "testish",
  "extra": 5,
  "manualEntries": [
    {"manualTitle": "One", "pages": ["a", "b"]},
    {"manualTitle": "Two", "pages": []}
  ]
})";

// No name is set here, so the path in the log also shows that the default language is english.
TEST_F(LanguageTest, AMissingFileLeavesTheManualEmptyAndNamesThePath) {
  engine::LogCapture log;
  director->LoadLanguage();
  EXPECT_EQ(director->language(), nullptr);
  EXPECT_TRUE(log.HasLine("[Language] could not read [Languages/english.lang]"));
  EXPECT_FALSE(log.Contains("[Language] Loading"));
}

TEST_F(LanguageTest, AGoodFileGivesTheChaptersAndPages) {
  Write("Languages/testish.lang", kGoodFile);
  director->SetLanguageName("testish");
  engine::LogCapture log;
  director->LoadLanguage();
  EXPECT_TRUE(log.HasLine("[Language] Loading testish"));
  const auto lang = director->language();
  ASSERT_NE(lang, nullptr);
  EXPECT_EQ(lang->name, "testish");
  ASSERT_EQ(lang->manualEntries.size(), 2u);
  EXPECT_EQ(lang->manualEntries[0].manualTitle, "One");
  EXPECT_EQ(lang->manualEntries[0].pages, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(lang->manualEntries[1].pages.empty());
}

// Each round loads a good file first. The null record afterwards then proves that the broken load
// cleared it, not that nothing had been loaded.
TEST_F(LanguageTest, BrokenFilesEmptyTheManualWithTheParseError) {
  struct Case {
    const char* text;
    bool        error;  // false: parses to no record, which is silent
  };
  // Text cut off in mid-object, then wrong types in turn: the top level, the chapter list, a page
  // and the name. The last is a null behind a UTF-8 byte order mark, which is valid and simply
  // holds no record.
  const Case cases[] = {
      {"{ \"name\": \"x\", ", true},
      {"[1, 2]", true},
      {"{\"manualEntries\": 3}", true},
      {"{\"manualEntries\": [{\"manualTitle\": \"t\", \"pages\": [1]}]}", true},
      {"{\"name\": 7}", true},
      {"\xEF\xBB\xBF null", false},
  };
  director->SetLanguageName("broken");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Write("Languages/good.lang", kGoodFile);
    director->SetLanguageName("good");
    director->LoadLanguage();
    ASSERT_NE(director->language(), nullptr);

    Write("Languages/broken.lang", c.text);
    director->SetLanguageName("broken");
    // Capture starts after the good load, so the lines checked below come from the broken one.
    engine::LogCapture log;
    director->LoadLanguage();
    EXPECT_EQ(director->language(), nullptr);
    EXPECT_TRUE(log.HasLine("[Language] Loading broken"));
    EXPECT_EQ(log.HasLine("[Language] Could not parse!"), c.error);
    EXPECT_EQ(log.Contains("[Language] Languages/broken.lang: "), c.error);  // the line names the file
  }
}

// Unlike a broken file, an unreadable one leaves the old record in place: the name is now "gone"
// but the record is still "testish".
TEST_F(LanguageTest, AMissingFileKeepsTheRecordAlreadyLoaded) {
  Write("Languages/good.lang", kGoodFile);
  director->SetLanguageName("good");
  director->LoadLanguage();
  director->SetLanguageName("gone");
  director->LoadLanguage();
  ASSERT_NE(director->language(), nullptr);
  EXPECT_EQ(director->language()->name, "testish");
}

TEST_F(LanguageTest, OnlyPlainNamesPickAFile) {
  // A file outside Languages/ that a crafted name would reach.
  Write(folder / "secret.lang", kGoodFile);
  // The two files hold different names inside, so the check below tells them apart. From
  // work/Languages, "../../secret" would lead to secret.lang, whose record says "testish" and not
  // "english".
  Write("Languages/english.lang", R"({"name": "english"})");
  for (const char* name : {"../../secret", "../secret", "/tmp/secret", "a/b", "", "en glish", "english.lang",
                           "..", "c:\\x", "\xE4\xB8\xAD"}) {
    SCOPED_TRACE(name);
    director->SetLanguageName(name);
    engine::LogCapture log;
    director->LoadLanguage();
    EXPECT_TRUE(log.Contains("is not a language name; using english"));
    EXPECT_EQ(director->languageName(), "english");
    ASSERT_NE(director->language(), nullptr);
    EXPECT_EQ(director->language()->name, "english");
  }
  // Capitals, digits, hyphens and underscores are allowed in a name; dots, spaces, slashes and
  // non-ASCII bytes are among those refused above.
  for (const char* name : {"english", "zh-CN", "pt_BR2"}) EXPECT_TRUE(Language::IsPlainName(name)) << name;
}

// Uses the source folder's full path, because the working folder is now the temporary one.
TEST_F(LanguageTest, TheShippedEnglishManualParses) {
  std::string text, error;
  ASSERT_TRUE(engine::ReadTextFile(QUOM_SOURCE_DIR "/content/Languages/english.lang", text));
  Language lang;
  ASSERT_EQ(Language::Parse(text, lang, error), Language::ParseResult::RECORD) << error;
  EXPECT_EQ(lang.name, "english");
  EXPECT_GE(lang.manualEntries.size(), 3u);
  for (const auto& e : lang.manualEntries) {
    EXPECT_FALSE(e.manualTitle.empty());
    EXPECT_FALSE(e.pages.empty()) << e.manualTitle;
  }
}

// Nothing here calls LoadLanguage: the director's own load has to reach it within two frames, so
// the file must be written before they run.
TEST_F(LanguageTest, TheLoadFinishReadsTheLanguage) {
  Write("Languages/english.lang", R"({"name": "english", "manualEntries": [{"manualTitle": "t", "pages": ["p"]}]})");
  Frame();
  Frame();
  ASSERT_NE(director->language(), nullptr);
  EXPECT_EQ(director->language()->manualEntries.size(), 1u);
}

}  // namespace
}  // namespace quom::test
