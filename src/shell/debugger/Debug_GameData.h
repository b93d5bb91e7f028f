// The game-data block a debugger client asks for: the code objects with their bytecode, the
// objects with their events, the scripts and the names of functions, variables and strings.
#pragma once
#include <cstdint>
#include <string>

class IBuffer;
class nbSocket;
class CCode;

// Section tags: four characters read as a big-endian number.
constexpr uint32_t kDebugTagVersion = 0x5645525Fu;  // VER_
constexpr uint32_t kDebugTagCode = 0x434F4445u;     // CODE
constexpr uint32_t kDebugTagObjects = 0x4F424A5Fu;  // OBJ_
constexpr uint32_t kDebugTagScripts = 0x53435254u;  // SCRT
constexpr uint32_t kDebugTagFunctions = 0x46554E43u;  // FUNC
constexpr uint32_t kDebugGameDataVersion = 1;

// Writes the block into the reply buffer from its start and sends it.
void DebugGameData_Send(nbSocket* client, IBuffer* reply);
// Writes the block from the buffer's current position.
void DebugGameData_Write(IBuffer* buffer);
// u32 length + 1, the bytes, a zero.
void DebugGameData_WriteString(IBuffer* buffer, const char* text);
// The code location of a code object's first instruction (0 without bytecode).
uint32_t DebugGameData_CodeLocation(const CCode* code);
