// The sprite table: sprites by index with their names, loaded from the SPRT chunk or made at run
// time from files, URLs and other sprites. Handles given to game code are table indices; a slot
// may be empty.
#pragma once
#include <cstdint>

#include "net/Http_Request.h"

class ChunkBlock;
struct ChunkPayload;
class CSprite;

bool Sprite_LoadChunk(ChunkBlock& block, const ChunkPayload& chunk);
void Sprite_ResetTable();
void Sprite_InitTextures();
bool Sprite_IndexValid(int32_t index);
CSprite* Sprite_Lookup(int32_t index);
int32_t Sprite_Count();
const char* Sprite_GetName(int32_t index);
int32_t Sprite_FindByName(const char* name);

int32_t Sprite_AddFromFile(const char* name, int frames, bool precise, bool removeBackground, bool smooth,
                           bool preload, int xorigin, int yorigin);
bool Sprite_ReplaceFromFile(int32_t index, const char* name, int frames, bool precise, bool removeBackground,
                            bool smooth, bool preload, int xorigin, int yorigin);
int32_t Sprite_AddAlphaFromFile(const char* name, int frames, bool precise, bool preload, int xorigin, int yorigin);
bool Sprite_ReplaceAlphaFromFile(int32_t index, const char* name, int frames, bool precise, bool preload,
                                 int xorigin, int yorigin);
bool Sprite_Remove(int32_t index);
int32_t Sprite_Clone(int32_t index);
bool Sprite_CopyOnto(int32_t destination, int32_t source);
int32_t Sprite_AppendEmpty();
void Sprite_FreeAll();
void Sprite_DeleteAll();
void Sprite_ShutdownHook();

// URL loads: the completion routine and clean-up of a request whose user data is the 20-byte
// context {sprite index, frames, x origin, y origin, flags: bit 0 precise, bit 1 remove
// background, bit 2 smooth, bit 3 preload}.
int Sprite_UrlLoadDone(HTTP_REQ_CONTEXT* request, void* context, int32_t* asyncLoad);
void Sprite_UrlRequestFree(HTTP_REQ_CONTEXT* request);

// How image loads from URLs reach the HTTP client (sprites and backgrounds). The client installs
// it; it starts a GET that calls `completion` on the main thread and `cleanup` afterwards, and
// returns false when no request could be started. Without it URL loads leave the new slot empty.
using ImageRequestStart = bool (*)(const char* url, HttpCompletion completion, HttpCleanup cleanup, void* context);
void Image_SetRequestStarter(ImageRequestStart start);
ImageRequestStart Image_RequestStarter();
// True for names beginning "http://" or "https://".
bool Image_IsUrl(const char* name);
// The decoder a URL's extension asks for: 1 JPEG (".jpg", ".jpeg"), 2 GIF (".gif"), 0 PNG.
int Image_UrlDecoder(const char* url);
// Fills the result map of a finished image request and returns its asynchronous event number.
int Image_UrlResult(HTTP_REQ_CONTEXT* request, int32_t resourceIndex, int32_t* asyncLoad);

// Plugs the sprite and background modules into the loader (SPRT and BGND readers, their resets),
// the constant resolver (resource names) and the instances' mask tests.
void Sprite_InstallModule();
