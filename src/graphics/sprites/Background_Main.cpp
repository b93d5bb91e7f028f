/*
 * Keeps backgrounds and their names in two parallel vectors and hands out positions in them as
 * handles. The chunk loader makes one slot per list entry, and the run-time calls append a slot or
 * refill one in place, so removing a background leaves the other handles unchanged. Local files
 * are decoded at once, while a URL gets its slot first and its pixels later, when the completion
 * callback finds the slot again by index. The table owns both the objects and the name strings, so
 * the two vectors must grow, shrink and be freed together.
 */
#include "graphics/sprites/Background_Main.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/Memory_Manager.h"
#include "graphics/sprites/Background_Class.h"
#include "graphics/sprites/Sprite_Main.h"
#include "library/LoadSave_Files.h"
#include "world/gamedata/Chunk_Block.h"
#include "world/gamedata/Chunk_Readers.h"

namespace {

// Owning pointers; null marks an empty slot. g_names holds the name at the same index.
std::vector<CBackgroundImage*> g_backgrounds;
std::vector<char*> g_names;

constexpr size_t kMaxPath = 1024;

// Travels with a request as its user data. It holds an index and not a pointer, because the
// background may be removed before the reply comes.
struct UrlContext {
  int32_t index, flags;
};
static_assert(sizeof(UrlContext) == 8);

char* NewName(int32_t index) { return MemoryManager_StrDup(("__newbackground" + std::to_string(index)).c_str()); }

// True for empty slots as well; Background_IndexValid also asks for an object in the slot.
bool InRange(int32_t index) { return index >= 0 && static_cast<size_t>(index) < g_backgrounds.size(); }

// Undoes Background_AppendEmpty after a failed load, so it is right only while the new slot is
// still the last one.
void DropLast() {
  delete g_backgrounds.back();
  MemoryManager::Free(g_names.back());
  g_backgrounds.pop_back();
  g_names.pop_back();
}

// The index must already be in range. An object in the slot is reused, so pointers to it stay
// valid, and a name is made only when there is none.
CBackgroundImage* EnsureBackground(int32_t index) {
  size_t i = static_cast<size_t>(index);
  if (!g_backgrounds[i]) {
    g_backgrounds[i] = new CBackgroundImage();
    if (!g_names[i]) g_names[i] = NewName(index);
  }
  return g_backgrounds[i];
}

bool FileFound(const char* name) {
  return std::strlen(name) < kMaxPath && (LoadSave_ExistsInSaveArea(name) || LoadSave_ExistsInBundle(name));
}

// The flags are packed into bits: remove background and preload without smoothing give 1 | 4 = 5.
void StartUrlLoad(int32_t index, const char* url, bool removeBackground, bool smooth, bool preload) {
  ImageRequestStart start = Image_RequestStarter();
  if (!start) return;
  auto* context = static_cast<UrlContext*>(MEM_ALLOC(sizeof(UrlContext), true));
  *context = UrlContext{index, (removeBackground ? 1 : 0) | (smooth ? 2 : 0) | (preload ? 4 : 0)};
  // A request that does not start frees its context here; after a start that is left to
  // Background_UrlRequestFree.
  if (!start(url, Background_UrlLoadDone, Background_UrlRequestFree, context)) MemoryManager::Free(context);
}

// The file is looked for before EnsureBackground, so a missing file does not fill an empty slot.
bool LoadLocal(int32_t index, const char* name, bool removeBackground, bool smooth, bool preload, bool keepAlpha) {
  if (!FileFound(name)) return false;
  return EnsureBackground(index)->LoadFromFile(name, removeBackground, smooth, preload, keepAlpha);
}

}  // namespace

bool Background_LoadChunk(ChunkBlock& block, const ChunkPayload& chunk) {
  Background_ResetTable();
  g_backgrounds.assign(chunk.list.size(), nullptr);
  g_names.assign(chunk.list.size(), nullptr);
  for (size_t i = 0; i < chunk.list.size(); ++i) {
    uint32_t record = chunk.list[i];
    // An offset of 0 leaves the slot empty but still counted, which keeps later indices in step
    // with the chunk's list.
    if (record == 0) continue;
    auto* background = new CBackgroundImage();
    if (!background->LoadFromChunk(block, record)) {
      delete background;
      return false;
    }
    uint32_t nameOffset = 0;
    // The record begins with the offset of its name; a name that cannot be read becomes an empty
    // string.
    const char* text = block.ReadU32(record, nameOffset) ? block.StringAt(nameOffset) : nullptr;
    g_backgrounds[i] = background;
    g_names[i] = MemoryManager_StrDup(text ? text : "");
  }
  return true;
}

void Background_ResetTable() {
  for (CBackgroundImage* background : g_backgrounds) delete background;
  for (char* name : g_names) MemoryManager::Free(name);
  g_backgrounds.clear();
  g_names.clear();
}

void Background_InitTextures() {
  for (CBackgroundImage* background : g_backgrounds)
    if (background) background->CreateTexture();
}

bool Background_IndexValid(int32_t index) { return InRange(index) && g_backgrounds[static_cast<size_t>(index)]; }

CBackgroundImage* Background_Lookup(int32_t index) {
  return InRange(index) ? g_backgrounds[static_cast<size_t>(index)] : nullptr;
}

int32_t Background_Count() { return static_cast<int32_t>(g_backgrounds.size()); }

const char* Background_GetName(int32_t index) {
  if (!Background_IndexValid(index)) return "<undefined>";
  const char* name = g_names[static_cast<size_t>(index)];
  return name ? name : "<undefined>";
}

