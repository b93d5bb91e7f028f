// Per-event object lists: for each event type and number, the objects that have (or inherit)
// that event, in ascending object index; and the pairs of objects with a collision event.
#pragma once
#include <cstdint>
#include <vector>

constexpr int kEventListNumbers = 256;

struct CollisionPair {
  int32_t a;  // a <= b
  int32_t b;
};

void Object_BuildEventLists();
void Object_BuildEventList(int32_t type, int32_t lastNumber);
void Object_BuildCollisionPairs();
void Object_FreeEventLists();

// The objects of list (type, number); empty for numbers outside 0-255.
const std::vector<int32_t>& Object_EventList(int32_t type, int32_t number);
const std::vector<CollisionPair>& Object_CollisionPairs();
