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
  if (buckets < 1) buckets = 1;
  m_mask = buckets - 1;
  m_buckets = new Bucket[static_cast<size_t>(buckets)]();
}

CDS_HashMap::~CDS_HashMap() {
  Clear();
  delete[] m_buckets;
  delete[] m_index;
}

CDS_HashMap::Node** CDS_HashMap::IndexSlot(uint32_t hash) const {
  // Multiplying spreads the key hash (linear in the key's bits) over the slot bits taken.
  return &m_index[(hash * 0x9E3779B1u) >> m_indexShift];
}

void CDS_HashMap::IndexAdd(Node* node) {
  if (m_index == nullptr || m_count >= (int32_t{1} << (32 - m_indexShift))) IndexGrow();
  Node** slot = IndexSlot(node->hash);
  node->indexNext = *slot;
  *slot = node;
}

void CDS_HashMap::IndexRemove(Node* node) {
  for (Node** link = IndexSlot(node->hash); *link; link = &(*link)->indexNext) {
    if (*link != node) continue;
    *link = node->indexNext;
    return;
  }
}

void CDS_HashMap::IndexGrow() {
  int32_t shift = m_index == nullptr ? 28 : m_indexShift - 1;
  delete[] m_index;
  m_index = new Node*[size_t{1} << (32 - shift)]();
  m_indexShift = shift;
  for (int32_t b = 0; b <= m_mask; ++b)
    for (Node* n = m_buckets[b].first; n; n = n->next) {
      Node** slot = IndexSlot(n->hash);
      n->indexNext = *slot;
      *slot = n;
    }
}

CDS_HashMap::Node* CDS_HashMap::FindNode(const ScriptValue* key, uint32_t hash) const {
  if (m_index == nullptr) return nullptr;
  for (Node* n = *IndexSlot(hash); n; n = n->indexNext)
    if (n->hash == hash && SameKey(&n->entry->key, key)) return n;
  return nullptr;
}

DSMapEntry* CDS_HashMap::Find(const ScriptValue* key) const {
  Node* n = FindNode(key, DS_MapKeyHash(key));
  return n ? n->entry : nullptr;
}

void CDS_HashMap::Link(uint32_t hash, const DSMapEntry& pair) {
  Bucket& b = m_buckets[hash & static_cast<uint32_t>(m_mask)];
  Node* n = new Node{b.last, nullptr, hash, nullptr, nullptr, pair};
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
  uint32_t hash = DS_MapKeyHash(key);
  if (FindNode(key, hash)) return false;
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
  DS_ReleaseValue(&entry->value);
  entry->value = copy;
  return true;
}

bool CDS_HashMap::Delete(const ScriptValue* key) {
  uint32_t hash = DS_MapKeyHash(key);
  Node* n = FindNode(key, hash);
  if (!n) return false;
  IndexRemove(n);
  Bucket& b = m_buckets[hash & static_cast<uint32_t>(m_mask)];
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
  delete n;
  --m_count;
  return true;
}

void CDS_HashMap::RemoveAll() {
  for (int32_t i = m_mask; i >= 0; --i) {
    Node* n = m_buckets[i].first;
    m_buckets[i].first = m_buckets[i].last = nullptr;
    while (n) {
      Node* next = n->next;
      DS_ReleaseValue(&n->entry->key);
      DS_ReleaseValue(&n->entry->value);
          delete n;
      n = next;
    }
  }
  delete[] m_index;
  m_index = nullptr;
  m_indexShift = 32;
  m_count = 0;
}

void CDS_HashMap::Clear() {
  ForEach([](DSMapEntry& entry) {
    // The mark is taken off first so the entry never names a structure that is gone.
    ScriptValue nested = entry.value;
    entry.value.kind &= ~DS_MARK_BITS;
    entry.value.real = 0;
    DS_ReleaseNested(&nested);
  });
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
