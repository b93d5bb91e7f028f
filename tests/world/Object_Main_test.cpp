/*
 * Builds small game files in memory, loads them and checks the object table that results: fields,
 * parents, events, collision pairs and instance lists. A test fills ObjectRecords and adds them to
 * a Writer, and the order of adding fixes the index that parents, collision events and instances
 * refer to. Load then fills the global table, which Object_Get reads; the damage tests build the
 * bytes first, spoil one word and expect LoadBoth to refuse them. The table, the error state, the
 * engine hooks and the instance hash are global, so tests that change them put them back.
 */
#include <algorithm>
#include <future>

#include "World_Fixture.h"
#include "core/code/Code_Object.h"
#include "core/code/Error_Report.h"

namespace {

using gamedata::EventRecord;
using gamedata::ObjectRecord;

// The default parent, -100, links to no object. The record is returned by value, so a test can go
// on to change fields before adding it; each event starts with its type and number and ends with
// its code text.
ObjectRecord Object(const char* name, int32_t parent = -100, std::vector<EventRecord> events = {}) {
  ObjectRecord o;
  o.name = name;
  o.parent = parent;
  o.events = std::move(events);
  return o;
}

class ObjectTest : public WorldTest {};

TEST_F(ObjectTest, LoadsFieldsAndLinksOnlyExistingParents) {
  gamedata::Writer writer = NewGame();
  ObjectRecord a = Object("obj_a");
  a.sprite = 2;
  a.solid = true;
  a.visible = false;
  a.persistent = true;
  a.depth = -5;
  a.mask = 7;
  gamedata::AddObject(writer, a);
  // The null record still takes index 1. The next object is therefore number 2, the count below is
  // 5, and a parent of 1 names an object that doesn't exist and must end as nullptr, just like the
  // index 100000 beyond the table.
  gamedata::AddNull(writer, "OBJT");
  gamedata::AddObject(writer, Object("obj_child", 0));
  gamedata::AddObject(writer, Object("obj_missing_parent", 1));
  gamedata::AddObject(writer, Object("obj_too_high", 100000));
  Load(writer);

  EXPECT_EQ(Object_Count(), 5);
  EXPECT_FALSE(Object_Exists(1));
  CObjectDef* loaded = Object_Get(0);
  ASSERT_NE(loaded, nullptr);
  EXPECT_STREQ(loaded->GetName(), "obj_a");
  EXPECT_EQ(loaded->m_spriteIndex, 2);
  EXPECT_EQ(loaded->m_depth, -5);
  EXPECT_EQ(loaded->m_maskIndex, 7);
  EXPECT_TRUE(loaded->IsSolid());
  EXPECT_FALSE(loaded->IsVisible());
  EXPECT_TRUE(loaded->IsPersistent());
  EXPECT_EQ(loaded->m_parent, nullptr);  // -100
  EXPECT_EQ(Object_Get(2)->m_parent, loaded);
  EXPECT_EQ(Object_Get(3)->m_parent, nullptr);
  EXPECT_EQ(Object_Get(4)->m_parent, nullptr);
  EXPECT_EQ(Object_Find("obj_child"), 2);
  // Names are matched with case.
  EXPECT_EQ(Object_Find("obj_CHILD"), -1);
  EXPECT_STREQ(Object_GetName(1), "<undefined>");
  EXPECT_STREQ(Object_GetName(999), "<undefined>");
}

TEST_F(ObjectTest, SpriteWordKeepsHighValuesAndMarksBit31) {
  gamedata::Writer writer = NewGame();
  ObjectRecord none = Object("none");  // 0xFFFFFFFF: bits 28-30 set, stays -1
  ObjectRecord marked = Object("marked");
  // Bits 28-30 are clear here, unlike in 0xFFFFFFFF, so bit 31 is split off: 0x80000003 gives
  // sprite 3, and 0x80000000 goes to the marker.
  marked.sprite = 0x80000003u;
  gamedata::AddObject(writer, none);
  gamedata::AddObject(writer, marked);
  // The marker is global and might still hold the bit from an earlier load, which would make the
  // last check pass for nothing.
  g_ObjectSpriteMarker = 0;
  Load(writer);
  EXPECT_EQ(Object_Get(0)->m_spriteIndex, -1);
  EXPECT_EQ(Object_Get(1)->m_spriteIndex, 3);
  EXPECT_EQ(g_ObjectSpriteMarker, 0x80000000u);
}

// The record layout changes with the header version: the physics block from 6, friction, awake
// and kinematic from 9. Events after the block must be found in each layout.
TEST_F(ObjectTest, RecordLayoutFollowsHeaderVersion) {
  struct Case {
    int version;
    float friction;
    uint8_t awake;
    size_t points;
  };
  // Version 5 has no physics block, so everything stays zero although the record asks for physics.
  // Version 8 has the block but not friction and awake, so these take the defaults 0.2 and 1.
  // Version 13 stores them and gives back the record's own 0.7 and 0.
  for (Case c : {Case{5, 0.0f, 0, 0}, Case{8, 0.2f, 1, 2}, Case{13, 0.7f, 0, 2}}) {
    SCOPED_TRACE(c.version);
    Object_FreeAll();
    gamedata::Writer writer = NewGame(c.version);
    ObjectRecord o = Object("obj", -100, {{ev_step, 0, -1, "a = 1"}});
    o.usesPhysics = true;
    // 0.7 and false differ from the defaults 0.2 and 1, so a value that was read can be told from
    // one that was filled in.
    o.friction = 0.7f;
    o.awake = false;
    o.points = {{1, 2}, {3, 4}};
    gamedata::AddObject(writer, o, c.version);
    Load(writer);
    CObjectDef* object = Object_Get(0);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->m_physics.usesPhysics, c.version >= 6);
    EXPECT_FLOAT_EQ(object->m_physics.friction, c.friction);
    EXPECT_EQ(object->m_physics.awake, c.awake);
    // Asserted, because points[1] is read next and would be out of bounds in a shorter vector.
    ASSERT_EQ(object->m_physics.points.size(), c.points);
    if (c.points) {
      EXPECT_FLOAT_EQ(object->m_physics.points[1].y, 4);
    }
    ASSERT_NE(object->GetEvent(ev_step, 0), nullptr);
    EXPECT_STREQ(object->GetEvent(ev_step, 0)->m_text, "a = 1");
    GameData_Reset();
  }
}

