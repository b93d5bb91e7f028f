// The ds map: a hash table from keys (strings or reals) to values. Its hash, bucket count and
// chaining order decide the order in which game code walks it, so they are fixed.
#pragma once
#include <cstdint>
#include <vector>

#include "core/values/Value_Script.h"

struct DSMapEntry {
  ScriptValue key;
  ScriptValue value;
};

// The complement of the standard CRC-32 over a string key's text or a real key's 8 bytes.
uint32_t DS_MapKeyHash(const ScriptValue* key);

class CDS_HashMap {
 public:
  static constexpr int32_t kDefaultBuckets = 4096;

  CDS_HashMap() : CDS_HashMap(kDefaultBuckets) {}
  explicit CDS_HashMap(int32_t buckets);  // fewer than 1 bucket gives 1
  ~CDS_HashMap();  // clears (nested structures released) and frees the buckets
  CDS_HashMap(const CDS_HashMap&) = delete;
  CDS_HashMap& operator=(const CDS_HashMap&) = delete;

  DSMapEntry* Find(const ScriptValue* key) const;
  // False (map unchanged) when the key is present; otherwise adds copies of key and value.
  bool Add(const ScriptValue* key, const ScriptValue* value);
  // True when the key was present and its value replaced; false when the pair was added.
  bool Replace(const ScriptValue* key, const ScriptValue* value);
  bool Delete(const ScriptValue* key);
  bool Exists(const ScriptValue* key) const { return Find(key) != nullptr; }
  int32_t Size() const { return m_count; }
  bool Empty() const { return m_count == 0; }
  void Clear();  // releases nested structures named by marked values
  void Assign(const CDS_HashMap* other);  // copies without marks; keeps this map's bucket count

  // Walks in iteration order: buckets upward, each chain in insertion order. Null when none.
  const ScriptValue* FindFirst() const;
  const ScriptValue* FindLast() const;
  const ScriptValue* FindNext(const ScriptValue* key) const;
  const ScriptValue* FindPrevious(const ScriptValue* key) const;
  // Calls fn(entry) for every entry in iteration order.
  template <typename Fn>
  void ForEach(Fn fn) const {
    for (int32_t b = 0; b <= m_mask; ++b)
      for (Node* n = m_buckets[b].first; n; n = n->next) fn(*n->entry);
  }

  char* WriteToString() const;  // memory-manager text ("" for an empty map)
  bool ReadFromString(const char* text);

  int32_t Mask() const { return m_mask; }
  // Unique to this map for the run: a map made later at the same address has another.
  uint64_t Serial() const { return m_serial; }

 private:
  struct Node {
    Node* previous;
    Node* next;
    uint32_t hash;
    DSMapEntry* entry;  // the storage below: one block per pair
    Node* indexNext;    // next node of the same look-up slot
    uint32_t indexHash;  // the key's hash in the look-up index
    DSMapEntry storage;
  };
  struct Bucket {
    Node* first;
    Node* last;
  };

  Node* FindNode(const ScriptValue* key) const;
  // Adds a pair whose key and value it takes over.
  void Link(uint32_t hash, const DSMapEntry& pair);
  void RemoveAll();
  const DSMapEntry* EntryAfter(const ScriptValue* key, bool previous) const;
  // The look-up index beside the fixed buckets: finds stay short however long the chains grow,
  // while the chains keep the walk order.
  Node** IndexSlot(uint32_t indexHash) const { return &m_index[indexHash & m_indexMask]; }
  void IndexAdd(Node* node);
  void IndexRemove(Node* node);
  void IndexGrow();
  // Nodes come from blocks of the map's own, freed all at once when the map is emptied.
  Node* NewNode();
  void FreeNode(Node* node);

  Bucket* m_buckets = nullptr;
  Node** m_index = nullptr;
  uint32_t m_indexMask = 0;  // slots - 1; no slots before the first pair
  bool m_mayHoldMarks = false;  // a marked value was stored since the last clear
  std::vector<Node*> m_blocks;
  int32_t m_blockUsed = 0;  // nodes taken from the last block
  int32_t m_blockSize = 0;  // nodes in the last block
  Node* m_freeNodes = nullptr;  // linked through indexNext
  int32_t m_mask = 0;
  uint64_t m_serial = 0;
  int32_t m_count = 0;
};

// Engine entry points. Pairs: count triples of key text, real and text (null takes the real).
struct DSMapPair {
  const char* key;
  double real;
  const char* text;
};
int32_t DS_MapCreateFromPairs(int count, const DSMapPair* pairs);
bool DS_MapAddReal(int32_t mapId, const char* key, double value);
bool DS_MapAddString(int32_t mapId, const char* key, const char* text);
// Destroys a map by id (its nested structures too) and frees the id.
void DS_MapDestroy(int32_t mapId);
