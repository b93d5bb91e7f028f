/*
 * Pins down what counts as the same key in CDS_HashMap, the order in which a walk visits keys, and
 * who owns nested structures. Expected orders are rebuilt from DS_MapKeyHash and a bucket mask and
 * then compared with the keys that Walk or ForEach reports. The larger tests set the map against a
 * plain model or a second map built another way, so that its inner storage can switch form without
 * a visible change. Lists and maps registered in g_DSLists and g_DSMaps outlast a test unless a
 * clear or an explicit destroy releases them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "DS_Call_test.h"
#include "library/DS_List.h"
#include "library/DS_Map.h"
#include "library/DS_Values.h"

using dstest::Val;

namespace {

// Real keys print with six significant digits, so different keys can share a text: 131072 and
// 131072.25 both give 131072. Minus zero prints as -0 and stays distinct from 0. The kind is lost,
// so the real 7 and the string 7 look the same.
std::string KeyText(const ScriptValue* k) {
  if (k->kind == VALUE_STRING) return k->text ? k->text : "";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", k->real);
  return buf;
}

// FindNext takes a key, not a position: it finds that key again and returns the one after it. A
// key the map does not hold gives null, which would end the walk early.
std::vector<std::string> Walk(const CDS_HashMap& map) {
  std::vector<std::string> keys;
  for (const ScriptValue* k = map.FindFirst(); k; k = map.FindNext(k)) keys.push_back(KeyText(k));
  return keys;
}

// Drops the result of the map's Add. A key already present keeps its old value, so callers that
// care about duplicates call map.Add directly.
void Add(CDS_HashMap& map, const Val& key, const Val& value) { map.Add(&key.v, &value.v); }

TEST(DSMap, KeyHashIsTheComplementOfCrc32) {
  Val abc("abc"), empty("");
  // The CRC-32 of "abc" is 0x352441C2, and flipping all its bits gives 0xCADBBE3D. The orders
  // expected in the other tests rest on this hash, so changing it would change the walk.
  EXPECT_EQ(DS_MapKeyHash(&abc.v), 0xCADBBE3Du);
  EXPECT_EQ(DS_MapKeyHash(&empty.v), 0xFFFFFFFFu);
}

TEST(DSMap, IterationFollowsBucketsThenInsertionOrder) {
  using Keys = std::vector<std::string>;
  {
    CDS_HashMap map;
    for (const char* k : {"abc", "a", "", "b"}) Add(map, k, 1.0);
    // A map made without a count has 4096 buckets, so the bucket is the low 12 bits of the hash. b
    // falls in 6, a in 444 and abc in 0xE3D = 3645, which puts b first although it was added last.
    EXPECT_EQ(Walk(map), (Keys{"b", "a", "abc", ""}));
    EXPECT_EQ(KeyText(map.FindLast()), "");
  }
  {
    CDS_HashMap map;
    for (double k : {2.0, 1.0, 0.0}) Add(map, k, 1.0);
    EXPECT_EQ(Walk(map), (Keys{"0", "2", "1"}));
  }
  {
    DSMapPair pairs[] = {{"id", 1, nullptr}, {"status", 0, nullptr}, {"http_status", 200, nullptr},
                         {"result", 0, "body"}, {"url", 0, "http://x"}, {"id", 9, nullptr}};
    // The six pairs hold five different keys, as "id" comes twice. The map is registered under the
    // returned id and has to be destroyed through it.
    int32_t id = DS_MapCreateFromPairs(6, pairs);
    CDS_HashMap* map = g_DSMaps.Get(id);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(Walk(*map), (Keys{"http_status", "id", "url", "status", "result"}));
    Val key("id");
    EXPECT_EQ(map->Find(&key.v)->value.real, 1.0) << "a key given twice keeps its first value";
    // The add functions that take an id report whether the key was new. The second call is refused
    // although its value has another type, because the key alone decides.
    EXPECT_TRUE(DS_MapAddString(id, "extra", "t"));
    EXPECT_FALSE(DS_MapAddReal(id, "extra", 2));
    DS_MapDestroy(id);
    EXPECT_EQ(g_DSMaps.Get(id), nullptr);
  }
}

TEST(DSMap, CopyIntoSixteenBucketsWalksByHashAndFifteen) {
  CDS_HashMap source, small(16);
  std::vector<std::string> keys = {"alpha", "beta", "gamma", "delta", "eps"};
  for (const std::string& k : keys) Add(source, k.c_str(), 1.0);
  // The copy keeps its own 16 buckets instead of taking over the source's count, so the keys are
  // spread anew and the two walks may differ.
  small.Assign(&source);
  std::vector<std::pair<uint32_t, std::string>> expected;
  for (const std::string& k : keys) {
    Val v(k.c_str());
    expected.push_back({DS_MapKeyHash(&v.v) & 15u, k});
  }
  std::stable_sort(expected.begin(), expected.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // Within one bucket the copy keeps the source's walking order.
  std::vector<std::string> sourceOrder = Walk(source), want;
  // Buckets are taken upward, and inside each the source's walk is filtered by the low four bits
  // of the hash. Order of adding plays no direct part here, since the copy meets the keys as the
  // source walks them.
  for (uint32_t b = 0; b < 16; ++b)
    for (const std::string& k : sourceOrder) {
      Val v(k.c_str());
      if ((DS_MapKeyHash(&v.v) & 15u) == b) want.push_back(k);
    }
  EXPECT_EQ(Walk(small), want);
}

TEST(DSMap, AddReplaceDeleteAndWalkEnds) {
  CDS_HashMap map;
  Val k("k"), v1(1.0), v2("two"), absent("none");
  EXPECT_TRUE(map.Add(&k.v, &v1.v));
  EXPECT_FALSE(map.Add(&k.v, &v2.v));
  EXPECT_EQ(map.Find(&k.v)->value.real, 1.0);
  EXPECT_TRUE(map.Replace(&k.v, &v2.v));
  EXPECT_STREQ(map.Find(&k.v)->value.text, "two");
  // Replace returns false for an absent key but still adds it, which is why the size becomes 2.
  EXPECT_FALSE(map.Replace(&absent.v, &v1.v));
  EXPECT_EQ(map.Size(), 2);
  EXPECT_EQ(map.FindNext(map.FindLast()), nullptr);
  EXPECT_EQ(map.FindPrevious(map.FindFirst()), nullptr);
  Val missing("missing");
  // An absent key has no neighbour, so the answer is null, the same as at the end of a walk.
  EXPECT_EQ(map.FindNext(&missing.v), nullptr);
  // Compares the text pointers, not the characters. With two keys, the one before the last is the
  // first, and both calls must return the same stored key.
  EXPECT_EQ(map.FindPrevious(map.FindLast())->text, map.FindFirst()->text);
  EXPECT_TRUE(map.Delete(&k.v));
  EXPECT_FALSE(map.Delete(&k.v));
  EXPECT_EQ(map.Size(), 1);
}

TEST(DSMap, KeysWithEqualHashesAreStillDifferentKeys) {
  // A string and a real over the same eight bytes hash alike.
  const char bytes[] = "ABCDEFGH";
  Val text(bytes), real(0.0);
  // Puts the eight letters, without the terminating zero, into the bytes of the double. The hash
  // runs over the raw bytes of a key, so both keys give the same value.
  std::memcpy(&real.v.real, bytes, 8);
  ASSERT_EQ(DS_MapKeyHash(&text.v), DS_MapKeyHash(&real.v));
  CDS_HashMap map;
  EXPECT_TRUE(map.Add(&text.v, &text.v));
  EXPECT_TRUE(map.Add(&real.v, &real.v));
  EXPECT_EQ(map.Size(), 2);
  // Both keys share hash and bucket, so the look-up has to compare the kind as well. The delete
  // below must likewise take out the real and leave the string.
  EXPECT_EQ(map.Find(&real.v)->value.kind, static_cast<uint32_t>(VALUE_REAL));
  EXPECT_TRUE(map.Delete(&real.v));
  EXPECT_TRUE(map.Exists(&text.v));
}

TEST(DSMap, RealKeysAreExactWhateverThePrecision) {
  CDS_HashMap map;
  Add(map, 1.0, "one");
  Add(map, 1.000000001, "other");
  EXPECT_EQ(map.Size(), 2);
  Val near(1.0000000001);
  EXPECT_FALSE(map.Exists(&near.v));

  CDS_HashMap walk;
  for (double k : {1.000000001, 0.0, 2.0, 3.0}) Add(walk, k, 0.0);
  // FindNext also returns null for the last key. If 1.000000001 walked last, the check below would
  // pass even with a look-up that wrongly matched it to 1.
  ASSERT_NE(walk.FindLast()->real, 1.000000001) << "fixture: the key must not walk last";
  Val one(1.0);
  EXPECT_EQ(walk.FindNext(&one.v), nullptr) << "1 does not match a stored 1.000000001";
}

TEST(DSMap, ClearReleasesNestedStructuresButCopiesDoNotOwnThem) {
  int32_t listId = g_DSLists.Add(new CDS_List());
  CDS_HashMap map;
  Val key("list");
  ScriptValue mark = DS_MarkedValue(listId, DS_MARK_LIST);
  map.Add(&key.v, &mark);

  CDS_HashMap copy;
  // A map copy differs from a list copy here: the key comes over, but the marked value arrives
  // with kind 0. Clearing the copy first shows that it cannot release the list, which is left to
  // the map that was given the mark.
  copy.Assign(&map);
  EXPECT_EQ(copy.Find(&key.v)->value.kind, 0u) << "marks are not copied";
  copy.Clear();
  EXPECT_NE(g_DSLists.Get(listId), nullptr);

  map.Clear();
  EXPECT_EQ(g_DSLists.Get(listId), nullptr);
}

// Thousands of keys in few buckets: finds go through the look-up index, which grows and loses
// deleted keys, while the walk keeps the chains' order.
TEST(DSMap, ManyKeysAreFoundAndWalkInChainOrder) {
  CDS_HashMap map(16);
  std::vector<double> keys;
  for (int i = 0; i < 3000; ++i) keys.push_back(i * 0.5);
  for (double k : keys) Add(map, k, k * 2);
  // Takes out indices 0, 3, 6 and so on, 1000 of the 3000 keys. The 2000 left and the string key
  // make 2001, or about 125 keys in each of the 16 buckets.
  for (size_t i = 0; i < keys.size(); i += 3) {
    Val k(keys[i]);
    EXPECT_TRUE(map.Delete(&k.v));
  }
  Add(map, "text", 1.0);
  EXPECT_EQ(map.Size(), 2001);
  for (size_t i = 0; i < keys.size(); ++i) {
    Val k(keys[i]);
    const DSMapEntry* e = map.Find(&k.v);
    ASSERT_EQ(e != nullptr, i % 3 != 0) << keys[i];
    if (e != nullptr) {
      EXPECT_EQ(e->value.real, keys[i] * 2);
    }
  }
  // Buckets upward, each in insertion order; "text" came last.
  std::vector<std::string> want;
  Val text("text");
  for (uint32_t b = 0; b < 16; ++b) {
    // Starts at 1 because key 0 was deleted. The keys were added in rising order, so going through
    // them by index gives the insertion order inside a bucket.
    for (size_t i = 1; i < keys.size(); ++i) {
      Val k(keys[i]);
      if (i % 3 != 0 && (DS_MapKeyHash(&k.v) & 15u) == b) want.push_back(KeyText(&k.v));
    }
    if ((DS_MapKeyHash(&text.v) & 15u) == b) want.push_back("text");
  }
  EXPECT_EQ(Walk(map), want);
  map.Clear();
  Val k(1.0);
  EXPECT_FALSE(map.Exists(&k.v));
  // A cleared map must take new keys, and a look-up must give the new value 5, not the 2 stored
  // for key 1 before.
  Add(map, 1.0, 5.0);
  EXPECT_EQ(map.Find(&k.v)->value.real, 5.0);
}

// Deleting most keys closes up the storage and re-adding puts a key last in its bucket: after
// any mix of adds, deletes and replaces, finds answer every live key and the walk is the
// buckets upward, each in the order its keys were (last) added.
TEST(DSMap, WalkAndFindsFollowAModelThroughAddsAndDeletes) {
  // The model knows a key by its index here, so the groups must not share a key. The counting keys
  // stop at 1999 and the powers of two start at 2048; the odd multiples start at 3, as 2^30 itself
  // is among the powers.
  std::vector<Val> keys;
  for (int i = -40; i < 2000; ++i) keys.emplace_back(static_cast<double>(i));
  for (int i = 11; i < 64; ++i) keys.emplace_back(static_cast<double>(1ull << i));
  // Odd multiples of 2^30: whole numbers that pile up in the index unless it scatters them.
  for (int i = 1; i < 400; ++i) keys.emplace_back((2 * i + 1) * 1073741824.0);
  for (int i = 0; i < 200; ++i) keys.emplace_back(i * 65536.0 + 0.25);
  for (int i = 0; i < 300; ++i) keys.emplace_back(("k" + std::to_string(i)).c_str());
  for (int32_t buckets : {4096, 16}) {
    CDS_HashMap map(buckets);
    std::vector<size_t> model;  // indices into keys, in order of (last) adding
    // Compares the map's answer with the model and appends to the model when the map reports a new
    // key. A refused add leaves the order as it was.
    auto add = [&](size_t k) {
      Val value(static_cast<double>(k));
      bool added = map.Add(&keys[k].v, &value.v);
      bool present = std::find(model.begin(), model.end(), k) != model.end();
      EXPECT_EQ(added, !present);
      if (added) model.push_back(k);
    };
    auto remove = [&](size_t k) {
      auto at = std::find(model.begin(), model.end(), k);
      EXPECT_EQ(map.Delete(&keys[k].v), at != model.end());
      if (at != model.end()) model.erase(at);
    };
    for (size_t k = 0; k < keys.size(); ++k) add(k);
    // Of the 2992 keys, those at multiples of 4 stay, which is 748, while the other 2244 are
    // deleted.
    for (size_t k = 0; k < keys.size(); ++k)
      if (k % 4 != 0) remove(k);
    // Goes downward, so keys added again stand in falling index order at the end of their buckets.
    // Indices of the form 8n + 1 come back, 374 in all; multiples of 4 are still present and must
    // be refused without moving. That leaves 748 + 374 = 1122 keys.
    for (size_t k = keys.size(); k-- > 0;)
      if (k % 8 == 1 || k % 4 == 0) add(k);
    Val replaced(-1.0);
    // Index 0 is the key -40, which was not deleted. Replacing changes its value to -1 but must
    // not change its place in the walk.
    EXPECT_TRUE(map.Replace(&keys[0].v, &replaced.v));

    ASSERT_EQ(map.Size(), static_cast<int32_t>(model.size()));
    for (size_t k = 0; k < keys.size(); ++k) {
      const DSMapEntry* e = map.Find(&keys[k].v);
      bool present = std::find(model.begin(), model.end(), k) != model.end();
      ASSERT_EQ(e != nullptr, present) << KeyText(&keys[k].v);
      if (e) {
        EXPECT_EQ(e->value.real, k == 0 ? -1.0 : static_cast<double>(k));
      }
    }
    std::vector<std::string> want;
    // The mask buckets - 1 works because both counts, 4096 and 16, are powers of two.
    for (uint32_t b = 0; b < static_cast<uint32_t>(buckets); ++b)
      for (size_t k : model)
        if ((DS_MapKeyHash(&keys[k].v) & static_cast<uint32_t>(buckets - 1)) == b) want.push_back(KeyText(&keys[k].v));
    EXPECT_EQ(Walk(map), want) << buckets << " buckets";
  }
}

// 0 and -0 are two keys: a walk by find-next visits each once and ends, in either order of adding.
TEST(DSMap, AWalkOverZeroAndMinusZeroEnds) {
  for (bool zeroFirst : {true, false}) {
    CDS_HashMap map;
    Val zero(0.0), minusZero(-0.0), one(1.0), text("a");
    Add(map, zeroFirst ? zero : minusZero, one);
    Add(map, one, one);
    Add(map, zeroFirst ? minusZero : zero, one);
    Add(map, text, one);
    ASSERT_EQ(map.Size(), 4);
    std::vector<std::string> walked;
    // Four keys need four steps; the limit of 10 makes a walk that goes round in a circle fail the
    // size check instead of running for ever.
    for (const ScriptValue* k = map.FindFirst(); k && walked.size() < 10; k = map.FindNext(k)) walked.push_back(KeyText(k));
    ASSERT_EQ(walked.size(), 4u);
    std::vector<std::string> backwards;
    for (const ScriptValue* k = map.FindLast(); k && backwards.size() < 10; k = map.FindPrevious(k))
      backwards.insert(backwards.begin(), KeyText(k));
    EXPECT_EQ(backwards, walked);
  }
}

// Keys 0, 1, 2... added in order are found without an index; every other add or a delete must
// keep all earlier pairs findable and the walk unchanged.
TEST(DSMap, CountingKeysStayFoundWhateverComesNext) {
  constexpr int kCount = 300;
  struct Step {
    const char* name;
    bool isDelete;
    Val key;
  };
  const Step steps[] = {
      {"negative zero beside zero", false, Val(-0.0)},  {"a gap", false, Val(kCount + 5.0)},
      {"a fraction", false, Val(2.5)},                   {"a negative", false, Val(-1.0)},
      {"a string", false, Val("7")},                     {"a delete", true, Val(123.0)},
      {"the next number", false, Val(static_cast<double>(kCount))},
  };
  for (const Step& step : steps) {
    CDS_HashMap map;
    std::vector<Val> model;  // keys in order of adding, with the ones deleted still listed
    std::vector<bool> live;
    model.reserve(kCount + 1);
    for (int i = 0; i < kCount; ++i) {
      model.emplace_back(static_cast<double>(i));
      live.push_back(true);
      Add(map, model.back(), static_cast<double>(i) * 2);
    }
    Val zero(0.0), negZero(-0.0), value(9.0), past(static_cast<double>(kCount)), half(0.5), text("0");
    EXPECT_FALSE(map.Add(&zero.v, &value.v)) << step.name;
    EXPECT_TRUE(map.Replace(&zero.v, &value.v));
    // Each of these could be mistaken for a stored number: -0 equals 0 in a plain comparison, 0.5
    // cuts down to 0, 300 is one past the last key, and "0" is a string. None may be found.
    for (const Val* absent : {&negZero, &past, &half, &text}) EXPECT_EQ(map.Find(&absent->v), nullptr) << step.name;
    EXPECT_FALSE(map.Delete(&past.v));

    if (step.isDelete) {
      EXPECT_TRUE(map.Delete(&step.key.v));
      // Key i was added at index i, so the deleted key 123 is also its place in live. The model
      // entry stays, which keeps the indices of later keys unchanged.
      live[static_cast<size_t>(step.key.v.real)] = false;
      EXPECT_FALSE(map.Delete(&step.key.v));
    } else {
      EXPECT_TRUE(map.Add(&step.key.v, &value.v)) << step.name;
      model.emplace_back(step.key);
      live.push_back(true);
    }
    ASSERT_EQ(map.Size(), static_cast<int32_t>(std::count(live.begin(), live.end(), true))) << step.name;
    std::vector<std::string> want;
    for (uint32_t b = 0; b < 4096; ++b)
      for (size_t k = 0; k < model.size(); ++k)
        if (live[k] && (DS_MapKeyHash(&model[k].v) & 4095u) == b) want.push_back(KeyText(&model[k].v));
    for (size_t k = 0; k < model.size(); ++k) {
      const DSMapEntry* e = map.Find(&model[k].v);
      ASSERT_EQ(e != nullptr, live[k]) << step.name << ": " << KeyText(&model[k].v);
      if (e) {
        // Compares the bits of the key, since == would accept -0 where 0 was stored.
        EXPECT_EQ(std::memcmp(&e->key.real, &model[k].v.real, 8), 0) << step.name;
      }
    }
    // Read with ForEach: walking by next key would go round between 0 and -0, which are equal.
    auto order = [](const CDS_HashMap& m) {
      std::vector<std::string> keys;
      m.ForEach([&](const DSMapEntry& e) { keys.push_back(KeyText(&e.key)); });
      return keys;
    };
    EXPECT_EQ(order(map), want) << step.name;
    CDS_HashMap copy;
    copy.Assign(&map);
    EXPECT_EQ(order(copy), want) << step.name;
  }
}

// Counting adds of values other than plain reals, and -0 as the first key, which takes the
// place of 0 but stays a key of its own.
TEST(DSMap, CountingMapTakesMinusZeroFirstAndValuesThatOwnText) {
  CDS_HashMap map;
  Val negZero(-0.0), zero(0.0), one(1.0), two(2.0), text("t"), five(5.0), six(6.0);
  EXPECT_TRUE(map.Add(&negZero.v, &five.v));
  // A look-up of 0 must miss while -0 stands where 0 would be. Adding 0 later then counts as a new
  // key, which gives four in all with 1 and 2.
  EXPECT_EQ(map.Find(&zero.v), nullptr);
  EXPECT_TRUE(map.Add(&one.v, &text.v));
  EXPECT_TRUE(map.Add(&zero.v, &six.v));
  EXPECT_FALSE(map.Add(&one.v, &five.v));
  EXPECT_TRUE(map.Add(&two.v, &five.v));
  ASSERT_EQ(map.Size(), 4);
  const DSMapEntry* e = map.Find(&negZero.v);
  ASSERT_NE(e, nullptr);
  // The sign has to be read directly, because 0 and -0 compare as equal and a wrong entry would go
  // unnoticed.
  EXPECT_TRUE(std::signbit(e->key.real));
  EXPECT_EQ(e->value.real, 5.0);
  ASSERT_NE(e = map.Find(&zero.v), nullptr);
  EXPECT_FALSE(std::signbit(e->key.real));
  EXPECT_EQ(e->value.real, 6.0);
  ASSERT_NE(e = map.Find(&one.v), nullptr);
  ASSERT_EQ(e->value.kind, VALUE_STRING);
  EXPECT_STREQ(e->value.text, "t");
  ASSERT_NE(e = map.Find(&two.v), nullptr);
  EXPECT_EQ(e->value.real, 5.0);
}

// A map of counting keys to plain reals keeps values only until something needs the pairs; from
// then on it must answer exactly as a map that held them as pairs from the start. The oracle is
// a map that takes the same steps behind a string key it adds first and deletes last, so it
// never holds values only.
TEST(DSMap, ValuesOnlyCountingMapAnswersAsAnyOtherMap) {
  constexpr int kCount = 300;  // past several growths of the value storage
  int32_t listId = -1;
  struct Step {
    const char* name;
    std::function<void(CDS_HashMap&)> apply;
  };
  auto add = [](double key, const Val& value) {
    // Key and value are captured by copy, because the returned function runs long after the
    // arguments of add are gone.
    return [key, value](CDS_HashMap& m) { Val k(key); m.Add(&k.v, &value.v); };
  };
  const Step steps[] = {
      {"nothing more", [](CDS_HashMap&) {}},
      {"the next number", add(kCount, 1.5)},
      {"a gap", add(kCount + 5.0, 1.0)},
      {"a fraction", add(2.5, 1.0)},
      {"a negative", add(-1.0, 1.0)},
      {"negative zero beside zero", add(-0.0, 1.0)},
      {"a string key", [](CDS_HashMap& m) { Val k("7"), v(1.0); m.Add(&k.v, &v.v); }},
      {"the next number to a text", add(kCount, Val("text"))},
      {"a present key again", add(5.0, Val("ignored"))},
      {"a delete", [](CDS_HashMap& m) { Val k(123.0); EXPECT_TRUE(m.Delete(&k.v)); }},
      {"a delete of the last", [](CDS_HashMap& m) { Val k(kCount - 1.0); EXPECT_TRUE(m.Delete(&k.v)); }},
      {"deletes of absent keys", [](CDS_HashMap& m) {
         for (Val k : {Val(kCount), Val(-0.0), Val(0.5), Val("0")}) EXPECT_FALSE(m.Delete(&k.v));
       }},
      {"a replace by a real", [](CDS_HashMap& m) { Val k(9.0), v(-3.0); EXPECT_TRUE(m.Replace(&k.v, &v.v)); }},
      {"a replace by a text", [](CDS_HashMap& m) { Val k(9.0), v("t"); EXPECT_TRUE(m.Replace(&k.v, &v.v)); }},
      {"a replace that adds the next", [](CDS_HashMap& m) { Val k(kCount), v(4.0); EXPECT_FALSE(m.Replace(&k.v, &v.v)); }},
      {"a replace of negative zero", [](CDS_HashMap& m) { Val k(-0.0), v(4.0); EXPECT_FALSE(m.Replace(&k.v, &v.v)); }},
      {"a walk, then the next numbers", [](CDS_HashMap& m) {
         // The walk makes the map produce its keys before 40 more numbers arrive. The adds must
         // carry on correctly from the form the map has by then.
         m.FindFirst();
         for (int i = kCount; i < kCount + 40; ++i) {
           Val k(i), v(i * 3.0);
           m.Add(&k.v, &v.v);
         }
       }},
      {"the next number to a marked list", [&listId](CDS_HashMap& m) {
         Val k(kCount);
         ScriptValue mark = DS_MarkedValue(listId, DS_MARK_LIST);
         m.Add(&k.v, &mark);
       }},
  };
  for (const Step& step : steps) {
    // Both maps get the same nested list: the map cleared first releases it.
    listId = g_DSLists.Add(new CDS_List());
    auto build = [&](CDS_HashMap& map, bool asPairs) {
      Val first("first"), one(1.0);
      if (asPairs) map.Add(&first.v, &one.v);
      for (int i = 0; i < kCount; ++i) {
        Val k(i), v(i * 2.0);
        map.Add(&k.v, &v.v);
      }
      step.apply(map);
      // The string key goes after the step, so the second map still has it while the step runs.
      // Deleting it leaves both maps with the same keys, ready to be compared.
      if (asPairs) map.Delete(&first.v);
    };
    CDS_HashMap map, pairs;
    build(map, false);
    build(pairs, true);
    SCOPED_TRACE(step.name);
    ASSERT_EQ(map.Size(), pairs.Size());
    // Look-ups first, as the short forms make them: they must not depend on the walk below.
    std::vector<Val> probes = {Val(-0.0), Val(0.5), Val("0"), Val(-1.0)};
    for (int i = 0; i < kCount + 50; ++i) probes.emplace_back(i);
    for (const Val& k : probes) {
      double got = -100, want = -100;
      // The result is zero exactly when the key is absent. A result of 1 means that a real was
      // written, and the values are compared in that case alone, by their bits.
      int found = map.FindReal(&k.v, &got);
      ASSERT_EQ(found, pairs.FindReal(&k.v, &want)) << KeyText(&k.v);
      EXPECT_EQ(map.Exists(&k.v), found != 0) << KeyText(&k.v);
      if (found == 1) {
        EXPECT_EQ(std::memcmp(&got, &want, 8), 0) << KeyText(&k.v);
      }
    }
    // The caller owns the returned text and frees it through MemoryManager. Equal texts are asked
    // for before any walk of the first map, apart from the step that walks by itself.
    char* text = map.WriteToString();
    char* pairsText = pairs.WriteToString();
    EXPECT_STREQ(text, pairsText);
    MemoryManager::Free(text);
    MemoryManager::Free(pairsText);
    EXPECT_EQ(Walk(map), Walk(pairs));
    EXPECT_EQ(Walk(map).size(), static_cast<size_t>(map.Size()));
    // Copying into 16 buckets spreads the keys anew, so this also checks that both sources hand
    // them over in the same order.
    CDS_HashMap copy(16);
    copy.Assign(&map);
    CDS_HashMap pairsCopy(16);
    pairsCopy.Assign(&pairs);
    EXPECT_EQ(Walk(copy), Walk(pairsCopy));

    // Tells the step that stores the nested list by the word in its name; renaming that step, or
    // using the word in another, would break the check below.
    bool marked = std::strstr(step.name, "marked") != nullptr;
    map.Clear();
    EXPECT_EQ(g_DSLists.Get(listId) == nullptr, marked) << "the map owns the nested list it was given";
    Val zero(0.0), seven(7.0);
    EXPECT_FALSE(map.Exists(&zero.v));
    // This walk of the empty map comes before the add on purpose: the walk after it must show the
    // new key 0, not the empty result again.
    EXPECT_TRUE(Walk(map).empty()) << "a walk of the empty map is not kept past the next add";
    EXPECT_TRUE(map.Add(&zero.v, &seven.v));
    double real = 0;
    EXPECT_EQ(map.FindReal(&zero.v, &real), 1);
    EXPECT_EQ(real, 7.0);
    EXPECT_EQ(Walk(map), std::vector<std::string>{"0"});
    pairs.Clear();
    // In all steps but the marked one nothing owns the list, so it is destroyed here by id. After
    // the marked step the first Clear has already released it.
    g_DSLists.Destroy(listId);
  }
}

TEST(DSMap, BucketCountsBelowOneStillWork) {
  // 3 is neither below one nor a power of two. Just the number of keys is checked, because the
  // order depends on how many buckets the map really makes.
  for (int32_t n : {0, -5, 3}) {
    CDS_HashMap map(n);
    for (const char* k : {"a", "b", "c", "abc"}) Add(map, k, 1.0);
    EXPECT_EQ(map.Size(), 4);
    EXPECT_EQ(Walk(map).size(), 4u);
  }
}

}  // namespace
