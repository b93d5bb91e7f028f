// An ini file held in memory as sections of key/value texts. Read through the path sandbox (save
// area first, then the game's folder); written only into the save area, on Flush, when changed.
// Sections and keys are kept newest first, so a file read and written back lists them in reverse.
#pragma once
#include <cstdint>
#include <string>

struct IniKey {
  IniKey* next;
  char* key;
  char* value;
};

struct IniSection {
  IniSection* next;
  IniKey* keys;
  char* name;
};

class IniFile {
 public:
  IniFile();
  IniFile(const char* fileName, bool log);
  ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  void Open(const char* fileName, bool log);
  void OpenFromString(const char* text);
  bool Parse();

  IniSection* FindSection(const char* name) const;
  IniKey* FindKey(const char* section, const char* key) const;
  const char* ReadString(const char* section, const char* key, const char* defaultValue) const;
  int ReadInt(const char* section, const char* key, int defaultValue) const;
  bool WriteString(const char* section, const char* key, const char* value);
  bool DeleteKey(const char* section, const char* key);
  bool DeleteSection(const char* section);
  // The rendered text (a memory-manager block the caller frees); written to the save area first
  // when the ini is dirty and named.
  char* Flush();
  int32_t GetTextSize() const;
  void Close();

  IniSection* Sections() const { return m_sections; }
  bool IsDirty() const { return m_dirty; }

 private:
  bool IsBlankAt(int32_t pos) const;
  void SkipBlanks();
  IniSection* ReadSectionHeader();
  IniKey* ReadKey();
  std::string Render() const;

  char* m_fileName = nullptr;
  int32_t m_textSize = 0;
  IniSection* m_sections = nullptr;
  int32_t m_position = 0;
  char* m_text = nullptr;
  int32_t m_lineCounter = 0;
  bool m_dirty = false;
};

// How a value is written so that it reads back the same: as it stands, or between quotes when
// it is empty, holds "#" or ";", or starts with a blank or a quote. A value holding a line end
// is written up to it, as that is all a reader takes.
std::string Ini_ValueForWriting(const char* value);
