// Which id each new list and map takes, and which structures every way of letting go releases,
// held against a model of the rules over random scripts of built-ins: creates, json_decode of
// nested texts, the maps of asynchronous events, destroys, clears, deletes, replaces, copies and
// reads over structures that own nested ones. A new structure takes the lowest free id of its
// kind; nested ones take theirs before the structure holding them; a clear, a destroy, a list
// copy and a list read release what the structure owned, to any depth; a delete, a replace, a map
// copy and a map read let go of it without releasing it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "DS_Call_test.h"
#include "library/DS_List.h"
#include "library/DS_Map.h"
#include "library/DS_Values.h"

using dstest::Call;
using dstest::Val;

namespace dsids {

using dstest::JsonDecode;

struct Ref {
  char kind;  // 'l' a list, 'm' a map
  int32_t id;
  bool operator<(const Ref& o) const { return kind != o.kind ? kind < o.kind : id < o.id; }
};

// What the model knows of one structure the script made: a slot per list item or map member,
// holding the structure it owns there, if any.
struct Node {
  std::vector<std::optional<Ref>> items;
  std::map<std::string, std::optional<Ref>> members;
  bool owned = false;  // named by a mark of a live structure
};

class Model {
 public:
  // Structures alive before the script are the model's too, never touched.
  Model() {
    for (int32_t i = 0; i < g_DSLists.length; ++i)
      if (g_DSLists.Get(i)) m_foreign.insert({'l', i});
    for (int32_t i = 0; i < g_DSMaps.length; ++i)
      if (g_DSMaps.Get(i)) m_foreign.insert({'m', i});
  }

  bool Alive(Ref r) const { return m_foreign.count(r) || m_nodes.count(r); }
  int32_t LowestFree(char kind) const {
    int32_t id = 0;
    while (Alive({kind, id})) ++id;
    return id;
  }
  Ref Make(char kind) {
    Ref r{kind, LowestFree(kind)};
    m_nodes[r] = Node{};
    return r;
  }
  Node& At(Ref r) { return m_nodes.at(r); }
  const std::map<Ref, Node>& Nodes() const { return m_nodes; }

  void Own(std::optional<Ref> child) {
    if (child) m_nodes.at(*child).owned = true;
  }
  // A slot let go of without a release: what it owned stays, owned by nobody.
  void Drop(std::optional<Ref> child) {
    if (child && m_nodes.count(*child)) m_nodes.at(*child).owned = false;
  }
  void Release(std::optional<Ref> child) {
    if (!child || !m_nodes.count(*child)) return;
    Node node = m_nodes.at(*child);
    m_nodes.erase(*child);
    ReleaseContent(node);
  }
  void ReleaseContent(Node& node) {
    for (auto& item : node.items) Release(item);
    for (auto& [key, member] : node.members) Release(member);
    node.items.clear();
    node.members.clear();
  }
  void DropContent(Node& node) {
    for (auto& item : node.items) Drop(item);
    for (auto& [key, member] : node.members) Drop(member);
    node.items.clear();
    node.members.clear();
  }
  // Whether `target` is nested in `holder`, at any depth.
  bool Holds(Ref holder, Ref target) const {
    const Node& node = m_nodes.at(holder);
    auto holds = [&](const std::optional<Ref>& child) {
      return child && ((child->kind == target.kind && child->id == target.id) || Holds(*child, target));
    };
    for (const auto& item : node.items)
      if (holds(item)) return true;
    for (const auto& [key, member] : node.members)
      if (holds(member)) return true;
    return false;
  }
  void Destroy(Ref r) {
    Node node = m_nodes.at(r);
    m_nodes.erase(r);
    ReleaseContent(node);
  }

 private:
  std::set<Ref> m_foreign;
  std::map<Ref, Node> m_nodes;
};

// A random JSON value, nested ones decoded into the model as the reader makes them: a
// structure's content first, then the structure itself.
class JsonMaker {
 public:
  JsonMaker(Model& model, std::mt19937& random) : m_model(model), m_random(random) {}

