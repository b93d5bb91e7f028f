/*
 * Checks the timeline table and the moments inside each timeline against small games built in
 * memory. The fixture writes timeline records into a game-data writer and loads the result, and
 * the tests then reach timelines by table index through TimeLine_Get. Searches, deletions and
 * table changes are checked on moments that carry only text. The last test instead installs
 * compiled functions before loading, calls TimeLine_Prepare, and reads the order of execution from
 * g_fired.
 */
#include "World_Fixture.h"
#include "core/code/Code_Compiled.h"
#include "core/code/Error_Report.h"

namespace {

using gamedata::TimelineRecord;

std::vector<std::string> g_fired;

void FireA(CRunInstance*, CRunInstance*) { g_fired.push_back("a"); }
void FireB(CRunInstance*, CRunInstance*) { g_fired.push_back("b"); }
void FireC(CRunInstance*, CRunInstance*) { g_fired.push_back("c"); }

class TimelineTest : public WorldTest {
 protected:
  void TearDown() override {
    WorldTest::TearDown();
    // Takes out the table that a test may have installed, so the next test starts without it.
    Code_Compiled_Install(nullptr, nullptr);
  }

  // Timelines of text code; the moments of each are given by their times.
  void LoadTimelines(const std::vector<std::vector<int32_t>>& timelines) {
    gamedata::Writer writer = NewGame();
    int n = 0;
    for (const auto& times : timelines) {
      // An empty list becomes a null entry that takes a table index but no name: {{1}, {2}, {},
      // {3}} gives tl_0, tl_1, a gap, and tl_2 at index 3.
      if (times.empty()) {
        gamedata::AddNull(writer, "TMLN");
        continue;
      }
      TimelineRecord t;
      t.name = "tl_" + std::to_string(n++);
      // The text repeats the time, so a moment can still be recognised after its index changes.
      for (int32_t time : times) t.moments.push_back({time, -1, "m" + std::to_string(time)});
      gamedata::AddTimeline(writer, t);
    }
    Load(writer);
  }
};

TEST_F(TimelineTest, MomentSearches) {
  LoadTimelines({{0, 10, 20}});
  CTimeLine* t = TimeLine_Get(0);
  ASSERT_NE(t, nullptr);
  struct Case {
    double at;
    int32_t first, last;
  };
  // With no match the first search gives the count, 3, and the last search gives -1. The time is
  // not rounded: 9.5 gives 1 and 0, while 10 gives 1 and 1.
  for (Case c : {Case{5, 1, 0}, Case{25, 3, 2}, Case{-1, 0, -1}, Case{10, 1, 1}, Case{9.5, 1, 0}}) {
    EXPECT_EQ(t->FirstMomentAtOrAfter(c.at), c.first) << c.at;
    EXPECT_EQ(t->LastMomentAtOrBefore(c.at), c.last) << c.at;
  }
  EXPECT_EQ(t->GetMomentTime(3), 0);
  EXPECT_EQ(t->GetMomentEvent(-1), nullptr);
  CTimeLine empty;
  EXPECT_EQ(empty.FirstMomentAtOrAfter(5), 0);
  EXPECT_EQ(empty.LastMomentAtOrBefore(5), -1);
}

TEST_F(TimelineTest, DeletingAMomentNeedsItsExactTime) {
  LoadTimelines({{0, 10, 20}});
  CTimeLine* t = TimeLine_Get(0);
  CEvent* last = t->GetMomentEvent(2);
  t->DeleteMoment(15);
  EXPECT_EQ(t->GetMomentCount(), 3);
  t->DeleteMoment(10);
  ASSERT_EQ(t->GetMomentCount(), 2);
  EXPECT_EQ(t->GetMomentTime(1), 20);
  // The same event object moves down from index 2 to 1; it is not rebuilt.
  EXPECT_EQ(t->GetMomentEvent(1), last);
  EXPECT_STREQ(t->GetMomentEvent(1)->m_text, "m20");
  t->DeleteMoment(99);
  EXPECT_EQ(t->GetMomentCount(), 2);
}

TEST_F(TimelineTest, TableDeletionMovesLaterTimelinesDown) {
  LoadTimelines({{1}, {2}, {}, {3}});
  EXPECT_EQ(TimeLine_Count(), 4);
  EXPECT_STREQ(TimeLine_GetName(2), "<undefined>");
  EXPECT_STREQ(TimeLine_GetName(9), "<undefined>");
  EXPECT_EQ(TimeLine_Find("tl_2"), 3);
  EXPECT_EQ(TimeLine_Add(), -1);
  // The null entry moves from index 2 to 1, so the second delete fails and leaves the count at 3.
  EXPECT_TRUE(TimeLine_Delete(1));
  EXPECT_FALSE(TimeLine_Delete(1));  // now the empty slot
  EXPECT_EQ(TimeLine_Count(), 3);
  EXPECT_STREQ(TimeLine_GetName(2), "tl_2");
  EXPECT_EQ(TimeLine_Get(2)->GetMomentTime(0), 3);
}

TEST_F(TimelineTest, MomentsRunTheirBoundCodeInTimeOrder) {
  // Static because the table stays installed until TearDown, after the test body's locals are
  // gone.
  static const CompiledScriptEntry entries[] = {{"a", FireA, nullptr}, {"b", FireB, nullptr}, {"c", FireC, nullptr}};
  static const CompiledScriptTable table{entries, 3};
  static const uint8_t embedded[1] = {0};
  static const CompiledGameInfo info{0, 0, 1, embedded};
  Code_Compiled_Install(&info, &table);

  gamedata::Writer writer = NewGame();
  gamedata::CodeBuilder exit;
  exit.Exit();
  for (const char* name : {"a", "b", "c"}) writer.AddCode(name, exit);
  TimelineRecord t;
  t.name = "tl";
  // The second number picks the code entry: 2, 0, 1 in time order gives c, a, b.
  t.moments = {{0, 2, ""}, {5, 0, ""}, {30, 1, ""}};
  gamedata::AddTimeline(writer, t);
  Load(writer);
  ASSERT_TRUE(TimeLine_Prepare());

  g_fired.clear();
  // Starting at -0.5 leaves out a moment at -1 but takes the one at 0; the end, 30, is included.
  CTimeLine* timeline = TimeLine_Get(0);
  // The moments passed when the position moves from -1 to 30.
  for (int32_t i = timeline->FirstMomentAtOrAfter(-1 + 0.5); i <= timeline->LastMomentAtOrBefore(30); ++i)
    timeline->GetMomentEvent(i)->Execute(nullptr, nullptr);
  EXPECT_EQ(g_fired, (std::vector<std::string>{"c", "a", "b"}));
}

}  // namespace
