#include <gtest/gtest.h>

#include <string>

#include "core/Memory_Manager.h"
#include "library/DS_List.h"
#include "library/DS_Map.h"
#include "library/DS_Values.h"
#include "library/Function_File.h"

namespace {

double Decode(const ScriptValue& argument) {
  ScriptValue result = ScriptValue_Real(0);
  ScriptValue arg = argument;
  json_decode(result, nullptr, nullptr, 1, &arg);
  return result.real;
}

double DecodeText(const char* text) {
  ScriptValue arg = ScriptValue_String(text);
  double id = Decode(arg);
  ScriptValue_Free(&arg);
  return id;
}

std::string Encode(double id) {
  ScriptValue result = ScriptValue_Real(0);
  ScriptValue arg = ScriptValue_Real(id);
  json_encode(result, nullptr, nullptr, 1, &arg);
  std::string text = result.IsString() && result.text ? result.text : "<not text>";
  ScriptValue_Free(&result);
  return text;
}

std::string MapText(double id) {
  CDS_HashMap* map = g_DSMaps.Get(static_cast<int32_t>(id));
  if (!map) return "<no map>";
  char* text = map->WriteToString();
  std::string s = text;
  MemoryManager::Free(text);
  return s;
}

const ScriptValue* Default(double id) {
  ScriptValue key = ScriptValue_String("default");
  DSMapEntry* entry = g_DSMaps.Get(static_cast<int32_t>(id))->Find(&key);
  ScriptValue_Free(&key);
  return entry ? &entry->value : nullptr;
}

class Json : public ::testing::Test {
 protected:
  void TearDown() override {
    for (int32_t id = 0; id < g_DSMaps.length; ++id)
      if (g_DSMaps.Get(id)) DS_MapDestroy(id);
  }
};

TEST_F(Json, DecodedObjectsAndTheirTextForms) {
  double id = DecodeText("{\"a\":1}");
  ASSERT_GE(id, 0);
  EXPECT_EQ(MapText(id), "1:61:3FF0");
  EXPECT_EQ(Encode(id), "{ \"a\": 1.000000 }");
  EXPECT_EQ(Encode(DecodeText("{\"a\":{\"b\":1}}")), "{ \"a\": { \"b\": 1.000000 } }");
  EXPECT_EQ(Encode(DecodeText("{}")), "{ }");
  const struct {
    const char* json;
    const char* encoded;
  } cases[] = {
      {"{\"t\":true}", "{ \"t\": 1.000000 }"},
      {"{\"f\":false}", "{ \"f\": 0.000000 }"},
      {"{\"n\":null}", "{ }"},  // null members are left out
      {"{\"s\":\"x/y\"}", "{ \"s\": \"x\\/y\" }"},
      {"{\"l\":[1,null,\"z\",[]]}", "{ \"l\": [ 1.000000, 0.000000, \"z\", [ ] ] }"},
      {"{\"e\":2.5e-1}", "{ \"e\": 0.250000 }"},
  };
  for (const auto& c : cases) EXPECT_EQ(Encode(DecodeText(c.json)), c.encoded) << c.json;
}

TEST_F(Json, NestedStructuresTakeLowerIdsAndAreOwned) {
  double outer = DecodeText("{\"inner\":{\"k\":2}}");
  ScriptValue key = ScriptValue_String("inner");
  const DSMapEntry* entry = g_DSMaps.Get(static_cast<int32_t>(outer))->Find(&key);
  ScriptValue_Free(&key);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->value.kind, DS_MARK_MAP);
  int32_t inner = static_cast<int32_t>(entry->value.real);
  EXPECT_LT(inner, outer);
  DS_MapDestroy(static_cast<int32_t>(outer));
  EXPECT_EQ(g_DSMaps.Get(inner), nullptr);
}

TEST_F(Json, TextsThatAreNotObjects) {
  double word = DecodeText("  hello ");
  ASSERT_GE(word, 0);
  ASSERT_NE(Default(word), nullptr);
  EXPECT_STREQ(Default(word)->text, "  hello ");

  double array = DecodeText("[1, 2]");
  ASSERT_NE(Default(array), nullptr);
  EXPECT_EQ(Default(array)->kind, DS_MARK_LIST);
  EXPECT_EQ(g_DSLists.Get(static_cast<int32_t>(Default(array)->real))->Size(), 2);

  double number = Decode(ScriptValue_Real(3));
  EXPECT_STREQ(Default(number)->text, "3.00");

  double broken = DecodeText("{a: [1, 2}");  // not JSON: taken as a plain text
  ASSERT_GE(broken, 0);
  EXPECT_STREQ(Default(broken)->text, "{a: [1, 2}");
  EXPECT_EQ(DecodeText("{\"a\":"), -1);  // nor as a text, with its quote
}

TEST_F(Json, WrappedTextsCannotAddStructure) {
  auto liveMaps = [] {
    int n = 0;
    for (int32_t id = 0; id < g_DSMaps.length; ++id) n += g_DSMaps.Get(id) != nullptr;
    return n;
  };
  int before = liveMaps();
  EXPECT_EQ(DecodeText("x\", \"admin\": {\"level\": 9}, \"y\": \""), -1);
  EXPECT_EQ(DecodeText("say \"hi\""), -1);
  EXPECT_EQ(liveMaps(), before);
}

TEST_F(Json, EncodeOfAnIdThatNamesNoMap) {
  EXPECT_EQ(Encode(-1), "");
  EXPECT_EQ(Encode(12345), "");
}

}  // namespace