  // A structure at the top of a text: an object, or an array wrapped in a map as "default".
  Ref Top(std::string* text) {
    if (Pick(2) == 0) return Object(text, 0);
    std::optional<Ref> list = Array(text, 0);
    Ref map = m_model.Make('m');
    m_model.At(map).members["default"] = list;
    m_model.Own(list);
    return map;
  }

 private:
  int Pick(int n) { return static_cast<int>(m_random() % static_cast<unsigned>(n)); }

  std::optional<Ref> Value(std::string* text, int depth) {
    int choice = Pick(depth >= 3 ? 2 : 4);
    if (choice == 0) {
      *text += std::to_string(Pick(100));
      return std::nullopt;
    }
    if (choice == 1) {
      *text += "\"s" + std::to_string(Pick(100)) + "\"";
      return std::nullopt;
    }
    return choice == 2 ? Array(text, depth + 1) : std::optional<Ref>(Object(text, depth + 1));
  }
  Ref Array(std::string* text, int depth) {
    std::vector<std::optional<Ref>> items;
    *text += "[";
    for (int i = 0, n = Pick(4); i < n; ++i) {
      if (i) *text += ",";
      items.push_back(Value(text, depth));
    }
    *text += "]";
    Ref list = m_model.Make('l');
    for (auto& item : items) m_model.Own(item);
    m_model.At(list).items = items;
    return list;
  }
  Ref Object(std::string* text, int depth) {
    std::map<std::string, std::optional<Ref>> members;
    *text += "{";
    for (int i = 0, n = Pick(4); i < n; ++i) {
      std::string key = "k" + std::to_string(i);
      if (i) *text += ",";
      *text += "\"" + key + "\":";
      members[key] = Value(text, depth);
    }
    *text += "}";
    Ref map = m_model.Make('m');
    for (auto& [key, member] : members) m_model.Own(member);
    m_model.At(map).members = members;
    return map;
  }

  Model& m_model;
  std::mt19937& m_random;
};

std::string Name(Ref r) { return std::string(1, r.kind) + std::to_string(r.id); }

// Lists and maps alive in the tables but not in the model, or the other way round.
std::string Difference(const Model& model) {
  std::string diff;
  auto check = [&](char kind, int32_t length, auto alive) {
    for (int32_t i = 0; i < length + 8; ++i)
      if (alive(i) != model.Alive({kind, i})) diff += (alive(i) ? " extra " : " missing ") + Name({kind, i});
  };
  check('l', g_DSLists.length, [](int32_t i) { return g_DSLists.Get(i) != nullptr; });
  check('m', g_DSMaps.length, [](int32_t i) { return g_DSMaps.Get(i) != nullptr; });
  return diff;
}

class Script {
 public:
  explicit Script(unsigned seed) : m_random(seed) {}

  // One random step; its name, or an empty text when it had nothing to act on.
  std::string Step() {
    switch (Pick(13)) {
      case 0: return Create('l');
      case 1: return Create('m');
      case 2:
      case 3: return Decode();
      case 4: return AsyncMap();
      case 5: return DestroyUnowned();
      case 6: return Clear();
      case 7: return ListDeleteOrReplace();
      case 8: return MapDeleteOrReplace();
      case 9: return ListCopyOver();
      case 10: return MapCopyOver();
      case 11: return ReadOver();
      default: return AddPlain();
    }
  }
  const Model& model() const { return m_model; }

 private:
  int Pick(int n) { return static_cast<int>(m_random() % static_cast<unsigned>(n)); }

  template <typename Pred>
  std::optional<Ref> Any(Pred pred) {
    std::vector<Ref> found;
    for (const auto& [ref, node] : m_model.Nodes())
      if (pred(ref, node)) found.push_back(ref);
    if (found.empty()) return std::nullopt;
    return found[static_cast<size_t>(Pick(static_cast<int>(found.size())))];
  }

  std::string Expect(const char* what, double got, Ref expected) {
    EXPECT_EQ(got, expected.id) << what;
    return std::string(what) + " " + Name(expected);
  }

