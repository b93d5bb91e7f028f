// The ds map: a hash table from keys (strings or reals) to values. Its hash, bucket count and
// chaining order decide the order in which game code walks it, so they are fixed.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/values/Number_Convert.h"
#include "core/values/Value_Script.h"

struct DSMapEntry {
  ScriptValue key;
  ScriptValue value;
};

// The complement of the standard CRC-32 over a string key's text or a real key's 8 bytes.
uint32_t DS_MapKeyHash(const ScriptValue* key);

// The look-up index's hash of a whole number (its bits as a 64-bit integer), before any scattering.
inline uint32_t DS_MapFoldedHash(uint64_t u) { return static_cast<uint32_t>(u ^ (u >> 10) ^ (u >> 20) ^ (u >> 40)); }

class CDS_HashMap {
 public:
  static constexpr int32_t kDefaultBuckets = 4096;

  CDS_HashMap() : CDS_HashMap(kDefaultBuckets) {}
  explicit CDS_HashMap(int32_t buckets);  // fewer than 1 bucket gives 1
  ~CDS_HashMap();  // clears (nested structures released)
  CDS_HashMap(const CDS_HashMap&) = delete;
  CDS_HashMap& operator=(const CDS_HashMap&) = delete;

  // The entry stays at its address until a pair is deleted (deleting may close up the storage).
  DSMapEntry* Find(const ScriptValue* key) const {
    if (m_reals != nullptr) MakeNodes();
    if (m_index != nullptr) return FindIndexed(key);
    Node* n = DenseNode(key);
    return n ? &n->entry : nullptr;
  }
  // The value under key without making the pair an entry: 1 with a plain real in *real, 0 when
  // the key is absent, kNotPlain when the value is anything else (Find gives it).
  static constexpr int kNotPlain = -1;
  int FindReal(const ScriptValue* key, double* real) const {
    if (m_reals != nullptr) {
      uint32_t number;
      if (!CountingKey(key, m_used, &number)) return 0;
      *real = m_reals[number];
      return 1;
    }
    const DSMapEntry* e = Find(key);
    if (e == nullptr) return 0;
    if (e->value.kind != VALUE_REAL) return kNotPlain;
    *real = e->value.real;
    return 1;
  }
  // The value under a real key in a map of values only; null for any other map or key (FindReal
  // then answers).
  const double* CountingValue(double key) const {
    uint32_t number;
    return m_reals != nullptr && CountingNumber(key, m_used, &number) ? &m_reals[number] : nullptr;
  }
  // False (map unchanged) when the key is present; otherwise adds copies of key and value.
  bool Add(const ScriptValue* key, const ScriptValue* value) {
    return (key->kind == VALUE_REAL && value->kind == VALUE_REAL && AppendReal(key->real, value->real)) ||
           Put(key, value, false);
  }
  // The usual add to a map of values only, for callers that hold plain reals: the next counting
  // number, with room for it. Inline, and false (nothing done) for any other add.
  bool AppendReal(double key, double value) {
    uint32_t number = m_used;
    if (number >= m_realsCapacity) return false;
    if (std::bit_cast<uint64_t>(key) != std::bit_cast<uint64_t>(static_cast<double>(number))) return false;
    m_reals[number] = value;
    m_used = m_count = number + 1;
    return true;
  }
  // True when the key was present and its value replaced; false when the pair was added.
  bool Replace(const ScriptValue* key, const ScriptValue* value);
  bool Delete(const ScriptValue* key);
  bool Exists(const ScriptValue* key) const {
    uint32_t number;
    return m_reals != nullptr ? CountingKey(key, m_used, &number) : Find(key) != nullptr;
  }
  int32_t Size() const { return m_count; }
  bool Empty() const { return m_count == 0; }
  void Clear();  // releases nested structures named by marked values
  void Assign(const CDS_HashMap* other);  // copies without marks; keeps this map's bucket count

  // Walks in iteration order: buckets upward, each chain in insertion order. Null when none.
  const ScriptValue* FindFirst() const;
  const ScriptValue* FindLast() const;
  const ScriptValue* FindNext(const ScriptValue* key) const;
  const ScriptValue* FindPrevious(const ScriptValue* key) const;
  // Calls fn(entry) for every entry in iteration order; fn must not add or delete pairs.
  template <typename Fn>
  void ForEach(Fn fn) const {
    const std::vector<uint32_t>& order = WalkOrder();
    for (std::size_t i = 0; i < order.size(); ++i) fn(NodeAt(order[i]).entry);
  }

  char* WriteToString() const;  // memory-manager text ("" for an empty map)
  bool ReadFromString(const char* text);

  int32_t Mask() const { return m_mask; }
  // Unique to this map for the run: a map made later at the same address has another.
  uint64_t Serial() const { return m_serial; }

 private:
  // Pairs sit in insertion order in blocks that double in size (16, 16, 32, 64... nodes), so a
  // node keeps its address while the map grows and a node's number finds it in two steps.
  // Deleting leaves a hole, closed up once holes outnumber the pairs.
  struct Node {
    uint32_t hash;       // the key hash, which decides the walk order (once hashed)
    uint32_t indexHash;  // the key's hash in the look-up index
    bool live;
    bool hashed;  // whole-number keys get their key hash when a walk first needs it
    DSMapEntry entry;
  };
  // An open-addressed look-up index of node numbers + 1 (0: free slot). A map whose keys are the
  // whole numbers 0, 1, 2... added in that order has none: node n holds the key n, so a look-up
  // goes straight to its node. Any other add, or a delete, builds the index.
  struct Slot {
    uint32_t hash;
    uint32_t node;
  };
  static constexpr int kMaxBlocks = 29;

