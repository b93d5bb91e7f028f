/*
 * Keeps the sprite table as two parallel vectors, sprites and their names, in which a position is
 * the handle that callers hold. The chunk loader fills it in one go. Run-time additions append a
 * slot, load into it, and drop it again if a local load fails. URL loads hand a small heap context
 * to the installed request starter and finish later in the completion routine, which looks the
 * slot up again by index. Removing a sprite empties its slot without shifting the others, so every
 * lookup has to allow for null slots.
 */
#include "graphics/sprites/Sprite_Main.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "core/Memory_Manager.h"
#include "graphics/sprites/Sprite_Class.h"
#include "library/DS_Map.h"
#include "library/LoadSave_Files.h"
#include "world/gamedata/Chunk_Block.h"
#include "world/gamedata/Chunk_Readers.h"

namespace {

std::vector<CSprite*> g_sprites;
// Owns the name strings; a sprite's own name field only borrows the pointer. Both vectors must
// grow, shrink and clear together.
std::vector<char*> g_names;
ImageRequestStart g_startRequest = nullptr;

constexpr size_t kMaxPath = 1024;

struct UrlContext {
  int32_t index, frames, xorigin, yorigin, flags;
};
// Five 32-bit fields with no padding give 5 * 4 = 20 bytes, the context size that the header
// promises.
static_assert(sizeof(UrlContext) == 20);

// Links a sprite to its slot in both directions. The previous occupant is not freed, so the slot
// must be empty or already hold this same sprite and name.
void Store(int32_t index, CSprite* sprite, char* name) {
  size_t i = static_cast<size_t>(index);
  g_sprites[i] = sprite;
  g_names[i] = name;
  if (sprite) {
    sprite->index = index;
    sprite->name = name;
  }
}

// Index 12 gives "__newsprite12". The text is duplicated because the temporary string dies at the
// end of the statement, while the table needs a block it can release with MemoryManager::Free.
char* NewName(int32_t index) { return MemoryManager_StrDup(("__newsprite" + std::to_string(index)).c_str()); }

int32_t AppendSlot() {
  g_sprites.push_back(nullptr);
  g_names.push_back(nullptr);
  return static_cast<int32_t>(g_sprites.size() - 1);
}

// Drops the last slot again (a load that found nothing).
void DropLast() {
  delete g_sprites.back();
  MemoryManager::Free(g_names.back());
  g_sprites.pop_back();
  g_names.pop_back();
}

// Accepts empty slots too; Sprite_IndexValid is the stricter test. The sign is checked first
// because the cast would turn -1 into a huge unsigned number.
bool InRange(int32_t index) { return index >= 0 && static_cast<size_t>(index) < g_sprites.size(); }

// The sprite at an index, made when the slot is empty.
CSprite* EnsureSprite(int32_t index) {
  // The index is not checked here, so callers must have passed InRange or just appended the slot.
  // A name already in the slot is kept.
  if (!g_sprites[static_cast<size_t>(index)]) {
    char* name = g_names[static_cast<size_t>(index)] ? g_names[static_cast<size_t>(index)] : NewName(index);
    Store(index, new CSprite(), name);
  }
  return g_sprites[static_cast<size_t>(index)];
}

// A name of 1024 bytes or more counts as missing before either place is asked. The save area is
// tried first, then the bundle.
bool FileFound(const char* name) {
  return std::strlen(name) < kMaxPath && (LoadSave_ExistsInSaveArea(name) || LoadSave_ExistsInBundle(name));
}

// Packs the switches for the trip through the request context: precise and smooth together give 1
// | 4 = 5.
int32_t Flags(bool precise, bool removeBackground, bool smooth, bool preload) {
  return (precise ? 1 : 0) | (removeBackground ? 2 : 0) | (smooth ? 4 : 0) | (preload ? 8 : 0);
}

// Starts the request of a URL load into an existing slot; the slot stays empty until it ends.
void StartUrlLoad(int32_t index, const char* url, int frames, bool precise, bool removeBackground, bool smooth,
                  bool preload, int xorigin, int yorigin) {
  if (!g_startRequest) return;
  // The context must be on the heap because it outlives this call. Once the request has started,
  // Sprite_UrlRequestFree releases it; if the start fails, it is released right here.
  auto* context = static_cast<UrlContext*>(MEM_ALLOC(sizeof(UrlContext), true));
  *context = UrlContext{index, frames, xorigin, yorigin, Flags(precise, removeBackground, smooth, preload)};
  if (!g_startRequest(url, Sprite_UrlLoadDone, Sprite_UrlRequestFree, context)) MemoryManager::Free(context);
}

// Loads a local file into the sprite at `index`; false when the file is not there or unreadable.
bool LoadLocal(int32_t index, const char* name, int frames, bool precise, bool removeBackground, bool smooth,
               bool preload, int xorigin, int yorigin, bool keepAlpha) {
  // Tested before EnsureSprite, so a missing file leaves an empty slot empty and an existing
  // sprite untouched.
  if (!FileFound(name)) return false;
  CSprite* sprite = EnsureSprite(index);
  bool ok = sprite->LoadFromFile(name, frames, precise, removeBackground, smooth, preload, xorigin, yorigin,
                                 keepAlpha);
  // Index and name are written again after the load, whether or not it succeeded, so the sprite
  // and its slot agree on both.
  Store(index, sprite, g_names[static_cast<size_t>(index)]);
  return ok;
}

}  // namespace

