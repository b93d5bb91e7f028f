#include "library/DS_Map.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

#include "core/Memory_Manager.h"
#include "core/text/Text_Crc32.h"
#include "library/DS_Values.h"

uint32_t DS_MapKeyHash(const ScriptValue* key) {
  if (key->Kind() == VALUE_STRING) return Crc32_String(key->text ? key->text : "");
  uint64_t bits;
  std::memcpy(&bits, &key->real, 8);
  return Crc32_Word64(bits);
}

namespace {
// Keys with equal hashes are told apart by value: same kind, then the same text or the same
// bits of the real (the bits the hash was taken over).
bool SameKey(const ScriptValue* stored, const ScriptValue* key) {
  uint32_t kind = stored->Kind();
  if (kind != key->Kind()) return false;
  if (kind == VALUE_STRING) {
    const char* a = stored->text ? stored->text : "";
    const char* b = key->text ? key->text : "";
    return std::strcmp(a, b) == 0;
  }
  return std::memcmp(&stored->real, &key->real, sizeof(double)) == 0;
}

// Equality of the walk operations: kind word cut to 24 bits, texts byte for byte, reals exact.
bool WalkKeyEquals(const ScriptValue* stored, const ScriptValue* key) {
  if (stored->Kind() != key->kind) return false;
  if (stored->Kind() == VALUE_STRING) {
    if (!stored->text || !key->text) return stored->text == key->text;
    return std::strcmp(stored->text, key->text) == 0;
  }
  return stored->real == key->real;
}

// True with the whole number in *whole when the key is a real without a fraction.
bool WholeKey(const ScriptValue* key, int64_t* whole) {
  if (key->Kind() == VALUE_STRING) return false;
  double d = key->real;
  if (!(d > -9.0e18 && d < 9.0e18)) return false;
  *whole = static_cast<int64_t>(d);
  return static_cast<double>(*whole) == d;
}

// The look-up index's hash of a whole number. Folding the higher bits down keeps the hash a
// one-to-one map of the low bits, so keys counting upward take distinct neighbouring slots, and
// keys spaced by powers of two still differ in the low bits. Keys the folding piles up in one
// run of slots switch the map to a multiply that scatters them.
uint32_t WholeIndexHash(int64_t whole, bool scatter) {
  auto u = static_cast<uint64_t>(whole);
  if (scatter) {
    u ^= u >> 32;
    return static_cast<uint32_t>((u * 0x9E3779B97F4A7C15ull) >> 32);
  }
  return DS_MapFoldedHash(u);
}

// Blocks freed by maps are kept, one of each power-of-two size up to 4 MB, for the next map that
// grows: games make and drop maps all the time, and memory already touched costs no page faults.
thread_local bool t_sparesGone = false;  // maps destroyed during thread exit free directly

class SpareBlocks {
 public:
  SpareBlocks() = default;
  SpareBlocks(const SpareBlocks&) = delete;
  SpareBlocks& operator=(const SpareBlocks&) = delete;
  ~SpareBlocks() {
    for (void* p : m_spare) ::operator delete(p);
    t_sparesGone = true;
  }
  void* Take(size_t bytes) {
    int size = SizeClass(bytes);
    if (size >= 0 && m_spare[size] != nullptr) return std::exchange(m_spare[size], nullptr);
    return ::operator new(bytes);
  }
  void Give(void* block, size_t bytes) {
    int size = SizeClass(bytes);
    if (size >= 0 && m_spare[size] == nullptr)
      m_spare[size] = block;
    else
      ::operator delete(block);
  }

 private:
  static constexpr int kClasses = 23;  // up to 4 MB
  static int SizeClass(size_t bytes) {
    if (!std::has_single_bit(bytes)) return -1;
    int size = std::countr_zero(bytes);
    return size < kClasses ? size : -1;
  }
  void* m_spare[kClasses] = {};
};

thread_local SpareBlocks t_spares;

void* TakeBlock(size_t bytes) { return t_sparesGone ? ::operator new(bytes) : t_spares.Take(bytes); }

void GiveBlock(void* block, size_t bytes) {
  if (t_sparesGone)
    ::operator delete(block);
  else
    t_spares.Give(block, bytes);
}
}  // namespace