  std::string Create(char kind) {
    Ref expected = m_model.Make(kind);
    if (kind == 'l') return Expect("ds_list_create", Call("ds_list_create", {}).real(), expected);
    // The networking manager's map is made with 8 buckets and cleared before each event.
    if (Pick(2) == 0) return Expect("ds_map_create(8)", Call("ds_map_create", {8}).real(), expected);
    return Expect("ds_map_create", Call("ds_map_create", {}).real(), expected);
  }
  std::string Decode() {
    std::string text;
    Ref expected = JsonMaker(m_model, m_random).Top(&text);
    return Expect(("json_decode " + text).c_str(), JsonDecode(text).real(), expected);
  }
  std::string AsyncMap() {
    DSMapPair pairs[] = {{"status", 1, nullptr}, {"result", 0, "text"}};
    Ref expected = m_model.Make('m');
    return Expect("an asynchronous event's map", DS_MapCreateFromPairs(2, pairs), expected);
  }
  std::string DestroyUnowned() {
    auto r = Any([](Ref, const Node& n) { return !n.owned; });
    if (!r) return "";
    Call(r->kind == 'l' ? "ds_list_destroy" : "ds_map_destroy", {r->id});
    m_model.Destroy(*r);
    return "destroy " + Name(*r);
  }
  std::string Clear() {
    auto r = Any([](Ref, const Node&) { return true; });
    if (!r) return "";
    Call(r->kind == 'l' ? "ds_list_clear" : "ds_map_clear", {r->id});
    m_model.ReleaseContent(m_model.At(*r));
    return "clear " + Name(*r);
  }
  std::string ListDeleteOrReplace() {
    auto r = Any([](Ref ref, const Node& n) { return ref.kind == 'l' && !n.items.empty(); });
    if (!r) return "";
    Node& node = m_model.At(*r);
    int pos = Pick(static_cast<int>(node.items.size()));
    m_model.Drop(node.items[static_cast<size_t>(pos)]);
    if (Pick(2) == 0) {
      Call("ds_list_delete", {r->id, pos});
      node.items.erase(node.items.begin() + pos);
      return "ds_list_delete " + Name(*r);
    }
    Call("ds_list_replace", {r->id, pos, 5});
    node.items[static_cast<size_t>(pos)] = std::nullopt;
    return "ds_list_replace " + Name(*r);
  }
  std::string MapDeleteOrReplace() {
    auto r = Any([](Ref ref, const Node& n) { return ref.kind == 'm' && !n.members.empty(); });
    if (!r) return "";
    Node& node = m_model.At(*r);
    auto member = node.members.begin();
    std::advance(member, Pick(static_cast<int>(node.members.size())));
    std::string key = member->first;
    m_model.Drop(member->second);
    if (Pick(2) == 0) {
      Call("ds_map_delete", {r->id, key.c_str()});
      node.members.erase(member);
      return "ds_map_delete " + Name(*r);
    }
    Call("ds_map_replace", {r->id, key.c_str(), 5});
    member->second = std::nullopt;
    return "ds_map_replace " + Name(*r);
  }
  // A list that owns nothing copied over any list: what the destination owned is released.
  std::string ListCopyOver() {
    auto source = Any([](Ref ref, const Node& n) {
      if (ref.kind != 'l') return false;
      for (const auto& item : n.items)
        if (item) return false;
      return true;
    });
    if (!source) return "";
    // A destination that holds its source is a case of its own.
    auto destination = Any([&](Ref ref, const Node&) {
      return ref.kind == 'l' && ref.id != source->id && !m_model.Holds(ref, *source);
    });
    if (!destination) return "";
    Call("ds_list_copy", {destination->id, source->id});
    Node& node = m_model.At(*destination);
    m_model.ReleaseContent(node);
    node.items = m_model.At(*source).items;
    return "ds_list_copy " + Name(*destination) + " " + Name(*source);
  }
  // A map copy takes no marks and releases nothing: what the destination owned is let go of.
  std::string MapCopyOver() {
    auto source = Any([](Ref ref, const Node&) { return ref.kind == 'm'; });
    auto destination = Any([&](Ref ref, const Node&) { return ref.kind == 'm' && !(source && ref.id == source->id); });
    if (!source || !destination) return "";
    Call("ds_map_copy", {destination->id, source->id});
    Node& node = m_model.At(*destination);
    m_model.DropContent(node);
    for (const auto& [key, member] : m_model.At(*source).members) node.members[key] = std::nullopt;
    return "ds_map_copy " + Name(*destination) + " " + Name(*source);
  }
  // An empty structure's text read over one: a list releases what it owned, a map lets it go.
  std::string ReadOver() {
    auto r = Any([](Ref, const Node&) { return true; });
    if (!r) return "";
    bool list = r->kind == 'l';
    Val empty = Call(list ? "ds_list_create" : "ds_map_create", {});
    Val text = Call(list ? "ds_list_write" : "ds_map_write", {empty});
    Call(list ? "ds_list_destroy" : "ds_map_destroy", {empty});
    Call(list ? "ds_list_read" : "ds_map_read", {r->id, text});
    Node& node = m_model.At(*r);
    if (list)
      m_model.ReleaseContent(node);
    else
      m_model.DropContent(node);
    return std::string(list ? "ds_list_read " : "ds_map_read ") + Name(*r);
  }
  std::string AddPlain() {
    auto r = Any([](Ref, const Node&) { return true; });
    if (!r) return "";
    if (r->kind == 'l') {
      Call("ds_list_add", {r->id, 3});
      m_model.At(*r).items.push_back(std::nullopt);
    } else {
      std::string key = "plain" + std::to_string(m_model.At(*r).members.size());
      if (m_model.At(*r).members.count(key)) return "";
      Call("ds_map_add", {r->id, key.c_str(), 3});
      m_model.At(*r).members[key] = std::nullopt;
    }
    return "add to " + Name(*r);
  }