TEST_F(ObjectTest, DamagedPointCountFailsTheLoad) {
  gamedata::Writer writer = NewGame();
  gamedata::AddObject(writer, Object("obj"));
  std::vector<uint8_t> bytes = writer.Build();
  // Word 16 of the record is the point count.
  uint32_t record = Word(bytes, writer.Get("OBJT").FileOffset() + 4);
  // This is the largest positive int32, so a check for negative counts alone would let it through.
  SetWord(bytes, record + 16 * 4, 0x7FFFFFFF);
  EXPECT_FALSE(LoadBoth(bytes));
}

// An event listed twice: the second record replaces the first one's code, and when that record is
// damaged the load fails with nothing freed twice.
TEST_F(ObjectTest, ADamagedRepeatOfAnEventFailsTheLoadCleanly) {
  // The two texts differ, so the test can tell which record won and can find the second text in
  // the bytes.
  gamedata::Writer writer = NewGame();
  gamedata::AddObject(writer, Object("obj", -100, {{ev_step, 0, -1, "a = 1"}, {ev_step, 0, -1, "b = 22"}}));
  std::vector<uint8_t> bytes = writer.Build();
  ASSERT_TRUE(LoadBoth(bytes));
  EXPECT_STREQ(Object_Get(0)->GetEvent(ev_step, 0)->m_text, "b = 22");
  GameData_Reset();
  // The second action's text word names the text: point it past the file.
  std::string text = "b = 22";
  auto at = std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) - bytes.begin();
  // Each aligned word is compared with the text's file position. Exactly one may match: with none
  // the file would be undamaged and the expected failure would prove nothing, and with more an
  // unrelated word would be spoiled too.
  int replaced = 0;
  for (uint32_t word = 0; word + 4 <= bytes.size(); word += 4)
    if (Word(bytes, word) == static_cast<uint32_t>(at)) {
      SetWord(bytes, word, 0x7FFFFFF0u);
      ++replaced;
    }
  ASSERT_EQ(replaced, 1);
  EXPECT_FALSE(LoadBoth(bytes));
}