CDS_HashMap::CDS_HashMap(int32_t buckets) {
  static uint64_t s_nextSerial = 1;
  m_serial = s_nextSerial++;
  if (buckets < 1) buckets = 1;
  m_mask = buckets - 1;
}

CDS_HashMap::~CDS_HashMap() { Clear(); }

// Whole-number keys have a cheaper hash in the index; any other key uses the walk order's.
uint32_t CDS_HashMap::IndexHash(const ScriptValue* key, uint32_t keyHash) const {
  int64_t whole;
  return WholeKey(key, &whole) ? WholeIndexHash(whole, m_scatter) : keyHash;
}

// The same without a key hash at hand: only keys that need it have one computed.
uint32_t CDS_HashMap::IndexHashOf(const ScriptValue* key) const {
  int64_t whole;
  return WholeKey(key, &whole) ? WholeIndexHash(whole, m_scatter) : DS_MapKeyHash(key);
}

void CDS_HashMap::Scatter() {
  m_scatter = true;
  for (uint32_t n = 0; n < m_used; ++n) {
    Node& node = NodeAt(n);
    if (node.live) node.indexHash = IndexHash(&node.entry.key, node.hash);
  }
  IndexRebuild(m_indexMask + 1);
}

void CDS_HashMap::IndexRebuild(uint32_t slots) {
  Slot* old = m_index;
  uint32_t oldSlots = old == nullptr ? 0 : m_indexMask + 1;
  m_index = static_cast<Slot*>(TakeBlock(sizeof(Slot) * slots));
  std::memset(static_cast<void*>(m_index), 0, sizeof(Slot) * slots);
  m_indexMask = slots - 1;
  if (old != nullptr && slots > oldSlots) {
    // Growing: the old slots hold every hash, so the nodes need not be read.
    for (uint32_t i = 0; i < oldSlots; ++i)
      if (old[i].node != 0) m_index[FreeSlotOf(old[i].hash)] = old[i];
  } else {
    for (uint32_t n = 0; n < m_used; ++n) {
      const Node& node = NodeAt(n);
      if (node.live) m_index[FreeSlotOf(node.indexHash)] = Slot{node.indexHash, n + 1};
    }
  }
  if (old != nullptr) GiveBlock(old, sizeof(Slot) * oldSlots);
}

void CDS_HashMap::IndexBuild() {
  uint32_t slots = 16;
  while (static_cast<uint64_t>(m_count + 1) * 2 > slots) slots *= 2;
  IndexRebuild(slots);
}

uint32_t CDS_HashMap::FreeSlot(uint32_t indexHash) {
  if (m_index == nullptr) IndexBuild();
  // At most half full, so that probes stay short.
  uint32_t slots = m_indexMask + 1;
  if (static_cast<uint64_t>(m_count + 1) * 2 > slots) IndexRebuild(slots * 2);
  return FreeSlotOf(indexHash);
}

void CDS_HashMap::IndexRemove(uint32_t slot) {
  // Linear probing without tombstones: later slots of the run move back into the gap when the
  // gap lies on their way from their home slot.
  uint32_t gap = slot;
  for (uint32_t s = (gap + 1) & m_indexMask; m_index[s].node != 0; s = (s + 1) & m_indexMask) {
    uint32_t home = m_index[s].hash & m_indexMask;
    if (((s - home) & m_indexMask) >= ((s - gap) & m_indexMask)) {
      m_index[gap] = m_index[s];
      gap = s;
    }
  }
  m_index[gap] = Slot{0, 0};
}

CDS_HashMap::Node* CDS_HashMap::FindNode(const ScriptValue* key) const {
  if (m_index == nullptr) return DenseNode(key);
  uint32_t indexHash = IndexHashOf(key);
  for (uint32_t s = indexHash & m_indexMask; m_index[s].node != 0; s = (s + 1) & m_indexMask) {
    if (m_index[s].hash != indexHash) continue;
    Node& n = NodeAt(m_index[s].node - 1);
    if (SameKey(&n.entry.key, key)) return &n;
  }
  return nullptr;
}