bool Sprite_LoadChunk(ChunkBlock& block, const ChunkPayload& chunk) {
  Sprite_ResetTable();
  // Both tables get their full size up front, so a sprite's index equals its position in the
  // chunk's list even where entries are skipped.
  g_sprites.assign(chunk.list.size(), nullptr);
  g_names.assign(chunk.list.size(), nullptr);
  for (size_t i = 0; i < chunk.list.size(); ++i) {
    uint32_t record = chunk.list[i];
    // A zero offset marks an unused entry: its slot stays null and later sprites keep their
    // numbers.
    if (record == 0) continue;
    auto* sprite = new CSprite();
    uint32_t nameOffset = 0;
    // The first word of a record is the offset of its name. If it cannot be read, the sprite is
    // stored under an empty name.
    const char* text = block.ReadU32(record, nameOffset) ? block.StringAt(nameOffset) : nullptr;
    if (!sprite->LoadFromChunk(block, record)) {
      // This sprite is not in the table yet, so it has to be deleted here. Those stored earlier
      // stay until the next reset.
      delete sprite;
      return false;
    }
    Store(static_cast<int32_t>(i), sprite, MemoryManager_StrDup(text ? text : ""));
  }
  return true;
}

void Sprite_ResetTable() { Sprite_DeleteAll(); }

void Sprite_InitTextures() {
  for (CSprite* sprite : g_sprites) {
    if (!sprite) continue;
    sprite->CreateTextures();
    sprite->BuildLocalTPEs();
  }
}

// True only for an occupied slot, which lets callers dereference the entry without a further null
// test.
bool Sprite_IndexValid(int32_t index) { return InRange(index) && g_sprites[static_cast<size_t>(index)]; }

CSprite* Sprite_Lookup(int32_t index) { return InRange(index) ? g_sprites[static_cast<size_t>(index)] : nullptr; }

int32_t Sprite_Count() { return static_cast<int32_t>(g_sprites.size()); }

const char* Sprite_GetName(int32_t index) {
  if (!Sprite_IndexValid(index)) return "<undefined>";
  const char* name = g_names[static_cast<size_t>(index)];
  return name ? name : "<undefined>";
}

// Linear, case-sensitive search that skips empty slots. With duplicate names the lowest index
// wins.
int32_t Sprite_FindByName(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < g_sprites.size(); ++i)
    if (g_sprites[i] && g_names[i] && std::strcmp(g_names[i], name) == 0) return static_cast<int32_t>(i);
  return -1;
}

// Always adds at the end, even when earlier slots are empty, so the handle of a removed sprite is
// not given out again by this call.
int32_t Sprite_AppendEmpty() {
  int32_t index = AppendSlot();
  Store(index, new CSprite(), NewName(index));
  return index;
}

