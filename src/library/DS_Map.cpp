#include "library/DS_Map.h"

#include <cstring>

#include "core/Memory_Manager.h"
#include "core/text/Text_Crc32.h"
#include "library/DS_Values.h"

uint32_t DS_MapKeyHash(const ScriptValue* key) {
  if (key->Kind() == VALUE_STRING) return Crc32_String(key->text ? key->text : "");
  uint8_t bytes[8];
  uint64_t bits;
  std::memcpy(&bits, &key->real, 8);
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  return Crc32_Buffer(bytes, 8);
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
}  // namespace

CDS_HashMap::CDS_HashMap(int32_t buckets) {
  static uint64_t s_nextSerial = 1;
  m_serial = s_nextSerial++;
  if (buckets < 1) buckets = 1;
  m_mask = buckets - 1;
  m_buckets = new Bucket[static_cast<size_t>(buckets)]();
}

CDS_HashMap::~CDS_HashMap() {
  Clear();
  delete[] m_buckets;
  delete[] m_index;
}

namespace {
// The look-up index's hash: a whole-number real key gives its own value folded into 32 bits, so
// that keys counting upward sit side by side (the walk order's hash scatters them); any other key
// gives the walk order's hash.
uint32_t IndexHash(const ScriptValue* key, uint32_t keyHash) {
  if (key->Kind() == VALUE_STRING) return keyHash;
  double d = key->real;
  if (!(d > -9.0e18 && d < 9.0e18)) return keyHash;
  int64_t whole = static_cast<int64_t>(d);
  if (static_cast<double>(whole) != d) return keyHash;
  uint64_t u = static_cast<uint64_t>(whole);
  u ^= (u >> 10) ^ (u >> 20) ^ (u >> 40);
  return static_cast<uint32_t>(u);
}

// The same without a key hash at hand: only keys that need it have one computed.
uint32_t IndexHashOf(const ScriptValue* key) {
  if (key->Kind() != VALUE_STRING) {
    double d = key->real;
    if (d > -9.0e18 && d < 9.0e18 && static_cast<double>(static_cast<int64_t>(d)) == d) return IndexHash(key, 0);
  }
  return DS_MapKeyHash(key);
}
}  // namespace

void CDS_HashMap::IndexAdd(Node* node) {
  if (m_index == nullptr || static_cast<uint32_t>(m_count) > m_indexMask) IndexGrow();
  Node** slot = IndexSlot(node->indexHash);
  node->indexNext = *slot;
  *slot = node;
}

void CDS_HashMap::IndexRemove(Node* node) {
  for (Node** link = IndexSlot(node->indexHash); *link; link = &(*link)->indexNext) {
    if (*link != node) continue;
    *link = node->indexNext;
    return;
  }
}

void CDS_HashMap::IndexGrow() {
  Node** old = m_index;
  uint32_t oldSlots = old == nullptr ? 0 : m_indexMask + 1;
  uint32_t slots = old == nullptr ? 16u : oldSlots * 2;
  m_index = new Node*[slots]();
  m_indexMask = slots - 1;
  for (uint32_t i = 0; i < oldSlots; ++i) {
    for (Node* n = old[i]; n;) {
      Node* next = n->indexNext;
      Node** slot = IndexSlot(n->indexHash);
      n->indexNext = *slot;
      *slot = n;
      n = next;
    }
  }
  delete[] old;
}

CDS_HashMap::Node* CDS_HashMap::NewNode() {
  if (m_freeNodes != nullptr) {
    Node* node = m_freeNodes;
    m_freeNodes = node->indexNext;
    return node;
  }
  if (m_blockUsed == m_blockSize) {
    // Blocks double up to 4096 nodes, so small maps stay small.
    m_blockSize = m_blockSize == 0 ? 8 : (m_blockSize < 4096 ? m_blockSize * 2 : 4096);
    m_blocks.push_back(static_cast<Node*>(::operator new(sizeof(Node) * static_cast<size_t>(m_blockSize))));
    m_blockUsed = 0;
  }
  return &m_blocks.back()[m_blockUsed++];
}

void CDS_HashMap::FreeNode(Node* node) {
  node->indexNext = m_freeNodes;
  m_freeNodes = node;
}

CDS_HashMap::Node* CDS_HashMap::FindNode(const ScriptValue* key) const {
  if (m_index == nullptr) return nullptr;
  uint32_t indexHash = IndexHashOf(key);
  for (Node* n = *IndexSlot(indexHash); n; n = n->indexNext)
    if (n->indexHash == indexHash && SameKey(&n->entry->key, key)) return n;
  return nullptr;
}

DSMapEntry* CDS_HashMap::Find(const ScriptValue* key) const {
  Node* n = FindNode(key);
  return n ? n->entry : nullptr;
}