  std::mt19937 m_random;
  Model m_model;
};

TEST(DSIds, RandomScriptsTakeAndFreeTheIdsTheRulesGive) {
  dstest::ResetErrors();
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    Script script(seed);
    std::string history;
    for (int step = 0; step < 400; ++step) {
      std::string what = script.Step();
      if (what.empty()) continue;
      history += what + "\n";
      std::string diff = Difference(script.model());
      ASSERT_EQ(diff, "") << "seed " << seed << ", step " << step << ":\n" << history;
    }
    EXPECT_EQ(dstest::LastError(), "") << "seed " << seed;
    // What the script left is cleared away, so the next seed starts from the same tables.
    for (const auto& [ref, node] : script.model().Nodes())
      if (!node.owned) Call(ref.kind == 'l' ? "ds_list_destroy" : "ds_map_destroy", {ref.id});
  }
}

// A list of a million empty lists decoded at once: each takes the lowest free id in turn. Finding
// it costs the same however many structures are alive, so this takes about a second (ten in the
// sanitizer build); a search over every live id for each new one reads some 500 billion entries,
// minutes of work, and the alarm ends it as a hang.
void DecodeAMillionLists() {
  constexpr int kLists = 1000000;
  alarm(120);
  std::vector<int32_t> expected;
  for (int32_t id = 0; static_cast<int>(expected.size()) < kLists; ++id)
    if (!g_DSLists.Get(id)) expected.push_back(id);
  std::string text = "[";
  for (int i = 0; i < kLists; ++i) text += i ? ",[]" : "[]";
  Val map = JsonDecode(text + "]");
  const CDS_List* list = g_DSLists.Get(static_cast<int32_t>(Call("ds_map_find_value", {map, "default"}).real()));
  if (!list || list->Size() != kLists) std::_Exit(2);
  for (int i = 0; i < kLists; ++i)
    if (list->GetValue(i)->real != expected[static_cast<size_t>(i)]) std::_Exit(3);
  Call("ds_map_destroy", {map});
  for (int32_t id : expected)
    if (g_DSLists.Get(id)) std::_Exit(4);
  std::_Exit(0);
}

TEST(DSIds, EachOfAMillionListsDecodedAtOnceTakesTheLowestFreeId) {
  EXPECT_EXIT(DecodeAMillionLists(), testing::ExitedWithCode(0), "");
}

}  // namespace dsids
