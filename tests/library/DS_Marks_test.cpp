// The marks by which a list or map owns the structures nested in it: a list copy carries them, so
// either list releases them; a copy into a list that holds its own source is that source as it
// was; and a mark releases only the structure it was made for, never one made later at its id.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "DS_Call_test.h"
#include "library/DS_List.h"
#include "library/DS_Map.h"
#include "library/DS_Values.h"

namespace dsmarks {

using dstest::Call;
using dstest::JsonDecode;
using dstest::JsonEncode;
using dstest::Val;

double Item(double list, int pos) { return Call("ds_list_find_value", {list, pos}).real(); }
double Member(double map, const char* key) { return Call("ds_map_find_value", {map, key}).real(); }
double Default(const Val& map) { return Member(map.real(), "default"); }
bool ListAlive(double id) { return g_DSLists.Get(static_cast<int32_t>(id)) != nullptr; }
bool MapAlive(double id) { return g_DSMaps.Get(static_cast<int32_t>(id)) != nullptr; }
// The text of the value json_decode makes of `text`: the form a map is compared in.
std::string Canonical(const char* text) {
  Val map = JsonDecode(text);
  std::string encoded = JsonEncode(map);
  Call("ds_map_destroy", {map});
  return encoded;
}

// In a child process: a failed check says what failed and ends it with 1.
void Require(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "FAILED: %s\n", what.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

struct CopyCase {
  const char* name;
  const char* text;
  // Picks the source from the decoded list, making it first where it is a new list.
  std::function<double(double list)> source;
  const char* after;  // the decoded text as it must read once the list is a copy of the source
  bool sourceStays;   // a source the destination did not hold outlives the copy
};

const CopyCase kCopyCases[] = {
    {"a list the destination holds", "[[1,2,3],[4]]", [](double l) { return Item(l, 0); }, "[1,2,3]", false},
    {"a list two levels down", "[[[1,2,3]],[4]]", [](double l) { return Item(Item(l, 0), 0); }, "[1,2,3]", false},
    {"a list inside a map inside the destination", "[{\"k\":[1,2,3]},5]",
     [](double l) { return Member(Item(l, 0), "k"); }, "[1,2,3]", false},
    {"a grandchild holding structures of its own", "[[[{\"x\":[5]},\"s\"]],[4]]",
     [](double l) { return Item(Item(l, 0), 0); }, "[{\"x\":[5]},\"s\"]", false},
    {"a new list at the id of one the destination held", "[[1]]",
     [](double l) {
       Call("ds_list_destroy", {Item(l, 0)});
       double fresh = Call("ds_list_create", {}).real();
       for (int v : {5, 6, 7}) Call("ds_list_add", {fresh, v});
       return fresh;
     },
     "[5,6,7]", true},
};

void CopyIntoItsHolder(const CopyCase& c) {
  Val map = JsonDecode(c.text);
  double list = Default(map);
  double source = c.source(list);
  Call("ds_list_copy", {list, source});
  std::string expected = Canonical((std::string("{\"default\":") + c.after + "}").c_str());
  Require(JsonEncode(map) == expected, "the copy reads " + JsonEncode(map) + ", not " + expected);
  Require(ListAlive(source) == c.sourceStays, c.sourceStays ? "the source is kept" : "the source went with its holder");
  Call("ds_map_destroy", {map});
  if (c.sourceStays) Require(Call("ds_list_size", {source}).real() == 3, "the source is whole");
  std::_Exit(0);
}

TEST(DSMarks, ACopyIntoAListThatHoldsItsSourceIsTheSourceAsItWas) {
  for (const CopyCase& c : kCopyCases) EXPECT_EXIT(CopyIntoItsHolder(c), testing::ExitedWithCode(0), "") << c.name;
}

// Every way a list lets go of its content releases what it owns.
struct LetGo {
  const char* name;
  void (*run)(double list);
};
const LetGo kLetGo[] = {
    {"ds_list_destroy", [](double l) { Call("ds_list_destroy", {l}); }},
    {"ds_list_clear", [](double l) { Call("ds_list_clear", {l}); }},
    {"ds_list_copy of an empty list over it",
     [](double l) {
       double empty = Call("ds_list_create", {}).real();
       Call("ds_list_copy", {l, empty});
       Call("ds_list_destroy", {empty});
     }},
    {"ds_list_read of an empty list's text",
     [](double l) {
       double empty = Call("ds_list_create", {}).real();
       Val text = Call("ds_list_write", {empty});
       Call("ds_list_destroy", {empty});
       Call("ds_list_read", {l, text});
     }},
};

TEST(DSMarks, AListCopyOwnsWhatItsSourceOwnsAndEitherReleasesIt) {
  dstest::ResetErrors();
  for (const LetGo& letGo : kLetGo) {
    Val map = JsonDecode("{\"x\":[{\"k\":1},[2],3]}");
    double x = Member(map.real(), "x");
    double nestedMap = Item(x, 0), nestedList = Item(x, 1);
    double copy = Call("ds_list_create", {}).real();
    Call("ds_list_copy", {copy, x});
    EXPECT_EQ(Item(copy, 0), nestedMap) << letGo.name;
    letGo.run(copy);
    EXPECT_FALSE(MapAlive(nestedMap)) << letGo.name << " releases the nested map";
    EXPECT_FALSE(ListAlive(nestedList)) << letGo.name << " releases the nested list";
    EXPECT_EQ(Call("ds_map_create", {}).real(), nestedMap) << letGo.name << ": its id is the next one";
    Call("ds_map_destroy", {nestedMap});
    Call("ds_list_destroy", {copy});
    Call("ds_map_destroy", {map});
  }
  EXPECT_EQ(dstest::LastError(), "");
}

// A structure made at the id of a nested one that is already gone, whichever way it went.
struct Gone {
  const char* name;
  const char* text;  // its "x" holds the nested structure first
  bool map;          // the nested structure is a map
  void (*letGo)(double x, double nested);
};
const Gone kGone[] = {
    {"a list destroyed by the game", "{\"x\":[[1]]}", false,
     [](double, double nested) { Call("ds_list_destroy", {nested}); }},
    {"a map destroyed by the game", "{\"x\":[{\"k\":1}]}", true,
     [](double, double nested) { Call("ds_map_destroy", {nested}); }},
    {"a list released by a copy's destroy", "{\"x\":[[1]]}", false,
     [](double x, double) {
       double copy = Call("ds_list_create", {}).real();
       Call("ds_list_copy", {copy, x});
       Call("ds_list_destroy", {copy});
     }},
    {"a map released by a copy's clear", "{\"x\":[{\"k\":1}]}", true,
     [](double x, double) {
       double copy = Call("ds_list_create", {}).real();
       Call("ds_list_copy", {copy, x});
       Call("ds_list_clear", {copy});
       Call("ds_list_destroy", {copy});
     }},
    {"a list released by a read over a copy", "{\"x\":[[1]]}", false,
     [](double x, double) {
       double copy = Call("ds_list_create", {}).real();
       Val empty = Call("ds_list_write", {copy});
       Call("ds_list_copy", {copy, x});
       Call("ds_list_read", {copy, empty});
       Call("ds_list_destroy", {copy});
     }},
};

TEST(DSMarks, AMarkNeverReleasesAStructureMadeLaterAtItsId) {
  dstest::ResetErrors();
  for (const Gone& gone : kGone) {
    for (const char* holderGoes : {"ds_map_destroy", "ds_map_clear", "ds_list_clear"}) {
      Val map = JsonDecode(gone.text);
      double x = Member(map.real(), "x");
      double nested = Item(x, 0);
      gone.letGo(x, nested);
      // The lowest free id of its kind is the nested one's: a new structure takes it.
      double stranger = Call(gone.map ? "ds_map_create" : "ds_list_create", {}).real();
      EXPECT_EQ(stranger, nested) << gone.name << ": the new structure takes the id of the one gone";
      if (gone.map)
        Call("ds_map_add", {stranger, "a", 5});
      else
        Call("ds_list_add", {stranger, 5});
      Call(holderGoes, {std::string(holderGoes) == "ds_list_clear" ? x : map.real()});
      EXPECT_TRUE(gone.map ? MapAlive(stranger) : ListAlive(stranger)) << gone.name << ", then " << holderGoes;
      if (gone.map ? MapAlive(stranger) : ListAlive(stranger))
        EXPECT_EQ(Call(gone.map ? "ds_map_size" : "ds_list_size", {stranger}).real(), 1) << gone.name;
      Call(gone.map ? "ds_map_destroy" : "ds_list_destroy", {stranger});
      Call("ds_map_destroy", {map});
    }
  }
  EXPECT_EQ(dstest::LastError(), "");
}

// A copy can make a structure name itself, or one that names it: clearing, reading over, writing
// and destroying such a structure must end, each structure destroyed once, and leave no structure
// behind once the decoded map is gone.
struct Cycle {
  const char* name;
  const char* text;
  void (*make)(double list);  // `list` is the decoded "default" list
  // Clears, reads over, copies over or destroys a structure; the one that must outlive it, or -1.
  double (*use)(double list);
};
const Cycle kCycles[] = {
    {"a list holding a copy of its holder, cleared", "[[1]]",
     [](double l) { Call("ds_list_copy", {Item(l, 0), l}); },
     [](double l) {
       Call("ds_list_clear", {Item(l, 0)});
       return Item(l, 0);
     }},
    {"a list holding a copy of its holder, read over", "[[1]]",
     [](double l) { Call("ds_list_copy", {Item(l, 0), l}); },
     [](double l) {
       Val fresh = Call("ds_list_create", {});
       Val empty = Call("ds_list_write", {fresh});
       Call("ds_list_destroy", {fresh});
       Call("ds_list_read", {Item(l, 0), empty});
       return Item(l, 0);
     }},
    {"a list holding a copy of its holder, destroyed", "[[1]]",
     [](double l) { Call("ds_list_copy", {Item(l, 0), l}); },
     [](double l) {
       Call("ds_list_destroy", {Item(l, 0)});
       return -1.0;
     }},
    {"two lists each a copy of their holder, one cleared", "[[1],[2]]",
     [](double l) {
       Call("ds_list_copy", {Item(l, 0), l});
       Call("ds_list_copy", {Item(l, 1), l});
     },
     [](double l) {
       Call("ds_list_clear", {Item(l, 0)});
       return Item(l, 0);
     }},
    {"a list in a map holding a copy of the list holding the map, the map cleared", "[{\"x\":[1]}]",
     [](double l) { Call("ds_list_copy", {Member(Item(l, 0), "x"), l}); },
     [](double l) {
       Call("ds_map_clear", {Item(l, 0)});
       Require(MapAlive(Item(l, 0)), "the map cleared is kept");
       return -1.0;
     }},
    {"a list holding a copy of its holder, copied over by its holder", "[[1],[2]]",
     [](double l) { Call("ds_list_copy", {Item(l, 0), l}); },
     [](double l) {
       Call("ds_list_copy", {Item(l, 1), Item(l, 0)});
       return Item(l, 1);
     }},
};

int32_t LiveStructures() {
  int32_t live = 0;
  for (int32_t id = 0; id < g_DSLists.length; ++id) live += g_DSLists.Get(id) != nullptr;
  for (int32_t id = 0; id < g_DSMaps.length; ++id) live += g_DSMaps.Get(id) != nullptr;
  return live;
}

void RunCycle(const Cycle& c) {
  int32_t before = LiveStructures();
  Val map = JsonDecode(c.text);
  double list = Default(map);
  c.make(list);
  Require(!JsonEncode(map).empty(), "the map is written");
  double kept = c.use(list);
  Require(kept < 0 || ListAlive(kept), "the structure cleared is kept");
  Require(!JsonEncode(map).empty(), "the map is written after");
  Call("ds_map_destroy", {map});
  Require(LiveStructures() == before, "every structure went");
  std::_Exit(0);
}

TEST(DSMarks, StructuresThatACopyMadeNameThemselvesAreReleasedOnce) {
  for (const Cycle& c : kCycles) EXPECT_EXIT(RunCycle(c), testing::ExitedWithCode(0), "") << c.name;
}

}  // namespace dsmarks