void CDS_HashMap::Link(uint32_t hash, const DSMapEntry& pair) {
  Bucket& b = m_buckets[hash & static_cast<uint32_t>(m_mask)];
  Node* n = NewNode();
  *n = Node{b.last, nullptr, hash, nullptr, nullptr, IndexHash(&pair.key, hash), pair};
  if (DS_HasMark(&pair.value)) m_mayHoldMarks = true;
  n->entry = &n->storage;
  IndexAdd(n);
  if (b.last)
    b.last->next = n;
  else
    b.first = n;
  b.last = n;
  ++m_count;
}

bool CDS_HashMap::Add(const ScriptValue* key, const ScriptValue* value) {
  if (FindNode(key)) return false;
  uint32_t hash = DS_MapKeyHash(key);
  DSMapEntry entry{};
  DS_CopyValue(&entry.key, key);
  DS_CopyValue(&entry.value, value);
  Link(hash, entry);
  return true;
}

bool CDS_HashMap::Replace(const ScriptValue* key, const ScriptValue* value) {
  DSMapEntry* entry = Find(key);
  if (!entry) {
    Add(key, value);
    return false;
  }
  ScriptValue copy;
  DS_CopyValue(&copy, value);
  if (DS_HasMark(&copy)) m_mayHoldMarks = true;
  DS_ReleaseValue(&entry->value);
  entry->value = copy;
  return true;
}

bool CDS_HashMap::Delete(const ScriptValue* key) {
  Node* n = FindNode(key);
  if (!n) return false;
  IndexRemove(n);
  Bucket& b = m_buckets[n->hash & static_cast<uint32_t>(m_mask)];
  if (n->previous)
    n->previous->next = n->next;
  else
    b.first = n->next;
  if (n->next)
    n->next->previous = n->previous;
  else
    b.last = n->previous;
  DS_ReleaseValue(&n->entry->key);
  DS_ReleaseValue(&n->entry->value);
  FreeNode(n);
  --m_count;
  return true;
}

void CDS_HashMap::RemoveAll() {
  // Through the index: for keys counting upward its order is the order the pairs were made in,
  // which walks memory far faster than the chains do.
  for (uint32_t i = 0; m_index != nullptr && i <= m_indexMask; ++i) {
    for (Node* n = m_index[i]; n;) {
      Node* next = n->indexNext;
      DS_ReleaseValue(&n->storage.key);
      DS_ReleaseValue(&n->storage.value);
      n = next;
    }
  }
  for (Node* block : m_blocks) ::operator delete(block);
  m_blocks.clear();
  m_blockUsed = m_blockSize = 0;
  m_freeNodes = nullptr;
  for (int32_t b = 0; b <= m_mask; ++b) m_buckets[b].first = m_buckets[b].last = nullptr;
  delete[] m_index;
  m_index = nullptr;
  m_indexMask = 0;
  m_mayHoldMarks = false;
  m_count = 0;
}

void CDS_HashMap::Clear() {
  if (m_mayHoldMarks) {
    ForEach([](DSMapEntry& entry) {
      // The mark is taken off first so the entry never names a structure that is gone.
      ScriptValue nested = entry.value;
      entry.value.kind &= ~DS_MARK_BITS;
      entry.value.real = 0;
      DS_ReleaseNested(&nested);
    });
  }
  RemoveAll();
}

void CDS_HashMap::Assign(const CDS_HashMap* other) {
  if (other == this) return;
  RemoveAll();
  if (!other) return;
  other->ForEach([this](const DSMapEntry& source) {
    DSMapEntry entry{};
    DS_CopyValue(&entry.key, &source.key);
    DS_CopyValue(&entry.value, &source.value);
    entry.key.kind &= kValueKindMask;
    entry.value.kind &= kValueKindMask;
    Link(DS_MapKeyHash(&entry.key), entry);
  });
}

const ScriptValue* CDS_HashMap::FindFirst() const {
  for (int32_t b = 0; b <= m_mask; ++b)
    if (m_buckets[b].first) return &m_buckets[b].first->entry->key;
  return nullptr;
}

const ScriptValue* CDS_HashMap::FindLast() const {
  for (int32_t b = m_mask; b >= 0; --b)
    if (m_buckets[b].last) return &m_buckets[b].last->entry->key;
  return nullptr;
}

// The entry after (or before) the first entry whose key equals key by value; null at either end
// of the walk or when no key matches.
const DSMapEntry* CDS_HashMap::EntryAfter(const ScriptValue* key, bool previous) const {
  const DSMapEntry* before = nullptr;
  bool matched = false;
  for (int32_t b = 0; b <= m_mask; ++b) {
    for (Node* n = m_buckets[b].first; n; n = n->next) {
      if (matched) return n->entry;
      if (WalkKeyEquals(&n->entry->key, key)) {
        if (previous) return before;
        matched = true;
      }
      before = n->entry;
    }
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
  g_DSMaps.entries[id] = map;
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
