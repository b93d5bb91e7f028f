#include <gtest/gtest.h>

#include "world/instances/Instance_Hash.h"

namespace {

// The table keeps its last answer: every change that could make it stale must drop it.
TEST(InstanceHash, LookUpsFollowRemovalsOfTheLastAnswer) {
  CHashTable<int> table;
  int a = 1, b = 2, c = 3;
  table.Insert(100001, &a);
  table.Insert(100001 + CHashTable<int>::kBuckets, &b);  // same bucket
  EXPECT_EQ(table.Find(100001), &a);
  EXPECT_EQ(table.Find(100001), &a);

  EXPECT_EQ(table.Remove(100001), &a);
  EXPECT_EQ(table.Find(100001), nullptr);
  EXPECT_EQ(table.Find(100001 + CHashTable<int>::kBuckets), &b);

  // A key shared in passing: the first node answers until its value is removed.
  table.Insert(100002, &a);
  table.Insert(100002, &c);
  EXPECT_EQ(table.Find(100002), &a);
  EXPECT_TRUE(table.RemoveValue(100002, &a));
  EXPECT_EQ(table.Find(100002), &c);

  table.Clear();
  EXPECT_EQ(table.Find(100002), nullptr);
  EXPECT_EQ(table.Find(100001 + CHashTable<int>::kBuckets), nullptr);
  table.Insert(100002, &b);
  EXPECT_EQ(table.Find(100002), &b);
}

}  // namespace
