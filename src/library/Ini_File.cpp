/*
 * Parses ini text into linked lists of sections and keys, answers lookups and edits on those
 * lists, and renders them back to text. Open and OpenFromString both end in Parse, which drives
 * ReadSectionHeader and ReadKey over one shared cursor (m_position) and frees the source text when
 * done. Each name and value is a block of its own, owned by the lists until it is replaced,
 * deleted or closed. Edits only set m_dirty; Flush is what writes them to the file.
 */
#include "library/Ini_File.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/Console_Log.h"
#include "core/Memory_Manager.h"
#include "library/LoadSave_Files.h"

namespace {

// The comment characters count as blanks here so that SkipBlanks stops its loop on them too and
// can then drop the rest of their line.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '#' || c == ';'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// No terminator is stored by hand: the extra byte has to come zeroed from the allocation. A length
// of 0 gives an empty text, not null.
char* CopyRange(const char* start, size_t length) {
  auto* text = static_cast<char*>(MEM_ALLOC(length + 1, true));
  if (length) std::memcpy(text, start, length);
  return text;
}

// Frees the whole chain from key onwards, so a caller removing a single key must cut its next link
// first, as DeleteKey does. The link is read before its node is freed.
void FreeKeys(IniKey* key) {
  while (key) {
    IniKey* next = key->next;
    MemoryManager::Free(key->key);
    MemoryManager::Free(key->value);
    MemoryManager::Free(key);
    key = next;
  }
}

void FreeSection(IniSection* section) {
  FreeKeys(section->keys);
  MemoryManager::Free(section->name);
  MemoryManager::Free(section);
}

IniSection* NewSection(const char* start, size_t length) {
  auto* section = static_cast<IniSection*>(MEM_ALLOC(sizeof(IniSection), true));
  section->name = CopyRange(start, length);
  return section;
}

}  // namespace

std::string Ini_ValueForWriting(const char* value) {
  std::string v = value ? value : "";
  // No value reads past a line end: what follows one would be read as keys of its own, so only the
  // first line is written.
  v.resize(std::min(v.size(), v.find_first_of("\r\n")));
  // These are the cases ReadKey would otherwise change: a bare # or ; would end the value, leading
  // blanks would be skipped, and a leading quote would be taken as an opening one.
  bool needsQuotes = v.empty() || v.find_first_of("#;") != std::string::npos || v[0] == ' ' || v[0] == '\t' ||
                     v[0] == '"' || v[0] == '\'';
  if (!needsQuotes) return v;
  // Double quotes are the usual choice; single ones are used when the value holds a double quote
  // and no single one. So a;b becomes "a;b", while "a";b becomes '"a";b'.
  char quote = v.find('"') == std::string::npos || v.find('\'') != std::string::npos ? '"' : '\'';
  return quote + v + quote;
}

IniFile::IniFile() = default;

IniFile::IniFile(const char* fileName, bool log) { Open(fileName, log); }

IniFile::~IniFile() { Close(); }

