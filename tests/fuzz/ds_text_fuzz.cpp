// Feeds arbitrary text to every data-structure text reader, then writes the result back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Memory_Manager.h"
#include "library/DS_Grid.h"
#include "library/DS_List.h"
#include "library/DS_Map.h"
#include "library/DS_PriorityQueue.h"
#include "library/DS_Queue.h"
#include "library/DS_Stack.h"

namespace {

template <typename T>
void ReadAndWrite(T& structure, const char* text) {
  structure.ReadFromString(text);
  MemoryManager::Free(structure.WriteToString());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The readers take zero-terminated text; an embedded zero ends it, as it would for game code.
  std::string text(reinterpret_cast<const char*>(data), size);
  const char* t = text.c_str();

  CDS_Stack stack;
  CDS_Queue queue;
  CDS_List list;
  CDS_Priority priority;
  CDS_Grid grid(2, 2);
  CDS_HashMap map(16);
  ReadAndWrite(stack, t);
  ReadAndWrite(queue, t);
  ReadAndWrite(list, t);
  ReadAndWrite(priority, t);
  ReadAndWrite(grid, t);
  ReadAndWrite(map, t);

  // What was read must survive the container operations that walk it.
  list.Sort(true);
  grid.SortColumn(0, 1);
  ScriptValue out;
  while (queue.Dequeue(&out)) ScriptValue_Free(&out);
  return 0;
}
