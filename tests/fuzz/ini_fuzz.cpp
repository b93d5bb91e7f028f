// Feeds arbitrary text to the ini parser, renders what it read and parses the rendering again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Memory_Manager.h"
#include "library/Ini_File.h"

// Weak: the ordinary build links every fuzz source into one program beside the others.
extern "C" __attribute__((weak)) int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Ini texts are zero-terminated; an embedded zero ends the text.
  std::string text(reinterpret_cast<const char*>(data), size);

  IniFile ini;
  ini.OpenFromString(text.c_str());
  for (IniSection* s = ini.Sections(); s; s = s->next)
    for (IniKey* k = s->keys; k; k = k->next) ini.ReadInt(s->name, k->key, 0);
  ini.WriteString("fuzz", "value", text.c_str());
  char* rendered = ini.Flush();
  if (static_cast<int32_t>(std::strlen(rendered)) != ini.GetTextSize()) std::abort();

  IniFile again;
  again.OpenFromString(rendered);
  MemoryManager::Free(again.Flush());
  MemoryManager::Free(rendered);
  return 0;
}