int32_t Sprite_AddFromFile(const char* name, int frames, bool precise, bool removeBackground, bool smooth,
                           bool preload, int xorigin, int yorigin) {
  if (!name) return -1;
  // The slot is made before the kind of source is known, so a URL load can return its handle at
  // once, ahead of the image.
  int32_t index = Sprite_AppendEmpty();
  if (Image_IsUrl(name)) {
    StartUrlLoad(index, name, frames, precise, removeBackground, smooth, preload, xorigin, yorigin);
    return index;
  }
  if (!LoadLocal(index, name, frames, precise, removeBackground, smooth, preload, xorigin, yorigin,
                 !removeBackground)) {
    // Dropping the last slot is right only because nothing else is appended between
    // Sprite_AppendEmpty and this point.
    DropLast();
    return -1;
  }
  return index;
}

bool Sprite_ReplaceFromFile(int32_t index, const char* name, int frames, bool precise, bool removeBackground,
                            bool smooth, bool preload, int xorigin, int yorigin) {
  if (!name || !InRange(index)) return false;
  if (Image_IsUrl(name)) {
    EnsureSprite(index);
    StartUrlLoad(index, name, frames, precise, removeBackground, smooth, preload, xorigin, yorigin);
    // False here means that no image has been loaded yet; the result arrives through
    // Sprite_UrlLoadDone.
    return false;
  }
  return LoadLocal(index, name, frames, precise, removeBackground, smooth, preload, xorigin, yorigin,
                   !removeBackground);
}

// Differs from Sprite_AddFromFile in that background removal and smoothing are off, alpha is kept,
// and URLs are refused before a slot is made.
int32_t Sprite_AddAlphaFromFile(const char* name, int frames, bool precise, bool preload, int xorigin, int yorigin) {
  if (!name || Image_IsUrl(name)) return -1;
  int32_t index = Sprite_AppendEmpty();
  if (!LoadLocal(index, name, frames, precise, false, false, preload, xorigin, yorigin, true)) {
    DropLast();
    return -1;
  }
  return index;
}

bool Sprite_ReplaceAlphaFromFile(int32_t index, const char* name, int frames, bool precise, bool preload,
                                 int xorigin, int yorigin) {
  if (!name || !InRange(index) || Image_IsUrl(name)) return false;
  return LoadLocal(index, name, frames, precise, false, false, preload, xorigin, yorigin, true);
}

// Empties the slot but does not shrink the table, so the handles of all other sprites stay valid.
bool Sprite_Remove(int32_t index) {
  if (!Sprite_IndexValid(index)) return false;
  size_t i = static_cast<size_t>(index);
  delete g_sprites[i];
  MemoryManager::Free(g_names[i]);
  g_sprites[i] = nullptr;
  g_names[i] = nullptr;
  return true;
}

int32_t Sprite_Clone(int32_t index) {
  if (!Sprite_IndexValid(index)) return -1;
  // Points at the sprite object and not at the vector element, so it survives the reallocation
  // that appending a slot may cause.
  const CSprite* source = g_sprites[static_cast<size_t>(index)];
  int32_t copyIndex = Sprite_AppendEmpty();
  CSprite* copy = g_sprites[static_cast<size_t>(copyIndex)];
  copy->CopyFrom(*source);
  // Frames on the pages are read back so that the copy owns them.
  if (copy->frameBitmaps.empty()) copy->TakeFramesFromPages();
  // Gives the copy its own index and generated name, whatever CopyFrom brought over from the
  // source.
  Store(copyIndex, copy, g_names[static_cast<size_t>(copyIndex)]);
  return copyIndex;
}

bool Sprite_CopyOnto(int32_t destination, int32_t source) {
  if (!Sprite_IndexValid(source) || !InRange(destination)) return false;
  // Returns before CopyFrom would be asked to copy a sprite onto itself.
  if (destination == source) return true;
  CSprite* target = EnsureSprite(destination);
  target->CopyFrom(*g_sprites[static_cast<size_t>(source)]);
  // The destination keeps its own index and name; only the contents come from the source.
  Store(destination, target, g_names[static_cast<size_t>(destination)]);
  return true;
}

void Sprite_FreeAll() {
  for (char*& name : g_names) {
    MemoryManager::Free(name);
    // Nulling each entry keeps Sprite_DeleteAll below from freeing the same string twice.
    name = nullptr;
  }
  for (CSprite* sprite : g_sprites) {
    if (!sprite) continue;
    // The string was released above, so the sprite must not keep pointing at it while its textures
    // are freed.
    sprite->name = nullptr;
    sprite->FreeTextures();
  }
  Sprite_DeleteAll();
}