// Sections already held stay in place and the newly parsed ones go in front of them; only Close
// empties the list. With log set the file is read once for the console and again by Parse.
void IniFile::Open(const char* fileName, bool log) {
  MemoryManager::Free(m_fileName);
  m_fileName = MemoryManager_StrDup(fileName);
  if (log && fileName) {
    int32_t size = 0;
    uint8_t* data = LoadSave_ReadFromEither(fileName, &size);
    if (data) {
      // The block ends at size with no promise of a terminator, so the string is built from the
      // explicit length.
      std::string text(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
      g_pConsoleOutput->Log("%s file contents: %s\n", fileName, text.c_str());
      MemoryManager::Free(data);
    }
  }
  Parse();
}

void IniFile::OpenFromString(const char* text) {
  MemoryManager::Free(m_text);
  size_t length = text ? std::strlen(text) : 0;
  // With m_text set, Parse takes this copy instead of reading a file. The caller's text is not
  // needed after the call.
  m_text = CopyRange(text ? text : "", length);
  m_textSize = static_cast<int32_t>(length);
  Parse();
}

// Each scan is bounded by m_textSize, because text read from a file need not end in a zero byte.
bool IniFile::IsBlankAt(int32_t pos) const { return pos < m_textSize && IsBlank(m_text[pos]); }

void IniFile::SkipBlanks() {
  while (IsBlankAt(m_position)) {
    char c = m_text[m_position];
    // A comment runs to its line end, and that line end, as \r, \n or both, is consumed with it.
    // It counts as one line even when the text ends first, which ReadKey relies on to notice a
    // comment after the equals sign.
    if (c == '#' || c == ';') {
      while (m_position < m_textSize && !IsLineEnd(m_text[m_position])) m_position++;
      if (m_position < m_textSize && m_text[m_position] == '\r') m_position++;
      if (m_position < m_textSize && m_text[m_position] == '\n') m_position++;
      m_lineCounter++;
    } else {
      if (c == '\n') m_lineCounter++;
      m_position++;
    }
  }
}

IniSection* IniFile::ReadSectionHeader() {
  // Leading comments are skipped first so that a bracket inside one is not taken for a header.
  // Whatever else stands before the next bracket is passed over, so keys ahead of the first
  // section are ignored.
  SkipBlanks();
  while (m_position < m_textSize && m_text[m_position] != '[') m_position++;
  if (m_position >= m_textSize) return nullptr;
  int32_t start = ++m_position;
  int32_t close = start;
  while (close < m_textSize && m_text[close] != ']') close++;
  // A header that is never closed uses up the rest of the text, which ends Parse's loop.
  if (close >= m_textSize) {
    m_position = m_textSize;
    return nullptr;
  }
  m_position = close + 1;
  return NewSection(m_text + start, static_cast<size_t>(close - start));
}

// Null does not mean the end of the text: it also comes back at the next section's bracket and for
// a key without a value. Parse tells these apart by m_position. For "speed = 12 ; fast" the equals
// sign is at 6 and keyEnd moves back to 5, giving "speed"; the value starts at 8, stops at the
// semicolon at 11 and is trimmed to 10, giving "12".
IniKey* IniFile::ReadKey() {
  SkipBlanks();
  if (m_position >= m_textSize || m_text[m_position] == '[') return nullptr;
  int32_t start = m_position;
  int32_t equals = start;
  while (equals < m_textSize && m_text[equals] != '=') equals++;
  if (equals >= m_textSize) {
    m_position = m_textSize;
    return nullptr;
  }
  int32_t keyEnd = equals;
  while (keyEnd > start && IsBlank(m_text[keyEnd - 1])) keyEnd--;

  // SkipBlanks may cross a line end, so the line count before and after shows whether the value's
  // line was left. The cursor then stands on later content, and the key is dropped without
  // anything having been allocated.
  int32_t lineBefore = m_lineCounter;
  m_position = equals + 1;
  SkipBlanks();
  if (m_lineCounter != lineBefore) return nullptr;  // nothing but a comment or a line end after "="

  int32_t valueStart = m_position;
  int32_t valueEnd;
  char c = m_position < m_textSize ? m_text[m_position] : '\0';
  if (c == '"' || c == '\'') {
    valueStart = ++m_position;
    // An unclosed quote ends at the line end, so the lines after it keep their own keys.
    while (m_position < m_textSize && m_text[m_position] != c && !IsLineEnd(m_text[m_position])) m_position++;
    valueEnd = m_position;
    // What follows the closing quote on the line is passed over, so that it is not read as the
    // start of another key.
    if (m_position < m_textSize && m_text[m_position] == c)
      while (m_position < m_textSize && !IsLineEnd(m_text[m_position])) m_position++;
  } else {
    while (m_position < m_textSize && m_text[m_position] != '#' && m_text[m_position] != ';' &&
           !IsLineEnd(m_text[m_position]))
      m_position++;
    valueEnd = m_position;
  }
  while (valueEnd > valueStart && (m_text[valueEnd - 1] == ' ' || m_text[valueEnd - 1] == '\t')) valueEnd--;

  auto* key = static_cast<IniKey*>(MEM_ALLOC(sizeof(IniKey), true));
  key->key = CopyRange(m_text + start, static_cast<size_t>(keyEnd - start));
  key->value = CopyRange(m_text + valueStart, static_cast<size_t>(valueEnd - valueStart));
  return key;
}

bool IniFile::Parse() {
  // Text given by OpenFromString wins over the file name. False means there was no source to read;
  // a text without any section still returns true.
  if (!m_text) {
    if (!m_fileName) return false;
    int32_t size = 0;
    uint8_t* data = LoadSave_ReadFromEither(m_fileName, &size);
    if (!data) return false;
    m_text = reinterpret_cast<char*>(data);
    m_textSize = size;
  }
  m_position = 0;
  m_lineCounter = 0;
  // A UTF-8 byte-order mark is stepped over, so parsing starts at byte 3.
  if (m_textSize > 2 && static_cast<uint8_t>(m_text[0]) == 0xEF && static_cast<uint8_t>(m_text[1]) == 0xBB &&
      static_cast<uint8_t>(m_text[2]) == 0xBF)
    m_position = 3;

  IniSection* current = ReadSectionHeader();
  if (current) {
    current->next = m_sections;
    m_sections = current;
  }
  // A null key away from a bracket just goes round again, since ReadKey has already moved the
  // cursor on. Keys and sections are put in front, so for a repeated name the later one is found
  // first: x=1 followed by x=2 reads as 2.
  while (current && m_position < m_textSize) {
    if (IniKey* key = ReadKey()) {
      key->next = current->keys;
      current->keys = key;
    } else if (m_position < m_textSize && m_text[m_position] == '[') {
      current = ReadSectionHeader();
      if (!current) break;
      current->next = m_sections;
      m_sections = current;
    }
  }
  // The lists hold copies, so the source can go. Clearing m_text also makes a later Parse read the
  // file again.
  MemoryManager::Free(m_text);
  m_text = nullptr;
  m_textSize = 0;
  return true;
}

// Names are matched exactly, case included. Of several sections with one name only the newest is
// reached, and its older namesakes' keys are not searched.
IniSection* IniFile::FindSection(const char* name) const {
  if (!name) return nullptr;
  for (IniSection* s = m_sections; s; s = s->next)
    if (std::strcmp(s->name, name) == 0) return s;
  return nullptr;
}

IniKey* IniFile::FindKey(const char* section, const char* key) const {
  IniSection* s = FindSection(section);
  if (!s || !key) return nullptr;
  for (IniKey* k = s->keys; k; k = k->next)
    if (std::strcmp(k->key, key) == 0) return k;
  return nullptr;
}

// The result points into the ini's own key, so it is valid only until that key is rewritten or
// deleted, or the ini is closed. A missing key gives back defaultValue itself.
const char* IniFile::ReadString(const char* section, const char* key, const char* defaultValue) const {
  IniKey* k = FindKey(section, key);
  return k ? k->value : defaultValue;
}

int IniFile::ReadInt(const char* section, const char* key, int defaultValue) const {
  IniKey* k = FindKey(section, key);
  if (!k) return defaultValue;
  // The default is for a missing key only: "abc" gives 0 and "12px" gives 12. Values outside int
  // are clamped, so "3000000000" gives 2147483647.
  long value = std::strtol(k->value, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

bool IniFile::WriteString(const char* section, const char* key, const char* value) {
  m_dirty = true;
  // This section name is a command channel and is never stored. The dirty flag set above makes the
  // flush command write a named ini even when nothing else changed, and the returned text is freed
  // because it is not wanted.
  if (section && std::strcmp(section, "SYSTEM_COMMAND") == 0) {
    if (key && value && std::strcmp(key, "INI_FILE_FLUSH") == 0 && std::strcmp(value, "NOW") == 0)
      MemoryManager::Free(Flush());
    return true;
  }
  if (!section || !key) return false;
  IniKey* k = FindKey(section, key);
  if (!k) {
    IniSection* s = FindSection(section);
    if (!s) {
      s = NewSection(section, std::strlen(section));
      s->next = m_sections;
      m_sections = s;
    }
    k = static_cast<IniKey*>(MEM_ALLOC(sizeof(IniKey), true));
    k->key = MemoryManager_StrDup(key);
    k->next = s->keys;
    s->keys = k;
  }
  // A key made just above has a null value from its zeroed block; an existing key gives up its old
  // text here.
  MemoryManager::Free(k->value);
  k->value = MemoryManager_StrDup(value ? value : "");
  return true;
}

bool IniFile::DeleteKey(const char* section, const char* key) {
  IniSection* s = FindSection(section);
  if (!s || !key) return false;
  // Walking the links rather than the nodes lets the first key be removed like the others. Only
  // the newest match goes, so an older key of the same name becomes visible again.
  for (IniKey** link = &s->keys; *link; link = &(*link)->next) {
    if (std::strcmp((*link)->key, key) != 0) continue;
    IniKey* gone = *link;
    *link = gone->next;
    gone->next = nullptr;
    FreeKeys(gone);
    m_dirty = true;
    return true;
  }
  return false;
}

bool IniFile::DeleteSection(const char* section) {
  if (!section) return false;
  for (IniSection** link = &m_sections; *link; link = &(*link)->next) {
    if (std::strcmp((*link)->name, section) != 0) continue;
    IniSection* gone = *link;
    *link = gone->next;
    FreeSection(gone);
    m_dirty = true;
    return true;
  }
  return false;
}

std::string IniFile::Render() const {
  std::string out;
  for (IniSection* s = m_sections; s; s = s->next) {
    out += "[";
    out += s->name;
    out += "]\r\n";
    for (IniKey* k = s->keys; k; k = k->next) {
      out += k->key;
      out += "=";
      out += Ini_ValueForWriting(k->value);
      out += "\r\n";
    }
  }
  return out;
}

// Renders everything just to measure it; the size leaves out the terminator that Flush's block
// carries.
int32_t IniFile::GetTextSize() const { return static_cast<int32_t>(Render().size()); }

char* IniFile::Flush() {
  std::string text = Render();
  if (m_dirty && m_fileName) {
    LoadSave_WriteFile(m_fileName, text.data(), static_cast<int32_t>(text.size()));
    m_dirty = false;
  }
  return CopyRange(text.data(), text.size());
}

// Nothing is written here, so changes that were not flushed are lost. The pointers are cleared so
// that the destructor can run after an explicit Close.
void IniFile::Close() {
  while (m_sections) {
    IniSection* next = m_sections->next;
    FreeSection(m_sections);
    m_sections = next;
  }
  MemoryManager::Free(m_fileName);
  m_fileName = nullptr;
  MemoryManager::Free(m_text);
  m_text = nullptr;
  m_textSize = 0;
}
