#include "library/DS_Json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/values/Number_Convert.h"
#include "library/DS_List.h"
#include "library/DS_Map.h"
#include "library/DS_Values.h"
#include "library/Json_Text.h"

namespace {

// A number as json-c writes it with the format "%lf": six decimals with a point whatever the
// locale, NaN and the infinities by name, cut to the 127 characters of json-c's buffer.
void AppendNumber(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value > 0 ? "Infinity" : "-Infinity";
    return;
  }
  char digits[400];  // the longest double with six decimals takes 316
  std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
  size_t length = static_cast<size_t>(written.ptr - digits);
  out.append(digits, length < 128 ? length : 127);
}

// A text in quotes with json-c's escapes, the slash among them.
void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  JsonText_AppendEscaped(out, text, true);
  out += '"';
}

// A member of an object: its key (a string or a real cut to a whole number) and its value.
struct Member {
  const ScriptValue* key;
  const ScriptValue* value;
};

// A member's name; a real key's digits go into `digits`.
std::string_view NameOf(const ScriptValue* key, char (&digits)[24]) {
  if (key->IsString()) return key->text ? std::string_view(key->text) : std::string_view();
  std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, Convert::TruncToInt64(key->real));
  return std::string_view(digits, static_cast<size_t>(written.ptr - digits));
}

// Writes the text with a stack of its own rather than the thread's: a structure being written
// waits there while one nested in it is written, so the depth costs no stack of the thread.
class JsonWriter {
 public:
  std::string Write(const CDS_HashMap* map) {
    OpenMap(map);
    while (!m_open.empty()) {
      Open& at = m_open.back();
      if (at.map ? !NextMember(at) : !NextItem(at)) Close();
    }
    return std::move(m_out);
  }

 private:
  // A structure being written: a map's members lie in m_members from `first` up to `end`.
  struct Open {
    const CDS_HashMap* map;
    const CDS_List* list;
    size_t next;
    size_t first;
    size_t end;
  };

  // The members of a map in its walk order, a name that comes again taking the place of its
  // first coming with its last value.
  void OpenMap(const CDS_HashMap* map) {
    m_opened.insert(map);
    m_out += '{';
    size_t first = m_members.size();
    map->ForEach([this](const DSMapEntry& entry) {
      if (entry.key.IsString() || entry.key.IsReal()) m_members.push_back({&entry.key, &entry.value});
    });
    if (m_members.size() - first > 1) FoldRepeatedNames(first);
    m_open.push_back({map, nullptr, first, first, m_members.size()});
  }

  void OpenList(const CDS_List* list) {
    m_opened.insert(list);
    m_out += '[';
    m_open.push_back({nullptr, list, 0, 0, 0});
  }

  void Close() {
    Open done = m_open.back();
    m_open.pop_back();
    if (done.map) {
      m_opened.erase(done.map);
      m_members.resize(done.first);
      m_out += " }";
    } else {
      m_opened.erase(done.list);
      m_out += " ]";
    }
  }

  // Folds the members from `first` on that share a name; a folded-away member keeps no key.
  void FoldRepeatedNames(size_t first) {
    // Real keys' digits first, all in one text, so that the names can then point into it.
    m_digits.clear();
    m_digitsAt.clear();
    for (size_t i = first; i < m_members.size(); ++i) {
      if (m_members[i].key->IsString()) continue;
      char digits[24];
      std::string_view name = NameOf(m_members[i].key, digits);
      m_digitsAt.push_back(m_digits.size());
      m_digits += name;
      m_digitsAt.push_back(m_digits.size());
    }
    m_firstOfName.clear();
    m_firstOfName.reserve(m_members.size() - first);
    size_t real = 0;
    for (size_t i = first; i < m_members.size(); ++i) {
      const ScriptValue* key = m_members[i].key;
      std::string_view name;
      if (key->IsString()) {
        name = key->text ? std::string_view(key->text) : std::string_view();
      } else {
        name = std::string_view(m_digits).substr(m_digitsAt[real], m_digitsAt[real + 1] - m_digitsAt[real]);
        real += 2;
      }
      auto [firstComing, isNew] = m_firstOfName.emplace(name, i);
      if (isNew) continue;
      m_members[firstComing->second].value = m_members[i].value;
      m_members[i].key = nullptr;
    }
  }

  // Writes the map's next member; false when it has none left.
  bool NextMember(Open& at) {
    while (at.next < at.end && !m_members[at.next].key) ++at.next;
    if (at.next == at.end) return false;
    const Member member = m_members[at.next];
    m_out += at.next++ == at.first ? " " : ", ";
    char digits[24];
    AppendQuoted(m_out, NameOf(member.key, digits));
    m_out += ": ";
    Value(member.value);
    return true;
  }

  // Writes the list's next item; false when it has none left.
  bool NextItem(Open& at) {
    if (at.next >= static_cast<size_t>(at.list->Size())) return false;
    m_out += at.next == 0 ? " " : ", ";
    Value(at.list->GetValue(static_cast<int32_t>(at.next++)));
    return true;
  }

  // A value, or the opening of the structure it names, whose content comes next.
  void Value(const ScriptValue* value) {
    if (value->kind & DS_MARK_MAP) {
      const CDS_HashMap* map = DS_MarkedMap(value);
      if (map && !m_opened.count(map)) return OpenMap(map);
    } else if (value->kind & DS_MARK_LIST) {
      const CDS_List* list = DS_MarkedList(value);
      if (list && !m_opened.count(list)) return OpenList(list);
    } else if (value->IsReal()) {
      return AppendNumber(m_out, value->real);
    } else if (value->IsString()) {
      return AppendQuoted(m_out, value->text ? std::string_view(value->text) : std::string_view());
    }
    m_out += "null";
  }

  std::string m_out;
  std::vector<Open> m_open;
  std::vector<Member> m_members;
  // The structures open on the way down: one named again inside itself is written as null.
  std::unordered_set<const void*> m_opened;
  // For folding repeated names: real keys' digits, where each begins and ends, each name's first member.
  std::string m_digits;
  std::vector<size_t> m_digitsAt;
  std::unordered_map<std::string_view, size_t> m_firstOfName;
};

}  // namespace

std::string DS_MapToJson(const CDS_HashMap* map) { return JsonWriter().Write(map); }