void Sprite_DeleteAll() {
  for (CSprite* sprite : g_sprites) delete sprite;
  for (char* name : g_names) MemoryManager::Free(name);
  g_sprites.clear();
  g_names.clear();
}

void Sprite_ShutdownHook() {}

int Sprite_UrlLoadDone(HTTP_REQ_CONTEXT* request, void* context, int32_t* asyncLoad) {
  const UrlContext* load = static_cast<const UrlContext*>(context);
  // Runs before any of the checks, so the event and its result map are produced for failed
  // requests and for sprites removed in the meantime.
  int event = Image_UrlResult(request, load ? load->index : -1, asyncLoad);
  // The index is checked again because the sprite may have been removed while the request was
  // running.
  if (!load || request->m_status != 200 || request->m_bytesReceived <= 0 || !Sprite_IndexValid(load->index))
    return event;
  CSprite* sprite = g_sprites[static_cast<size_t>(load->index)];
  const uint8_t* bytes = request->m_response.data();
  // Takes the smaller of the reported count and the buffer's real size, so the decoders cannot
  // read past the response.
  size_t size = std::min(static_cast<size_t>(request->m_bytesReceived), request->m_response.size());
  bool precise = load->flags & 1, removeBackground = load->flags & 2, smooth = load->flags & 4;
  bool keepAlpha = !removeBackground;
  bool decoded = false;
  switch (Image_UrlDecoder(request->m_pURL)) {
    case 1:
      decoded = sprite->LoadFromJpegMemory(bytes, size, load->frames, precise, removeBackground, smooth,
                                           load->xorigin, load->yorigin, keepAlpha);
      break;
    case 2:
      decoded = sprite->LoadFromGifMemory(bytes, size, load->frames, precise, removeBackground, smooth,
                                          load->xorigin, load->yorigin, keepAlpha);
      break;
    default:
      break;
  }
  // PNG is tried both when the extension asks for it and when the JPEG or GIF decoder failed, so a
  // PNG served under a ".jpg" name still loads.
  if (!decoded)
    sprite->LoadFromPngMemory(bytes, size, load->frames, precise, removeBackground, smooth, load->xorigin,
                              load->yorigin, keepAlpha);
  Store(load->index, sprite, g_names[static_cast<size_t>(load->index)]);
  return event;
}

void Sprite_UrlRequestFree(HTTP_REQ_CONTEXT* request) {
  if (!request) return;
  MemoryManager::Free(request->m_pUserData);
  // Cleared so that the request does not keep a pointer to the released context.
  request->m_pUserData = nullptr;
}

void Image_SetRequestStarter(ImageRequestStart start) { g_startRequest = start; }
ImageRequestStart Image_RequestStarter() { return g_startRequest; }

bool Image_IsUrl(const char* name) {
  return name && (std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0);
}

// Compares the text from the last dot in lower case, so a URL ending in "photo.JPEG" yields
// ".jpeg" and returns 1. Without a dot the answer is 0.
int Image_UrlDecoder(const char* url) {
  if (!url) return 0;
  const char* dot = std::strrchr(url, '.');
  if (!dot) return 0;
  std::string extension(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".jpg" || extension == ".jpeg") return 1;
  if (extension == ".gif") return 2;
  return 0;
}

int Image_UrlResult(HTTP_REQ_CONTEXT* request, int32_t resourceIndex, int32_t* asyncLoad) {
  // The "status" entry depends only on whether bytes arrived: a 404 with a body gives http_status
  // 404 and status 0, while an empty reply gives status -1.
  bool empty = request->m_bytesReceived <= 0;
  const DSMapPair pairs[] = {{"filename", 0.0, request->m_pURL ? request->m_pURL : ""},
                             {"id", static_cast<double>(resourceIndex), nullptr},
                             {"http_status", static_cast<double>(request->m_status), nullptr},
                             {"status", empty ? -1.0 : 0.0, nullptr}};
  // The count must match the number of pairs in the array above.
  int32_t map = DS_MapCreateFromPairs(4, pairs);
  if (asyncLoad) *asyncLoad = map;
  return 60;
}