TEST_F(ObjectTest, EventArraysAndInheritance) {
  gamedata::Writer writer = NewGame();
  gamedata::AddObject(writer, Object("base", -100, {{ev_step, 0, -1, "s"}, {ev_alarm, 3, -1, ""}}));
  gamedata::AddObject(writer, Object("child", 0, {{ev_create, 0, -1, "c"}, {ev_step, 2, -1, "e"}}));
  gamedata::AddObject(writer, Object("other"));
  Load(writer);
  CObjectDef* base = Object_Get(0);
  CObjectDef* child = Object_Get(1);

  EXPECT_EQ(base->m_events[ev_alarm].size(), 4u);  // highest number + 1
  EXPECT_EQ(base->GetEvent(ev_alarm, 1), nullptr);
  EXPECT_NE(base->GetEvent(ev_alarm, 3), nullptr);  // an empty code text is still an event
  EXPECT_EQ(base->GetEvent(ev_alarm, 4), nullptr);
  // GetEvent looks at the object's own events, while FindEventInherited goes on to the parent and
  // returns the parent's own event object, not a copy. Inheritance runs downwards only: the child
  // has the base's alarm, but the base lacks the child's create event.
  EXPECT_EQ(child->GetEvent(ev_step, 0), nullptr);
  EXPECT_EQ(child->FindEventInherited(ev_step, 0), base->GetEvent(ev_step, 0));
  EXPECT_TRUE(child->HasEvent(ev_alarm, 3));
  EXPECT_FALSE(base->HasEvent(ev_create, 0));
  EXPECT_TRUE(child->HasAncestor(0));
  EXPECT_FALSE(child->HasAncestor(1));  // the object itself does not count

  // The lists also name objects that merely inherit the event, so step 0 gives both 0 and 1
  // although only the base defines it. An event number past the arrays, such as 300, gives an
  // empty list.
  Object_BuildEventLists();
  EXPECT_EQ(Object_EventList(ev_step, 0), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(Object_EventList(ev_step, 2), (std::vector<int32_t>{1}));
  EXPECT_EQ(Object_EventList(ev_create, 0), (std::vector<int32_t>{1}));
  EXPECT_EQ(Object_EventList(ev_alarm, 3), (std::vector<int32_t>{0, 1}));
  EXPECT_TRUE(Object_EventList(ev_step, 300).empty());
}

TEST_F(ObjectTest, CollisionWithAnAncestorOfTheOtherObject) {
  gamedata::Writer writer = NewGame();
  gamedata::AddObject(writer, Object("wall"));
  gamedata::AddObject(writer, Object("brick", 0));
  gamedata::AddObject(writer, Object("ball", -100, {{ev_collision, 0, -1, "bounce"}}));
  gamedata::AddObject(writer, Object("ghost"));
  Load(writer);
  CObjectDef* ball = Object_Get(2);
  // The number of a collision event is the other object's index. The ball names only the wall, 0,
  // so asking for the brick, 1, has to climb the brick's parents to find the event.
  EXPECT_EQ(ball->FindEventInherited(ev_collision, 1), ball->GetEvent(ev_collision, 0));
  EXPECT_EQ(ball->FindEventInherited(ev_collision, 3), nullptr);

  Object_BuildEventLists();
  const auto& pairs = Object_CollisionPairs();
  // The comparison keeps the order within a pair: the lower index is expected first, so the ball,
  // 2, comes second in both pairs.
  auto has = [&](int32_t a, int32_t b) {
    for (const CollisionPair& p : pairs)
      if (p.a == a && p.b == b) return true;
    return false;
  };
  EXPECT_EQ(pairs.size(), 2u);
  EXPECT_TRUE(has(0, 2));
  EXPECT_TRUE(has(1, 2));
  // Rebuilding does not duplicate pairs.
  Object_BuildCollisionPairs();
  EXPECT_EQ(Object_CollisionPairs().size(), 2u);
}

// Parents that name each other (damaged data, or changed at run time) must not hang any walk.
TEST_F(ObjectTest, ParentCycleEndsEveryWalk) {
  gamedata::Writer writer = NewGame();
  gamedata::AddObject(writer, Object("a", 1));
  gamedata::AddObject(writer, Object("b", 0));
  Load(writer);
  auto result = std::async(std::launch::async, [] {
    CObjectDef* a = Object_Get(0);
    // There is no collision event and no object 7, so neither walk can end early on a match; they
    // have to notice the cycle.
    bool found = a->FindEventInherited(ev_collision, 1) != nullptr || a->HasAncestor(7);
    Object_BuildEventLists();
    CRunInstance instance(0, 0, 100001, 0, true);
    // b is the parent of a, so an instance of a joins b's family too, and only once in spite of
    // the cycle.
    int32_t family = Object_Get(1)->m_familyInstances.Count();
    return std::make_pair(found, family);
  });
  ASSERT_EQ(result.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  auto [found, family] = result.get();
  EXPECT_FALSE(found);
  EXPECT_EQ(family, 1);
  EXPECT_EQ(Object_Get(0)->m_familyInstances.Count(), 0);  // left when the instance ended
}

TEST_F(ObjectTest, AddedObjectsTakeTheNextIndexAndName) {
  gamedata::Writer writer = NewGame();
  for (int i = 0; i < 34; ++i) gamedata::AddObject(writer, Object(("o" + std::to_string(i)).c_str()));
  Load(writer);
  EXPECT_EQ(Object_Add(), 34);
  EXPECT_STREQ(Object_GetName(34), "__newobject34");
  EXPECT_TRUE(Object_Delete(3));
  // Index 3 stays empty, so a number still held elsewhere can't come to mean a new object.
  EXPECT_EQ(Object_Add(), 35);  // deleted indices are not reused
  EXPECT_FALSE(Object_Exists(3));
}

TEST_F(ObjectTest, InstancesJoinTheFamilyListsOfEveryAncestor) {
  gamedata::Writer writer = NewGame();
  gamedata::AddObject(writer, Object("grand"));
  gamedata::AddObject(writer, Object("parent", 0));
  gamedata::AddObject(writer, Object("child", 1));
  Load(writer);
  {
    // Only the child's own list gets the instance, while the family lists of the child, parent and
    // grandparent all do. The end of this block destroys it, and the counts after it show that it
    // has left each of them.
    CRunInstance instance(0, 0, 100001, 2, true);
    EXPECT_EQ(Object_Get(2)->m_instances.Count(), 1);
    EXPECT_EQ(Object_Get(1)->m_instances.Count(), 0);
    for (int32_t index : {0, 1, 2}) EXPECT_EQ(Object_Get(index)->m_familyInstances.Count(), 1);
  }
  for (int32_t index : {0, 1, 2}) EXPECT_EQ(Object_Get(index)->m_familyInstances.Count(), 0);
}

TEST_F(ObjectTest, PrepareCompilesEventsUntilTheFirstError) {
  gamedata::Writer writer = NewGame();
  gamedata::AddObject(writer, Object("obj_good", -100, {{ev_step, 1, -1, "x = 1"}}));
  gamedata::AddObject(writer, Object("obj_bad", -100, {{ev_alarm, 2, -1, "bad code"}}));
  Load(writer);
  CodeEngineHooks saved = Code_EngineHooks();
  CodeEngineHooks hooks;
  hooks.parse = RefusingParse;
  Code_SetEngineHooks(hooks);
  // An error left from earlier could otherwise be taken for the one expected here. The second
  // reset, at the end, keeps the fatal stop from reaching later tests.
  Code_Error_ResetState();
  bool prepared = Object_Prepare();
  // The hooks go back before any check, because a failed ASSERT leaves the test at once and would
  // leave the refusing parser in place.
  Code_SetEngineHooks(saved);

  EXPECT_FALSE(prepared);
  EXPECT_STREQ(Object_Get(0)->GetEvent(ev_step, 1)->m_code->m_compileName, "Object.obj_good.BeginStep.0");
  ASSERT_NE(Code_Error_LastShown(), nullptr);
  EXPECT_NE(std::string(Code_Error_LastShown()).find("COMPILATION ERROR in code action\n"), std::string::npos);
  EXPECT_TRUE(Code_Error_Stopped());  // reported as fatal
  EXPECT_NE(console.text.find("Preparing 2 objects:\n\tObjects 0: obj_good\n\tObjects 1: obj_bad\n"),
            std::string::npos);
  Code_Error_ResetState();
}

TEST_F(ObjectTest, DeletingAnObjectReleasesItsInstances) {
  gamedata::Writer writer = NewGame();
  gamedata::AddObject(writer, Object("parent"));
  gamedata::AddObject(writer, Object("child", 0));
  Load(writer);
  auto* instance = new CRunInstance(0, 0, 100001, 1, true);
  g_InstanceHash.Insert(instance->id, instance);
  EXPECT_TRUE(Object_Delete(1));
  // The instance outlives its object and merely loses the link, so the test still owns it. It must
  // leave the hash before the delete, or the hash would keep a pointer to freed memory.
  EXPECT_EQ(instance->object, nullptr);
  EXPECT_EQ(Object_Get(0)->m_familyInstances.Count(), 0);
  g_InstanceHash.Remove(instance->id);
  delete instance;
}

}  // namespace