DSMapEntry* CDS_HashMap::FindIndexed(const ScriptValue* key) const {
  Node* n = FindNode(key);
  return n ? &n->entry : nullptr;
}

void CDS_HashMap::AddBlock(int block) {
  m_blocks[block] = static_cast<Node*>(TakeBlock(sizeof(Node) * BlockNodes(block)));
}

// Inline: every add comes here, and a block is taken only when the node is its first.
inline CDS_HashMap::Node* CDS_HashMap::NewNode(uint32_t hash, uint32_t indexHash, bool hashed) {
  uint32_t number = m_used;
  int block = BlockOf(number);
  if (m_blocks[block] == nullptr) [[unlikely]] AddBlock(block);
  Node* node = new (&m_blocks[block][number - BlockBase(block)]) Node;
  node->hash = hash;
  node->indexHash = indexHash;
  node->live = true;
  node->hashed = hashed;
  ++m_used;
  ++m_count;
  m_walkValid = false;
  return node;
}

void CDS_HashMap::NoteStored(const DSMapEntry& entry) {
  if (DS_HasMark(&entry.value)) m_mayHoldMarks = true;
  if (!DS_IsPlainReal(&entry.key) || !DS_IsPlainReal(&entry.value)) m_mayOwnMemory = true;
}

uint32_t CDS_HashMap::Append(uint32_t hash, uint32_t indexHash, const DSMapEntry& pair, bool hashed) {
  Node* node = NewNode(hash, indexHash, hashed);
  node->entry = pair;
  NoteStored(pair);
  return m_used - 1;
}

void CDS_HashMap::LinkAt(uint32_t slot, uint32_t hash, uint32_t indexHash, const DSMapEntry& pair, bool hashed) {
  m_index[slot] = Slot{indexHash, Append(hash, indexHash, pair, hashed) + 1};
}

int CDS_HashMap::PutDense(const ScriptValue* key, const ScriptValue* value, bool replace) {
  if (key->Kind() == VALUE_STRING) return kNotDense;
  double d = key->real;  // -0 passes as 0 here; the stored key's bits tell them apart below
  if (!(d >= 0.0 && d <= static_cast<double>(m_used))) return kNotDense;
  auto number = static_cast<uint32_t>(d);
  if (static_cast<double>(number) != d) return kNotDense;
  if (number == m_used) {
    Node* node = NewNode(0, WholeIndexHash(number, false), false);
    DS_CopyValue(&node->entry.key, key);
    DS_CopyValue(&node->entry.value, value);
    NoteStored(node->entry);
    return 1;
  }
  DSMapEntry& entry = NodeAt(number).entry;
  if (!SameKey(&entry.key, key)) return kNotDense;  // the other zero
  if (replace) ReplaceValue(&entry, value);
  return 0;
}

void CDS_HashMap::Link(uint32_t hash, const DSMapEntry& pair) {
  uint32_t indexHash = IndexHash(&pair.key, hash);
  LinkAt(FreeSlot(indexHash), hash, indexHash, pair);
}

void CDS_HashMap::MakeNodes() const {
  // Only the storage changes: every answer the map gives stays the same.
  const_cast<CDS_HashMap*>(this)->MakeNodesNow();
}

void CDS_HashMap::MakeNodesNow() {
  if (m_reals == nullptr) return;
  double* reals = std::exchange(m_reals, nullptr);
  uint32_t capacity = std::exchange(m_realsCapacity, 0);
  uint32_t count = std::exchange(m_used, 0);
  m_count = 0;
  for (uint32_t n = 0; n < count; ++n) {
    Node* node = NewNode(0, WholeIndexHash(n, false), false);
    node->entry.key = ScriptValue_Real(n);
    node->entry.value = ScriptValue_Real(reals[n]);
  }
  GiveBlock(reals, sizeof(double) * capacity);
}

