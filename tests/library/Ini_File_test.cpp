/*
 * Checks how IniFile parses text, edits sections and keys in memory and turns them back into text
 * with Flush. Most tests feed it through OpenFromString or WriteString and need no file; the last
 * two use a game folder and a save folder to show where it reads and writes. Edits stay in memory
 * until Flush or the flush command. Several tests read the flushed text back with a second
 * IniFile, so that writer and reader are checked against each other.
 */
#include "library/Ini_File.h"

#include <gtest/gtest.h>

#include "File_Test_Fixture.h"
#include "core/Memory_Manager.h"

namespace {

// On an ini opened by file name Flush also saves changed contents, so this is more than a look at
// the text. The returned buffer is the caller's to free, hence the copy.
std::string FlushText(IniFile& ini) {
  char* text = ini.Flush();
  std::string s = text;
  MemoryManager::Free(text);
  return s;
}

// A null expected differs from an empty one: "last=" at the end of the text stores an empty value,
// while "empty=" before a line end stores no key.
struct ReadCase {
  const char* text;
  const char* section;
  const char* key;
  const char* expected;  // null: the key is not stored
};

TEST(IniParse, KeysAndValues) {
  // Quotes protect ; and # and keep leading blanks, but trailing blanks are cut even inside them.
  // Keys before the first header belong to no section, and upper and lower case differ.
  const ReadCase cases[] = {
      {"[s]\r\nkey = value ; note\r\n", "s", "key", "value"},
      {"[s]\nk=\"  quoted  \"\n", "s", "k", "  quoted"},
      {"[s]\nk='a;b#c' trailing words\nn=2\n", "s", "k", "a;b#c"},
      {"[s]\nk='a;b#c' trailing words\nn=2\n", "s", "n", "2"},
      {"[s]\nempty=\nnext=1\n", "s", "empty", nullptr},
      {"[s]\nempty=\nnext=1\n", "s", "next", "1"},
      {"[s]\ncomment= ; only a note\n", "s", "comment", nullptr},
      {"[s]\nlast=", "s", "last", ""},
      {"[s]\nno equals\nk=v\n", "s", "no equals\nk", "v"},  // a line without "=" joins the next key
      {"[s]\n# note\nk=1\n; note\r\nj=2\n", "s", "k", "1"},
      {"[s]\n# note\nk=1\n; note\r\nj=2\n", "s", "j", "2"},
      {"k=before\n[s]\nk=after\n", "s", "k", "after"},
      {"k=before\n[s]\nk=after\n", "k", "k", nullptr},
      {"[s]\nk=1\n[s]\nk=2\n", "s", "k", "2"},  // the last of a repeated section wins
      {"[S]\nK=upper\n", "s", "k", nullptr},
      {"\xEF\xBB\xBF[bom]\nk=v\n", "bom", "k", "v"},
      {"[my section]\nk=v", "my section", "k", "v"},
      // An unclosed quote ends at the line end, whichever line end and whatever follows.
      {"[s]\na=\"open\nb=x\"\nc=3\n", "s", "a", "open"},
      {"[s]\na=\"open\nb=x\"\nc=3\n", "s", "b", "x\""},
      {"[s]\na='open  \r\nb=x'\r\n", "s", "a", "open"},
      {"[s]\na='open  \r\nb=x'\r\n", "s", "b", "x'"},
      {"[s]\na=\"open", "s", "a", "open"},
  };
  for (const ReadCase& c : cases) {
    IniFile ini;
    ini.OpenFromString(c.text);
    IniKey* key = ini.FindKey(c.section, c.key);
    if (!c.expected) {
      EXPECT_EQ(key, nullptr) << c.text;
    } else {
      ASSERT_NE(key, nullptr) << c.text;
      EXPECT_STREQ(key->value, c.expected) << c.text;
    }
  }
}

TEST(IniParse, TextWithoutSectionsOrWithAnOpenHeader) {
  IniFile none;
  none.OpenFromString("k=v\nj=w\n");
  EXPECT_EQ(none.Sections(), nullptr);
  IniFile open;
  open.OpenFromString("[a]\nk=v\n[broken\nj=w\n");
  EXPECT_NE(open.FindSection("a"), nullptr);
  EXPECT_EQ(open.FindSection("broken"), nullptr);
  // The stored value "v" is no number and reads as 0; the default 7 comes back only when the key
  // is not there.
  EXPECT_EQ(open.ReadInt("a", "k", 7), 0);
  EXPECT_EQ(open.ReadInt("a", "missing", 7), 7);
}

// Sections, and the keys in them, come out last first: one pass puts b before a and y before x,
// and a second pass restores the first order.
TEST(IniWrite, ReadAndWrittenBackReversesTheOrder) {
  IniFile ini;
  ini.OpenFromString("[a]\r\nx=1\r\ny=2\r\n[b]\r\nz=3\r\n");
  ini.WriteString("b", "z", "3");
  EXPECT_EQ(FlushText(ini), "[b]\r\nz=3\r\n[a]\r\ny=2\r\nx=1\r\n");
  // Five lines of three characters, each with CR and LF, make 25; no terminating null is counted.
  EXPECT_EQ(ini.GetTextSize(), 25);
  IniFile again;
  again.OpenFromString(FlushText(ini).c_str());
  EXPECT_EQ(FlushText(again), "[a]\r\nx=1\r\ny=2\r\n[b]\r\nz=3\r\n");
}

TEST(IniWrite, ValuesThatWouldNotReadBackAreQuoted) {
  const std::pair<const char*, const char*> values[] = {
      {"plain", "plain"}, {"a#b", "a#b"}, {"semi;colon", "semi;colon"}, {"\"starts quoted\"", "\"starts quoted\""},
      {"it's", "it's"}, {"'single'", "'single'"}, {"  leading", "  leading"}, {"", ""}, {"x=y", "x=y"},
      // Only the first line of a value is written: no reader takes more.
      {"two\r\nlines", "two"}, {"line\nfeed", "line"}, {"\n;after", ""}, {"'q\nx'", "'q"},
      {"both \" and ' # x", nullptr}};
  for (const auto& [v, expected] : values) {
    IniFile ini;
    ini.WriteString("s", "k", v);
    // A second key shows that the tested value neither swallows its neighbour nor spoils it.
    ini.WriteString("s", "after", "1");
    std::string text = FlushText(ini);
    IniFile back;
    back.OpenFromString(text.c_str());
    const char* read = back.ReadString("s", "k", "<missing>");
    if (!expected) {
      EXPECT_STRNE(read, "<missing>");  // no quoting holds both quote kinds; the key survives
    } else {
      EXPECT_STREQ(read, expected) << text;
    }
    EXPECT_STREQ(back.ReadString("s", "after", "<missing>"), "1") << text;
    EXPECT_EQ(back.FindKey("s", "lines"), nullptr);
  }
  EXPECT_EQ(Ini_ValueForWriting("plain"), "plain");
  EXPECT_EQ(Ini_ValueForWriting("a;b"), "\"a;b\"");
  // A value that needs quoting and holds double quotes itself is put in single quotes instead.
  EXPECT_EQ(Ini_ValueForWriting("say \"x\" ;"), "'say \"x\" ;'");
}

TEST(IniWrite, EditingKeysAndSections) {
  IniFile ini;
  EXPECT_FALSE(ini.WriteString(nullptr, "k", "v"));
  EXPECT_TRUE(ini.WriteString("s", "k", "1"));
  EXPECT_TRUE(ini.WriteString("s", "k", "2"));
  EXPECT_TRUE(ini.WriteString("S", "k", "3"));
  EXPECT_STREQ(ini.ReadString("s", "k", ""), "2");
  EXPECT_STREQ(ini.ReadString("S", "k", ""), "3");
  EXPECT_TRUE(ini.DeleteKey("s", "k"));
  EXPECT_FALSE(ini.DeleteKey("s", "k"));
  EXPECT_TRUE(ini.DeleteSection("S"));
  EXPECT_FALSE(ini.DeleteSection("S"));
  // Deleting the last key leaves its section in place, and it is still written as a bare header.
  EXPECT_EQ(FlushText(ini), "[s]\r\n");
}

using IniFiles = FileAreas;

TEST_F(IniFiles, ReadFromEitherAreaAndWrittenOnlyIntoTheSaveArea) {
  Write(game + "/opts.ini", "[a]\nx=bundle\n");
  IniFile ini("opts.ini", true);
  EXPECT_STREQ(ini.ReadString("a", "x", ""), "bundle");
  EXPECT_NE(output.text.find("opts.ini file contents: [a]\nx=bundle\n"), std::string::npos);
  // Flush returns the text here too, but with nothing changed it creates no file in the save area.
  MemoryManager::Free(ini.Flush());
  EXPECT_EQ(Read(save + "/opts.ini"), "<missing>");  // unchanged: nothing written
  ini.WriteString("a", "x", "saved");
  MemoryManager::Free(ini.Flush());
  EXPECT_EQ(Read(save + "/opts.ini"), "[a]\r\nx=saved\r\n");
  EXPECT_EQ(Read(game + "/opts.ini"), "[a]\nx=bundle\n");
  // Both areas now hold an opts.ini with different values, and the one in the save area is read.
  IniFile reread("opts.ini", false);
  EXPECT_STREQ(reread.ReadString("a", "x", ""), "saved");
}

TEST_F(IniFiles, FlushCommandWritesAtOnceAndStringInisNeverWrite) {
  IniFile ini("cmd.ini", false);
  ini.WriteString("a", "k", "v");
  EXPECT_EQ(Read(save + "/cmd.ini"), "<missing>");
  // This section and key act as a command: the file is written at once, and the pair itself does
  // not appear in it.
  EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"));
  EXPECT_EQ(Read(save + "/cmd.ini"), "[a]\r\nk=v\r\n");
  // No file name was given here, so the edit is checked through the text that Flush returns.
  IniFile fromText;
  fromText.OpenFromString("[a]\nk=v\n");
  fromText.WriteString("a", "k", "w");
  EXPECT_EQ(FlushText(fromText), "[a]\r\nk=w\r\n");
}

}  // namespace
