// Tables keyed by an integer (the object table and the instance-id hash) and the doubly linked
// list of borrowed values that objects keep their instances in.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// 512 buckets by key & 511; a new node goes at the end of its bucket, so a walk visits buckets in
// order and, within one, the keys in insertion order.
template <typename T>
class CHashTable {
 public:
  static constexpr int kBuckets = 512;

  void Insert(int32_t key, T* value) {
    m_buckets[Bucket(key)].push_back({key, value});
    ++m_count;
  }
  // The value of the first node with the key, or null. The last answer is kept: code asks for
  // the same instance over and over, and a new node never comes before an existing one.
  T* Find(int32_t key) const {
    if (m_lastValue != nullptr && m_lastKey == key) return m_lastValue;
    for (const auto& node : m_buckets[Bucket(key)]) {
      if (node.first != key) continue;
      m_lastKey = key;
      m_lastValue = node.second;
      return node.second;
    }
    return nullptr;
  }
  // Drops the first node with the key and returns its value (null when there was none).
  T* Remove(int32_t key) {
    m_lastValue = nullptr;
    auto& bucket = m_buckets[Bucket(key)];
    for (auto it = bucket.begin(); it != bucket.end(); ++it) {
      if (it->first == key) {
        T* value = it->second;
        bucket.erase(it);
        --m_count;
        return value;
      }
    }
    return nullptr;
  }
  // Drops the node holding exactly this value under the key (a key may be shared in passing).
  bool RemoveValue(int32_t key, const T* value) {
    m_lastValue = nullptr;
    auto& bucket = m_buckets[Bucket(key)];
    for (auto it = bucket.begin(); it != bucket.end(); ++it) {
      if (it->first == key && it->second == value) {
        bucket.erase(it);
        --m_count;
        return true;
      }
    }
    return false;
  }
  // Visits every value in bucket order; the visitor must not change the table.
  template <typename Visit>
  void ForEach(Visit visit) const {
    for (const auto& bucket : m_buckets)
      for (const auto& node : bucket) visit(node.first, node.second);
  }
  // Every value, in visiting order (for walks that change the table).
  std::vector<T*> Values() const {
    std::vector<T*> out;
    out.reserve(static_cast<size_t>(m_count));
    ForEach([&](int32_t, T* value) { out.push_back(value); });
    return out;
  }
  void Clear() {
    m_lastValue = nullptr;
    for (auto& bucket : m_buckets) bucket.clear();
    m_count = 0;
  }
  int32_t Count() const { return m_count; }

 private:
  static size_t Bucket(int32_t key) { return static_cast<uint32_t>(key) & (kBuckets - 1); }
  std::vector<std::pair<int32_t, T*>> m_buckets[kBuckets];
  int32_t m_count = 0;
  mutable int32_t m_lastKey = 0;
  mutable T* m_lastValue = nullptr;  // null: nothing kept
};

// {first; last; count}, nodes {next; previous; value}; new nodes go at the end. The values are
// borrowed.
template <typename T>
class SLinkedList {
 public:
  struct Node {
    Node* next;
    Node* previous;
    T* value;
  };

  SLinkedList() = default;
  SLinkedList(const SLinkedList&) = delete;
  SLinkedList& operator=(const SLinkedList&) = delete;
  ~SLinkedList() { Clear(); }

  void Append(T* value) {
    Node* node = new Node{nullptr, m_last, value};
    if (m_last) m_last->next = node; else m_first = node;
    m_last = node;
    ++m_count;
  }
  // Removes the first node holding the value; a missing value is ignored.
  bool Remove(const T* value) {
    for (Node* node = m_first; node; node = node->next) {
      if (node->value != value) continue;
      if (node->previous) node->previous->next = node->next; else m_first = node->next;
      if (node->next) node->next->previous = node->previous; else m_last = node->previous;
      delete node;
      --m_count;
      return true;
    }
    return false;
  }
  bool Contains(const T* value) const {
    for (Node* node = m_first; node; node = node->next)
      if (node->value == value) return true;
    return false;
  }
  // Frees the nodes; the values are untouched.
  void Clear() {
    while (m_first) {
      Node* next = m_first->next;
      delete m_first;
      m_first = next;
    }
    m_last = nullptr;
    m_count = 0;
  }
  Node* First() const { return m_first; }
  Node* Last() const { return m_last; }
  int32_t Count() const { return m_count; }

 private:
  Node* m_first = nullptr;
  Node* m_last = nullptr;
  int32_t m_count = 0;
};

class CRunInstance;

// The instance-id hash of the running game.
extern CHashTable<CRunInstance> g_InstanceHash;

// How Instance_HashDelete treats the instance it drops.
enum class HashFreeMode {
  DropNode = 0,      // only the node
  DestroyAndFree = 1,
  FreeBlock = 2,     // freed without releasing what it owns (it was already released)
};
void Instance_HashDelete(int32_t id, HashFreeMode mode);
void Instance_HashDeleteAll(HashFreeMode mode);