  static int BlockOf(uint32_t n) { return static_cast<int>(std::bit_width(n >> 4)); }
  static uint32_t BlockBase(int block) { return (8u << block) & ~15u; }
  static uint32_t BlockNodes(int block) { return block == 0 ? 16u : BlockBase(block); }
  Node& NodeAt(uint32_t n) const {
    int block = BlockOf(n);
    return m_blocks[block][n - BlockBase(block)];
  }

  // A whole-number key probing further than this from its home slot scatters the index.
  static constexpr uint32_t kLongRun = 64;

  uint32_t IndexHash(const ScriptValue* key, uint32_t keyHash) const;
  uint32_t IndexHashOf(const ScriptValue* key) const;
  void Scatter();
  Node* FindNode(const ScriptValue* key) const;
  DSMapEntry* FindIndexed(const ScriptValue* key) const;  // Find with an index
  // FindNode without an index; inline, as look-ups in counting maps come one per call.
  Node* DenseNode(const ScriptValue* key) const {
    if (key->Kind() == VALUE_STRING) return nullptr;
    double d = key->real;
    if (!(d >= 0.0 && d < static_cast<double>(m_used))) return nullptr;
    auto number = static_cast<uint32_t>(d);
    if (static_cast<double>(number) != d) return nullptr;
    Node& n = NodeAt(number);
    // The same kind and the same bits of the real: -0 is not the key 0.
    bool same = n.entry.key.Kind() == key->Kind() &&
                std::bit_cast<uint64_t>(n.entry.key.real) == std::bit_cast<uint64_t>(d);
    return same ? &n : nullptr;
  }
  // Put without an index: 1 added, 0 present, kNotDense when the key needs the index.
  static constexpr int kNotDense = -1;
  // A map whose pairs are (0, v0), (1, v1)... added in that order, all plain reals, keeps only the
  // values: an eighth of the memory, and a look-up is one load. Anything that needs the pairs as
  // nodes (a walk, a delete, any other add or store, an entry pointer) makes them first, exactly
  // as the adds would have, and the map goes on from there.
  // True with the number in *number when key is the plain real count n for some n < limit (not -0).
  static bool CountingKey(const ScriptValue* key, uint32_t limit, uint32_t* number) {
    return key->Kind() == VALUE_REAL && CountingNumber(key->real, limit, number);
  }
  static bool CountingNumber(double d, uint32_t limit, uint32_t* number) {
    // Truncation answers the lowest 64-bit number for NaN and anything out of range, which the
    // unsigned bound then refuses, as it does negatives; the round trip refuses fractions and -0.
    auto truncated = static_cast<uint64_t>(Convert::TruncToInt64(d));
    if (truncated >= limit) return false;
    *number = static_cast<uint32_t>(truncated);
    return std::bit_cast<uint64_t>(static_cast<double>(*number)) == std::bit_cast<uint64_t>(d);
  }
  // Put for a map of values only (or an empty map that may become one): 1 added, 0 present,
  // kNotDense when the pair needs nodes.
  int PutReal(const ScriptValue* key, const ScriptValue* value, bool replace);
  // The nodes of a map of values only; the map's contents and every answer stay as they were.
  void MakeNodes() const;
  void MakeNodesNow();
  int PutDense(const ScriptValue* key, const ScriptValue* value, bool replace);
  // A new node after the last, its pair still to be stored; NoteStored then records what it holds.
  Node* NewNode(uint32_t hash, uint32_t indexHash, bool hashed);
  void AddBlock(int block);  // the block a new node goes into when it is its first
  void NoteStored(const DSMapEntry& entry);
  // Adds a node (taking over key and value) and answers its number.
  uint32_t Append(uint32_t hash, uint32_t indexHash, const DSMapEntry& pair, bool hashed);
  void IndexBuild();  // an index over the nodes, for a map that had none
  // Adds the pair when the key is absent (true); otherwise false, the value replaced if asked.
  bool Put(const ScriptValue* key, const ScriptValue* value, bool replace);
  void ReplaceValue(DSMapEntry* entry, const ScriptValue* value);
  // Adds a pair whose key and value it takes over.
  void Link(uint32_t hash, const DSMapEntry& pair);
  void LinkAt(uint32_t slot, uint32_t hash, uint32_t indexHash, const DSMapEntry& pair, bool hashed = true);
  void RemoveAll();
  const DSMapEntry* EntryAfter(const ScriptValue* key, bool previous) const;
  // The free slot where a key of this index hash goes; grows the index first when it must.
  uint32_t FreeSlot(uint32_t indexHash);
  uint32_t FreeSlotOf(uint32_t indexHash) const {
    uint32_t s = indexHash & m_indexMask;
    while (m_index[s].node != 0) s = (s + 1) & m_indexMask;
    return s;
  }
  void IndexRebuild(uint32_t slots);
  void IndexRemove(uint32_t slot);
  void CloseHoles();
  // Node numbers in iteration order: buckets upward, each in insertion order. Built when a walk
  // needs it after the keys changed.
  const std::vector<uint32_t>& WalkOrder() const;

  Node* m_blocks[kMaxBlocks] = {};
  double* m_reals = nullptr;  // non-null: the map holds values only, pair n is (n, m_reals[n])
  uint32_t m_realsCapacity = 0;
  uint32_t m_used = 0;   // node numbers (or values) handed out, holes included
  uint32_t m_holes = 0;
  Slot* m_index = nullptr;  // null: no index, the keys are the node numbers
  uint32_t m_indexMask = 0;  // slots - 1; no slots before the first pair
  bool m_scatter = false;  // whole numbers are hashed by the multiply
  bool m_mayHoldMarks = false;  // a marked value was stored since the last clear
  bool m_mayOwnMemory = false;  // a key or value other than a plain real was stored since then
  mutable bool m_walkValid = false;
  mutable std::vector<uint32_t> m_walk;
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
