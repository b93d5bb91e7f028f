/*
 * Calls json_decode and json_encode directly and checks the ids, texts and stored values they
 * give. The first tests decode text into maps and lists in the global tables, then inspect those
 * or encode the id again. The later ones build shapes by hand, loops and unknown ids included, and
 * compare the encoded text with fixed strings or with a json-c tree built from the same tables.
 * Structures stay in the tables until a fixture's TearDown removes them, so tests can drop ids
 * freely.
 */
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <bit>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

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

// "<not text>" keeps a result that is no string, or has no text, apart from the empty string that
// an unknown id must give.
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

// The pointer leads into the map's own entry, so it holds only while that map is alive and
// unchanged. The id must name a live map, as Get's result is used at once.
const ScriptValue* Default(double id) {
  ScriptValue key = ScriptValue_String("default");
  DSMapEntry* entry = g_DSMaps.Get(static_cast<int32_t>(id))->Find(&key);
  ScriptValue_Free(&key);
  return entry ? &entry->value : nullptr;
}

class Json : public ::testing::Test {
 protected:
  void TearDown() override {
    // A nested map has a lower id than its outer map, so it goes first here and the outer map's
    // mark then names an empty slot.
    for (int32_t id = 0; id < g_DSMaps.length; ++id)
      if (g_DSMaps.Get(id)) DS_MapDestroy(id);
  }
};

TEST_F(Json, DecodedObjectsAndTheirTextForms) {
  double id = DecodeText("{\"a\":1}");
  ASSERT_GE(id, 0);
  // 61 is the character code of a, and 3FF0 starts the bytes of the double 1.0, whose remaining
  // zero bytes are not written.
  EXPECT_EQ(MapText(id), "1:61:3FF0");
  EXPECT_EQ(Encode(id), "{ \"a\": 1.000000 }");
  EXPECT_EQ(Encode(DecodeText("{\"a\":{\"b\":1}}")), "{ \"a\": { \"b\": 1.000000 } }");
  EXPECT_EQ(Encode(DecodeText("{}")), "{ }");
  // Unlike a null member, a null in a list becomes 0, so the items after it keep their positions:
  // "z" stays at index 2.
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
  // The outer map owns the inner one through its mark, so destroying the outer id alone must empty
  // both slots.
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

  // The number is turned into a text with two decimals and kept as a text, although "3.00" would
  // also pass as a JSON number.
  double number = Decode(ScriptValue_Real(3));
  EXPECT_STREQ(Default(number)->text, "3.00");

  double broken = DecodeText("{a: [1, 2}");  // not JSON: taken as a plain text
  ASSERT_GE(broken, 0);
  EXPECT_STREQ(Default(broken)->text, "{a: [1, 2}");
  EXPECT_EQ(DecodeText("{\"a\":"), -1);  // nor as a text, with its quote
}