int32_t Background_FindByName(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < g_backgrounds.size(); ++i)
    if (g_backgrounds[i] && g_names[i] && std::strcmp(g_names[i], name) == 0) return static_cast<int32_t>(i);
  return -1;
}

int32_t Background_AppendEmpty() {
  int32_t index = static_cast<int32_t>(g_backgrounds.size());
  g_backgrounds.push_back(new CBackgroundImage());
  g_names.push_back(NewName(index));
  return index;
}

int32_t Background_AddFromFile(const char* name, bool removeBackground, bool smooth, bool preload) {
  if (!name) return -1;
  if (Image_IsUrl(name)) {
    // The caller gets the index at once, and the background stays empty until the reply has been
    // decoded.
    int32_t index = Background_AppendEmpty();
    StartUrlLoad(index, name, removeBackground, smooth, preload);
    return index;
  }
  if (!FileFound(name)) return -1;
  int32_t index = Background_AppendEmpty();
  // Alpha is kept exactly when the background is not removed. A failed load takes the new slot
  // away again, so no index is used up.
  if (!LoadLocal(index, name, removeBackground, smooth, preload, !removeBackground)) {
    DropLast();
    return -1;
  }
  return index;
}

bool Background_ReplaceFromFile(int32_t index, const char* name, bool removeBackground, bool smooth, bool preload) {
  if (!name || !InRange(index)) return false;
  if (Image_IsUrl(name)) {
    EnsureBackground(index);
    StartUrlLoad(index, name, removeBackground, smooth, preload);
    // False although a request may be under way: nothing has been loaded yet, and the outcome
    // comes through Background_UrlLoadDone.
    return false;
  }
  return LoadLocal(index, name, removeBackground, smooth, preload, !removeBackground);
}

int32_t Background_AddAlphaFromFile(const char* name, bool preload) {
  if (!name || Image_IsUrl(name) || !FileFound(name)) return -1;
  int32_t index = Background_AppendEmpty();
  if (!LoadLocal(index, name, true, false, preload, true)) {
    DropLast();
    return -1;
  }
  return index;
}

bool Background_ReplaceAlphaFromFile(int32_t index, const char* name, bool preload) {
  if (!name || !InRange(index) || Image_IsUrl(name)) return false;
  return LoadLocal(index, name, true, false, preload, true);
}

// The slot is emptied but not erased, since erasing it would shift the handles after it.
bool Background_Remove(int32_t index) {
  if (!Background_IndexValid(index)) return false;
  size_t i = static_cast<size_t>(index);
  delete g_backgrounds[i];
  MemoryManager::Free(g_names[i]);
  g_backgrounds[i] = nullptr;
  g_names[i] = nullptr;
  return true;
}

int32_t Background_Clone(int32_t index) {
  if (!Background_IndexValid(index)) return -1;
  // The pointer outlives the append below: growing the vector moves the pointers, not the objects
  // they point to.
  const CBackgroundImage* source = g_backgrounds[static_cast<size_t>(index)];
  int32_t copyIndex = Background_AppendEmpty();
  CBackgroundImage* copy = g_backgrounds[static_cast<size_t>(copyIndex)];
  copy->CopyFrom(*source);
  copy->ExtractBitmap();
  return copyIndex;
}

bool Background_CopyOnto(int32_t destination, int32_t source) {
  if (!Background_IndexValid(source) || !InRange(destination)) return false;
  if (destination == source) return true;
  EnsureBackground(destination)->CopyFrom(*g_backgrounds[static_cast<size_t>(source)]);
  return true;
}

void Background_FreeAll() {
  for (char*& name : g_names) {
    // Each name is nulled once freed, because Background_DeleteAll walks the same table and would
    // otherwise free it twice.
    MemoryManager::Free(name);
    name = nullptr;
  }
  for (CBackgroundImage* background : g_backgrounds)
    if (background) background->FreeTexture();
  Background_DeleteAll();
}

void Background_DeleteAll() { Background_ResetTable(); }

int Background_UrlLoadDone(HTTP_REQ_CONTEXT* request, void* context, int32_t* asyncLoad) {
  const UrlContext* load = static_cast<const UrlContext*>(context);
  // Called before the checks below, so the event is made for failed requests and for slots that
  // are gone.
  int event = Image_UrlResult(request, load ? load->index : -1, asyncLoad);
  if (!load || request->m_status != 200 || request->m_bytesReceived <= 0 || !Background_IndexValid(load->index))
    return event;
  CBackgroundImage* background = g_backgrounds[static_cast<size_t>(load->index)];
  const uint8_t* bytes = request->m_response.data();
  // Held to the buffer's real size: 500 bytes reported with 400 stored gives 400.
  size_t size = std::min(static_cast<size_t>(request->m_bytesReceived), request->m_response.size());
  bool removeBackground = load->flags & 1, smooth = load->flags & 2, preload = load->flags & 4;
  bool decoded = false;
  switch (Image_UrlDecoder(request->m_pURL)) {
    case 1:
      decoded = background->LoadFromJpegMemory(bytes, size, removeBackground, smooth, preload, !removeBackground);
      break;
    case 2:
      decoded = background->LoadFromGifMemory(bytes, size, removeBackground, smooth, preload, !removeBackground);
      break;
    default:
      break;
  }
  // PNG is both the default and the second try when the JPEG or GIF decoder refuses the bytes.
  if (!decoded) background->LoadFromPngMemory(bytes, size, removeBackground, smooth, preload, !removeBackground);
  return event;
}

void Background_UrlRequestFree(HTTP_REQ_CONTEXT* request) {
  if (!request) return;
  MemoryManager::Free(request->m_pUserData);
  // Cleared so that a second call does not free the context again.
  request->m_pUserData = nullptr;
}
