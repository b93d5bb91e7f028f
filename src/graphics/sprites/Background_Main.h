// The background table: backgrounds by index with their names, loaded from the BGND chunk or made
// at run time from files, URLs, colours, gradients and other backgrounds. Handles given to game
// code are table indices; a slot may be empty.
#pragma once
#include <cstdint>

#include "net/Http_Request.h"

class ChunkBlock;
struct ChunkPayload;
class CBackgroundImage;

bool Background_LoadChunk(ChunkBlock& block, const ChunkPayload& chunk);
void Background_ResetTable();
void Background_InitTextures();
bool Background_IndexValid(int32_t index);
CBackgroundImage* Background_Lookup(int32_t index);
int32_t Background_Count();
const char* Background_GetName(int32_t index);
int32_t Background_FindByName(const char* name);
int32_t Background_AppendEmpty();
int32_t Background_AddFromFile(const char* name, bool removeBackground, bool smooth, bool preload);
bool Background_ReplaceFromFile(int32_t index, const char* name, bool removeBackground, bool smooth, bool preload);
int32_t Background_AddAlphaFromFile(const char* name, bool preload);
bool Background_ReplaceAlphaFromFile(int32_t index, const char* name, bool preload);
bool Background_Remove(int32_t index);
int32_t Background_Clone(int32_t index);
bool Background_CopyOnto(int32_t destination, int32_t source);
void Background_FreeAll();
void Background_DeleteAll();

// URL loads: the completion and clean-up of a request whose user data is the 8-byte context
// {background index, flags: bit 0 remove background, bit 1 smooth, bit 2 preload}.
int Background_UrlLoadDone(HTTP_REQ_CONTEXT* request, void* context, int32_t* asyncLoad);
void Background_UrlRequestFree(HTTP_REQ_CONTEXT* request);