// Put between quotes unescaped, the first text would read as {"default": "x", "admin": {"level":
// 9}, "y": ""}, three members from one text. The answer -1 keeps a plain text to the single
// "default" entry.
TEST_F(Json, WrappedTextsCannotAddStructure) {
  // Counts filled slots, since length also covers emptied ones. Equal counts before and after show
  // that a refused text leaves no map behind.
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

// ---- json_encode's text for every shape a map can hold ----

namespace jsonshapes {

int32_t NewMap(int32_t buckets = CDS_HashMap::kDefaultBuckets) { return g_DSMaps.Add(new CDS_HashMap(buckets)); }
int32_t NewList() { return g_DSLists.Add(new CDS_List()); }

// Stores copies: the pair in the map, the value at the list's end.
void Put(int32_t map, ScriptValue key, ScriptValue value) {
  // The arguments arrive by value and are freed here, so callers hand over fresh values and must
  // not use or free them again. Freeing a mark leaves the structure it names alone.
  g_DSMaps.Get(map)->Add(&key, &value);
  ScriptValue_Free(&key);
  ScriptValue_Free(&value);
}
void Push(int32_t list, ScriptValue value) {
  g_DSLists.Get(list)->Add(&value);
  ScriptValue_Free(&value);
}
ScriptValue Str(const char* text) { return ScriptValue_String(text); }
ScriptValue Num(double real) { return ScriptValue_Real(real); }
ScriptValue MapMark(int32_t id) { return DS_MarkedValue(id, DS_MARK_MAP); }
ScriptValue ListMark(int32_t id) { return DS_MarkedValue(id, DS_MARK_LIST); }
ScriptValue ArrayOf(double real) {
  ScriptValue array{};
  ScriptValue item = ScriptValue_Real(real);
  ScriptValue_WriteElement(&array, &item, 0);
  return array;
}
// A map of one pair.
int32_t MapOf(ScriptValue key, ScriptValue value) {
  int32_t map = NewMap();
  Put(map, key, value);
  return map;
}

class JsonShapes : public ::testing::Test {
 protected:
  void TearDown() override {
    // Marks are taken off first: some shapes name structures twice or hold themselves.
    for (int32_t id = 0; id < g_DSMaps.length; ++id)
      if (CDS_HashMap* map = g_DSMaps.Get(id)) map->ForEach([](DSMapEntry& e) { e.value.kind &= ~DS_MARK_BITS; });
    for (int32_t id = 0; id < g_DSLists.length; ++id)
      if (CDS_List* list = g_DSLists.Get(id))
        for (int32_t i = 0; i < list->Size(); ++i) const_cast<ScriptValue*>(list->GetValue(i))->kind &= ~DS_MARK_BITS;
    // With no marks left, Destroy frees each structure by itself, so one named twice is not freed
    // twice and a loop is not followed. Empty slots are passed as well, so Destroy has to accept
    // them.
    for (int32_t id = 0; id < g_DSMaps.length; ++id) g_DSMaps.Destroy(id);
    for (int32_t id = 0; id < g_DSLists.length; ++id) g_DSLists.Destroy(id);
  }
};

TEST_F(JsonShapes, NumbersStringsKeysAndEmptyOrUndefinedValues) {
  // 1e300 has 301 digits before the point, so a cut at 127 characters leaves digits only. The
  // minus sign takes one of the 127 places, so the negative text ends one digit earlier.
  const std::string big =
      "1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080447864043704443832883878176942523";
  const std::string minusBig =
      "-100000000000000005250476025520442024870446858110815915491585411551180245798890819578637137508044786404370444383288387817694252";
  const struct {
    const char* name;
    std::function<int32_t()> make;
    std::string text;
  } cases[] = {
      {"empty map", [] { return NewMap(); }, "{ }"},
      {"whole and fractional numbers", [] { return MapOf(Str("n"), Num(1)); }, "{ \"n\": 1.000000 }"},
      {"negative zero", [] { return MapOf(Str("n"), Num(-0.0)); }, "{ \"n\": -0.000000 }"},
      {"a fraction", [] { return MapOf(Str("n"), Num(0.1)); }, "{ \"n\": 0.100000 }"},
      {"below six decimals", [] { return MapOf(Str("n"), Num(1e-7)); }, "{ \"n\": 0.000000 }"},
      {"the smallest subnormal", [] { return MapOf(Str("n"), Num(5e-324)); }, "{ \"n\": 0.000000 }"},
      {"2 to the 53", [] { return MapOf(Str("n"), Num(9007199254740992.0)); }, "{ \"n\": 9007199254740992.000000 }"},
      {"1e20", [] { return MapOf(Str("n"), Num(1e20)); }, "{ \"n\": 100000000000000000000.000000 }"},
      {"a number longer than 127 characters is cut there", [] { return MapOf(Str("n"), Num(1e300)); },
       "{ \"n\": " + big + " }"},
      {"and its negative", [] { return MapOf(Str("n"), Num(-1e300)); }, "{ \"n\": " + minusBig + " }"},
      {"not a number", [] { return MapOf(Str("n"), Num(std::nan(""))); }, "{ \"n\": NaN }"},
      {"infinity", [] { return MapOf(Str("n"), Num(HUGE_VAL)); }, "{ \"n\": Infinity }"},
      {"minus infinity", [] { return MapOf(Str("n"), Num(-HUGE_VAL)); }, "{ \"n\": -Infinity }"},
      {"escapes", [] { return MapOf(Str("s"), Str("q\"b\\s/\b\f\n\r\t")); },
       "{ \"s\": \"q\\\"b\\\\s\\/\\b\\f\\n\\r\\t\" }"},
      {"control bytes as \\u00xx, DEL and UTF-8 as they are", [] { return MapOf(Str("s"), Str("\x01\x1f\x7f\xc3\xa9\xff")); },
       "{ \"s\": \"\\u0001\\u001f\x7f\xc3\xa9\xff\" }"},
      {"the empty text", [] { return MapOf(Str("s"), Str("")); }, "{ \"s\": \"\" }"},
      {"a string without text", [] { return MapOf(Str("s"), ScriptValue{VALUE_STRING, {nullptr}, 0}); },
       "{ \"s\": \"\" }"},
      {"escaped keys and the empty key", [] {
         int32_t map = MapOf(Str("k\"\n/"), Num(1));
         Put(map, Str(""), Num(2));
         return map;
       },
       "{ \"k\\\"\\n\\/\": 1.000000, \"\": 2.000000 }"},
      {"real keys cut to whole numbers", [] {
         // Cutting goes towards zero: 2.9 gives 2 and -1.5 gives -1. 1e20 does not fit 64 bits and
         // comes out as the lowest 64-bit integer. Members follow the map's walk order, not the
         // order of adding.
         int32_t map = MapOf(Num(2.9), Num(1));
         Put(map, Num(-1.5), Num(2));
         Put(map, Num(1e20), Num(3));
         return map;
       },
       "{ \"-1\": 2.000000, \"2\": 1.000000, \"-9223372036854775808\": 3.000000 }"},
      {"an array value and an array key", [] {
         // An array value becomes null, but a pair whose key is an array is left out whole, as it
         // has no name to stand under.
         int32_t map = MapOf(Str("arr"), ArrayOf(1));
         Put(map, ArrayOf(2), Num(1));
         return map;
       },
       "{ \"arr\": null }"},
      {"marks that name nothing", [] {
         int32_t map = MapOf(Str("m"), MapMark(9999));
         Put(map, Str("l"), ListMark(-1));
         return map;
       },
       "{ \"l\": null, \"m\": null }"},
      {"empty nested structures", [] {
         int32_t map = MapOf(Str("m"), MapMark(NewMap()));
         Put(map, Str("l"), ListMark(NewList()));
         return map;
       },
       "{ \"l\": [ ], \"m\": { } }"},
      {"a list of every kind", [] {
         int32_t list = NewList();
         Push(list, Num(1.5));
         Push(list, Str("x"));
         Push(list, ArrayOf(1));
         Push(list, MapMark(MapOf(Str("k"), Num(2))));
         Push(list, ListMark(NewList()));
         Push(list, MapMark(-3));
         return MapOf(Str("l"), ListMark(list));
       },
       "{ \"l\": [ 1.500000, \"x\", null, { \"k\": 2.000000 }, [ ], null ] }"},
      {"both marks: the map's is taken", [] {
         return MapOf(Str("b"), DS_MarkedValue(MapOf(Str("k"), Num(1)), DS_MARK_MAP | DS_MARK_LIST));
       },
       "{ \"b\": { \"k\": 1.000000 } }"},
      {"a structure named twice is written twice", [] {
         // The inner map is closed again once it is written, so its second mention is not taken
         // for a loop.
         int32_t inner = MapOf(Str("k"), Num(1));
         int32_t map = MapOf(Str("a"), MapMark(inner));
         Put(map, Str("b"), MapMark(inner));
         return map;
       },
       "{ \"b\": { \"k\": 1.000000 }, \"a\": { \"k\": 1.000000 } }"},
      {"a structure inside itself ends as null", [] {
         // Both structures are still open when they come up again: the map under its own "self"
         // and at index 0 of the list, the list at its own index 1.
         int32_t map = NewMap();
         int32_t list = NewList();
         Push(list, MapMark(map));
         Push(list, ListMark(list));
         Put(map, Str("l"), ListMark(list));
         Put(map, Str("self"), MapMark(map));
         return map;
       },
       "{ \"self\": null, \"l\": [ null, null ] }"},
  };
  for (const auto& c : cases) EXPECT_EQ(Encode(c.make()), c.text) << c.name;
}

// Names that come out alike: the member stands where the name first comes in the map's order and
// holds the value of its last.
TEST_F(JsonShapes, ANameWrittenTwiceStandsFirstWithItsLastValue) {
  // The text "7" and the numbers 7 and 7.5 all give the name 7. The walk meets "7", "z", 7, 7.5,
  // so the member's value goes from 1 to 2 to the nested map while "z" stays second.
  int32_t map = NewMap();
  Put(map, Str("7"), Num(1));
  Put(map, Num(7), Num(2));
  Put(map, Num(7.5), MapMark(MapOf(Str("k"), Num(3))));
  Put(map, Str("z"), Num(4));
  std::string order;
  for (const ScriptValue* key = g_DSMaps.Get(map)->FindFirst(); key; key = g_DSMaps.Get(map)->FindNext(key))
    order += key->IsString() ? std::string(key->text) : std::to_string(key->real);
  EXPECT_EQ(order, "7z7.0000007.500000");  // the walk order the text follows
  EXPECT_EQ(Encode(map), "{ \"7\": { \"k\": 3.000000 }, \"z\": 4.000000 }");

  // A map text that names a key twice holds two pairs.
  int32_t read = NewMap();
  g_DSMaps.Get(read)->ReadFromString("1:61:3FF0,1:62:40,1:61:4008");
  EXPECT_EQ(Encode(read), "{ \"b\": 2.000000, \"a\": 3.000000 }");
}

// The text as json-c renders the same shape, built the way json_encode built it before it wrote
// the text itself: member names replace earlier ones in place, a structure already open on the way
// down is null.
namespace reference {

json_object* Map(int32_t id, std::vector<const void*>& open);
json_object* List(int32_t id, std::vector<const void*>& open);

// Marks are tested before the plain kinds because a marked value holds an id in real, which must
// not be written as a number. Arrays fall through to a null pointer, which json-c writes as null.
json_object* Value(const ScriptValue* value, std::vector<const void*>& open) {
  if (value->kind & DS_MARK_MAP) return Map(Convert::TruncToInt32(value->real), open);
  if (value->kind & DS_MARK_LIST) return List(Convert::TruncToInt32(value->real), open);
  if (value->IsReal()) {
    json_object* number = json_object_new_double(value->real);
    // The serializer takes its format from the user data, here six decimals. The format is a
    // literal, so no delete function is given.
    json_object_set_serializer(number, json_object_double_to_json_string, const_cast<char*>("%lf"), nullptr);
    return number;
  }
  if (value->IsString()) return json_object_new_string(value->text ? value->text : "");
  return nullptr;
}

// Addresses are compared, not ids, because maps and lists share this one stack and a map and a
// list may have the same id.
bool IsOpen(const std::vector<const void*>& open, const void* item) {
  for (const void* o : open)
    if (o == item) return true;
  return false;
}

json_object* Map(int32_t id, std::vector<const void*>& open) {
  CDS_HashMap* map = g_DSMaps.Get(id);
  if (!map || IsOpen(open, map)) return nullptr;
  // Pushed before the members are read and popped after them, so the stack holds just the path
  // from the top to here. An entry left behind would turn a later mention into null.
  open.push_back(map);
  json_object* object = json_object_new_object();
  map->ForEach([&](const DSMapEntry& entry) {
    std::string name;
    if (entry.key.IsString()) name = entry.key.text ? entry.key.text : "";
    else if (entry.key.IsReal()) name = std::to_string(Convert::TruncToInt64(entry.key.real));
    else return;
    // The object takes ownership of the value. Adding a name it already has replaces the value but
    // keeps the member's place, the rule json_encode has to match.
    json_object_object_add(object, name.c_str(), Value(&entry.value, open));
  });
  open.pop_back();
  return object;
}

json_object* List(int32_t id, std::vector<const void*>& open) {
  CDS_List* list = g_DSLists.Get(id);
  if (!list || IsOpen(open, list)) return nullptr;
  open.push_back(list);
  json_object* array = json_object_new_array();
  for (int32_t i = 0; i < list->Size(); ++i) json_object_array_add(array, Value(list->GetValue(i), open));
  open.pop_back();
  return array;
}

std::string Text(int32_t map) {
  std::vector<const void*> open;
  json_object* object = Map(map, open);
  // The rendered string belongs to the object, so it is copied before json_object_put frees the
  // whole tree.
  std::string text = json_object_to_json_string_ext(object, JSON_C_TO_STRING_SPACED);
  json_object_put(object);
  return text;
}

}  // namespace reference

// Random shapes a few levels deep: keys, numbers and texts from pools of awkward ones, arrays,
// nested maps and lists, marks that name nothing, a structure above (a loop) or one made before.
class RandomShapes {
 public:
  explicit RandomShapes(uint32_t seed) : m_random(seed) {}

  int32_t Map(int depth) {
    static const int32_t kBuckets[] = {1, 2, 16, 4096};
    int32_t map = NewMap(kBuckets[Pick(4)]);
    // Listed as open before its values are drawn, so Value has a structure above to choose from
    // even at depth 0. After the loop the map moves to m_made, where later values can name it
    // again.
    m_above.push_back({'m', map});
    for (int n = Pick(depth == 0 ? 9 : 5); n > 0; --n) Put(map, Key(), Value(depth));
    m_above.pop_back();
    m_made.push_back({'m', map});
    return map;
  }

 private:
  // Gives 0 to n - 1. n must be above zero, which is why Value checks m_made.empty() before
  // drawing from it.
  int Pick(int n) { return static_cast<int>(m_random() % static_cast<uint32_t>(n)); }

  ScriptValue Key() {
    // As names, 7 and 7.5 meet the text "7" and -1.5 meets "-1", so random maps also hold names
    // written twice. The Pick bounds below repeat the pool sizes by hand and must follow when an
    // entry is added.
    static const char* const kTexts[] = {"", "a", "key", "7", "-1", "q\"", "\\/", "\n\t\x01", "\xc3\xa9\x7f"};
    static const double kReals[] = {0, -0.0, 1, 7, 7.5, -1.5, 0.5, 1e20, std::nan("")};
    switch (Pick(10)) {
      case 0: return ArrayOf(1);
      case 1: case 2: case 3: case 4: return Num(kReals[Pick(9)]);
      default: return Str(kTexts[Pick(9)]);
    }
  }

  ScriptValue Value(int depth) {
    static const char* const kTexts[] = {"", "x", "q\"b", "\\", "a/b", "\b\f\n\r\t", "\x01\x1f", "\x7f\xff", "7"};
    static const double kReals[] = {0,    -0.0,  1,         -1,     0.5,       1e-7,     123456.789,
                                    1e20, 1e300, -1e300,    HUGE_VAL, -HUGE_VAL, 5e-324, std::nan("")};
    // From depth 3 on only cases 0 to 7 can be drawn, and none of them builds a new map or list,
    // so the recursion ends.
    switch (Pick(depth < 3 ? 12 : 8)) {
      case 0: return Num(kReals[Pick(14)]);
      case 1: return Num(std::bit_cast<double>((uint64_t{m_random()} << 32) | m_random()));  // any bits
      // For example, 123456789 divided by 10 to the 9 is 0.123456789, which six decimals round to
      // 0.123457.
      case 2: return Num(static_cast<int32_t>(m_random()) / std::pow(10.0, Pick(12)));  // decimals to round
      case 3: case 4: return Str(kTexts[Pick(9)]);
      case 5: return ArrayOf(2);
      case 6: return Pick(2) ? MapMark(9999) : ListMark(-2);
      case 7: {
        // A structure above, which is written as null, or one made before, written again.
        bool above = Pick(2) == 0 || m_made.empty();
        const auto& [kind, id] = above ? m_above[static_cast<size_t>(Pick(static_cast<int>(m_above.size())))]
                                       : m_made[static_cast<size_t>(Pick(static_cast<int>(m_made.size())))];
        return kind == 'm' ? MapMark(id) : ListMark(id);
      }
      case 8: case 9: return MapMark(Map(depth + 1));
      default: return ListMark(List(depth + 1));
    }
  }

  int32_t List(int depth) {
    int32_t list = NewList();
    m_above.push_back({'l', list});
    for (int n = Pick(5); n > 0; --n) Push(list, Value(depth));
    m_above.pop_back();
    m_made.push_back({'l', list});
    return list;
  }

  std::mt19937 m_random;
  std::vector<std::pair<char, int32_t>> m_above;
  std::vector<std::pair<char, int32_t>> m_made;
};

TEST_F(JsonShapes, RandomShapesAreWrittenAsJsonCWritesThem) {
  for (uint32_t seed = 1; seed <= 1000; ++seed) {
    RandomShapes shapes(seed);
    int32_t map = shapes.Map(0);
    ASSERT_EQ(Encode(map), reference::Text(map)) << "seed " << seed;
    // Run by hand after each seed so that the shapes do not pile up in the tables. The fixture
    // calls it once more at the end and then finds empty slots.
    TearDown();
  }
}

}  // namespace jsonshapes