int CDS_HashMap::PutReal(const ScriptValue* key, const ScriptValue* value, bool replace) {
  uint32_t number;
  if (m_reals != nullptr && CountingKey(key, m_used, &number)) {
    if (!replace) return 0;
    if (value->kind != VALUE_REAL) return kNotDense;
    m_reals[number] = value->real;
    return 0;
  }
  // Only the next counting number as a plain real, to a plain real, is added: -0 is a key of its own.
  if (key->kind != VALUE_REAL || value->kind != VALUE_REAL ||
      std::bit_cast<uint64_t>(key->real) != std::bit_cast<uint64_t>(static_cast<double>(m_used)))
    return kNotDense;
  if (m_used == m_realsCapacity) {
    constexpr uint32_t kMostReals = 1u << 28;  // beyond, the nodes' own limits apply
    if (m_realsCapacity >= kMostReals) return kNotDense;
    uint32_t capacity = m_realsCapacity == 0 ? 16 : m_realsCapacity * 2;
    auto* reals = static_cast<double*>(TakeBlock(sizeof(double) * capacity));
    if (m_reals != nullptr) {
      std::memcpy(reals, m_reals, sizeof(double) * m_used);
      GiveBlock(m_reals, sizeof(double) * m_realsCapacity);
    }
    m_reals = reals;
    m_realsCapacity = capacity;
  }
  m_reals[m_used] = value->real;
  m_used = m_count = m_used + 1;
  return 1;
}

bool CDS_HashMap::Put(const ScriptValue* key, const ScriptValue* value, bool replace) {
  if (m_index == nullptr && (m_reals != nullptr || m_used == 0)) {
    int put = PutReal(key, value, replace);
    if (put != kNotDense) return put == 1;
    MakeNodesNow();
  }
  if (m_index == nullptr) {
    int dense = PutDense(key, value, replace);
    if (dense != kNotDense) return dense == 1;
  }
  // One probe both looks for the key and finds the slot a new pair takes.
  int64_t whole;
  bool isWhole = WholeKey(key, &whole);
  uint32_t hash = isWhole ? 0 : DS_MapKeyHash(key);
  uint32_t indexHash = isWhole ? WholeIndexHash(whole, m_scatter) : hash;
  uint32_t s = FreeSlot(indexHash);
  uint32_t home = indexHash & m_indexMask;
  for (uint32_t t = home; t != s; t = (t + 1) & m_indexMask) {
    if (m_index[t].hash != indexHash) continue;
    DSMapEntry& entry = NodeAt(m_index[t].node - 1).entry;
    if (!SameKey(&entry.key, key)) continue;
    if (replace) ReplaceValue(&entry, value);
    return false;
  }
  if (isWhole && !m_scatter && ((s - home) & m_indexMask) > kLongRun) {
    Scatter();
    return Put(key, value, replace);
  }
  DSMapEntry entry;
  DS_CopyValue(&entry.key, key);
  DS_CopyValue(&entry.value, value);
  LinkAt(s, hash, indexHash, entry, !isWhole);
  return true;
}

void CDS_HashMap::ReplaceValue(DSMapEntry* entry, const ScriptValue* value) {
  ScriptValue copy;
  DS_CopyValue(&copy, value);
  if (DS_HasMark(&copy)) m_mayHoldMarks = true;
  if (!DS_IsPlainReal(&copy)) m_mayOwnMemory = true;
  DS_ReleaseValue(&entry->value);
  entry->value = copy;
}

bool CDS_HashMap::Replace(const ScriptValue* key, const ScriptValue* value) { return !Put(key, value, true); }

bool CDS_HashMap::Delete(const ScriptValue* key) {
  uint32_t number;
  if (m_reals != nullptr) {
    if (!CountingKey(key, m_used, &number)) return false;
    MakeNodesNow();
  }
  if (m_index == nullptr) {
    if (DenseNode(key) == nullptr) return false;
    IndexBuild();
  }
  uint32_t indexHash = IndexHashOf(key);
  for (uint32_t s = indexHash & m_indexMask; m_index[s].node != 0; s = (s + 1) & m_indexMask) {
    if (m_index[s].hash != indexHash) continue;
    Node& n = NodeAt(m_index[s].node - 1);
    if (!SameKey(&n.entry.key, key)) continue;
    IndexRemove(s);
    DS_ReleaseValue(&n.entry.key);
    DS_ReleaseValue(&n.entry.value);
    n.live = false;
    --m_count;
    ++m_holes;
    m_walkValid = false;
    if (m_holes > 32 && m_holes > static_cast<uint32_t>(m_count)) CloseHoles();
    return true;
  }
  return false;
}

void CDS_HashMap::CloseHoles() {
  uint32_t kept = 0;
  for (uint32_t n = 0; n < m_used; ++n) {
    Node& node = NodeAt(n);
    if (!node.live) continue;
    if (kept != n) std::memcpy(static_cast<void*>(&NodeAt(kept)), &node, sizeof(Node));
    ++kept;
  }
  m_used = kept;
  m_holes = 0;
  IndexRebuild(m_indexMask + 1);
}

void CDS_HashMap::RemoveAll() {
  // Blocks in the order they were filled, which walks memory far faster than the walk order;
  // pairs of plain reals own nothing and need no pass at all.
  for (uint32_t n = 0; m_mayOwnMemory && n < m_used; ++n) {
    Node& node = NodeAt(n);
    if (!node.live) continue;
    DS_ReleaseValue(&node.entry.key);
    DS_ReleaseValue(&node.entry.value);
  }
  for (int b = 0; b < kMaxBlocks; ++b) {
    if (m_blocks[b] == nullptr) continue;
    GiveBlock(m_blocks[b], sizeof(Node) * BlockNodes(b));
    m_blocks[b] = nullptr;
  }
  if (m_index != nullptr) GiveBlock(m_index, sizeof(Slot) * (m_indexMask + 1));
  if (m_reals != nullptr) GiveBlock(m_reals, sizeof(double) * m_realsCapacity);
  m_reals = nullptr;
  m_realsCapacity = 0;
  m_index = nullptr;
  m_indexMask = 0;
  m_used = m_holes = 0;
  m_scatter = false;
  m_mayOwnMemory = false;
  m_walk.clear();
  m_walk.shrink_to_fit();
  m_walkValid = false;
  m_mayHoldMarks = false;
  m_count = 0;
}

const std::vector<uint32_t>& CDS_HashMap::WalkOrder() const {
  MakeNodes();  // first: a walk of the map before it held values only may be on record
  if (m_walkValid) return m_walk;
  for (uint32_t n = 0; n < m_used; ++n) {
    Node& node = NodeAt(n);
    if (node.live && !node.hashed) {
      node.hash = DS_MapKeyHash(&node.entry.key);
      node.hashed = true;
    }
  }
  m_walk.clear();
  m_walk.reserve(static_cast<size_t>(m_count));
  auto mask = static_cast<uint32_t>(m_mask);
  if (mask <= 65535 && static_cast<uint64_t>(m_count) * 8 > mask) {
    // A counting sort by bucket; nodes are visited in insertion order, so each bucket keeps it.
    // Maps with few pairs for their buckets sort the pairs instead, which costs no pass over
    // every bucket.
    std::vector<uint32_t> start(mask + 2, 0);
    for (uint32_t n = 0; n < m_used; ++n)
      if (NodeAt(n).live) ++start[(NodeAt(n).hash & mask) + 1];
    for (uint32_t b = 1; b <= mask + 1; ++b) start[b] += start[b - 1];
    m_walk.resize(static_cast<size_t>(m_count));
    for (uint32_t n = 0; n < m_used; ++n)
      if (NodeAt(n).live) m_walk[start[NodeAt(n).hash & mask]++] = n;
  } else {
    std::vector<uint64_t> keys;
    keys.reserve(static_cast<size_t>(m_count));
    for (uint32_t n = 0; n < m_used; ++n)
      if (NodeAt(n).live) keys.push_back((static_cast<uint64_t>(NodeAt(n).hash & mask) << 32) | n);
    std::sort(keys.begin(), keys.end());
    for (uint64_t k : keys) m_walk.push_back(static_cast<uint32_t>(k));
  }
  m_walkValid = true;
  return m_walk;
}

void CDS_HashMap::Clear() {
  DSRelease release(this);
  // The pairs in the order they were stored: which nested structure goes first changes nothing
  // that can be seen, and the walk order would cost a sort of every bucket for each map.
  if (m_mayHoldMarks) MakeNodesNow();
  for (uint32_t n = 0; m_mayHoldMarks && n < m_used; ++n) {
    Node& node = NodeAt(n);
    if (!node.live || !DS_HasMark(&node.entry.value)) continue;
    // The mark is taken off first so the entry never names a structure that is gone.
    ScriptValue nested = node.entry.value;
    DS_Unmark(&node.entry.value);
    node.entry.value.real = 0;
    DS_ReleaseNested(&nested);
  }
  RemoveAll();
}

void CDS_HashMap::Assign(const CDS_HashMap* other) {
  if (other == this) return;
  RemoveAll();
  if (!other) return;
  other->ForEach([this](const DSMapEntry& source) {
    DSMapEntry entry;
    DS_CopyValue(&entry.key, &source.key);
    DS_CopyValue(&entry.value, &source.value);
    DS_Unmark(&entry.key);
    DS_Unmark(&entry.value);
    entry.key.kind &= kValueKindMask;
    entry.value.kind &= kValueKindMask;
    Link(DS_MapKeyHash(&entry.key), entry);
  });
}

const ScriptValue* CDS_HashMap::FindFirst() const {
  const std::vector<uint32_t>& order = WalkOrder();
  return order.empty() ? nullptr : &NodeAt(order.front()).entry.key;
}

const ScriptValue* CDS_HashMap::FindLast() const {
  const std::vector<uint32_t>& order = WalkOrder();
  return order.empty() ? nullptr : &NodeAt(order.back()).entry.key;
}

// The entry after (or before) the first entry whose key equals key by value; null at either end
// of the walk or when no key matches.
const DSMapEntry* CDS_HashMap::EntryAfter(const ScriptValue* key, bool previous) const {
  const std::vector<uint32_t>& order = WalkOrder();
  // The key's own pair, when the map holds it, is where the walk goes on from: comparing by value
  // alone would take -0 for 0 and send a walk over a map holding both round for ever.
  const DSMapEntry* own = Find(key);
  for (size_t i = 0; i < order.size(); ++i) {
    const DSMapEntry* at = &NodeAt(order[i]).entry;
    if (own ? at != own : !WalkKeyEquals(&at->key, key)) continue;
    if (previous) return i == 0 ? nullptr : &NodeAt(order[i - 1]).entry;
    return i + 1 == order.size() ? nullptr : &NodeAt(order[i + 1]).entry;
  }
  return nullptr;
}

const ScriptValue* CDS_HashMap::FindNext(const ScriptValue* key) const {
  const DSMapEntry* e = EntryAfter(key, false);
  return e ? &e->key : nullptr;
}

const ScriptValue* CDS_HashMap::FindPrevious(const ScriptValue* key) const {
  const DSMapEntry* e = EntryAfter(key, true);
  return e ? &e->key : nullptr;
}

int32_t DS_MapCreateFromPairs(int count, const DSMapPair* pairs) {
  auto* map = new CDS_HashMap();
  for (int i = 0; i < count; ++i) {
    ScriptValue key = ScriptValue_String(pairs[i].key);
    ScriptValue value = pairs[i].text ? ScriptValue_String(pairs[i].text) : ScriptValue_Real(pairs[i].real);
    map->Add(&key, &value);
    ScriptValue_Free(&key);
    ScriptValue_Free(&value);
  }
  int32_t id = DS_MapAllocIndex();
  g_DSMaps.Store(id, map);
  return id;
}

namespace {
bool AddToMap(int32_t mapId, const char* key, const ScriptValue* value) {
  CDS_HashMap* map = g_DSMaps.Get(mapId);
  if (!map) return false;  // a dead id adds nothing
  ScriptValue k = ScriptValue_String(key);
  bool added = map->Add(&k, value);
  ScriptValue_Free(&k);
  return added;
}
}  // namespace

bool DS_MapAddReal(int32_t mapId, const char* key, double value) {
  ScriptValue v = ScriptValue_Real(value);
  return AddToMap(mapId, key, &v);
}

bool DS_MapAddString(int32_t mapId, const char* key, const char* text) {
  ScriptValue v = ScriptValue_String(text);
  bool added = AddToMap(mapId, key, &v);
  ScriptValue_Free(&v);
  return added;
}

void DS_MapDestroy(int32_t mapId) { g_DSMaps.Destroy(mapId); }
