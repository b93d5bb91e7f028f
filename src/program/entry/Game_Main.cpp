// The game program: the runner with the game's data and event routines built in.
#include <cstdint>

#include "game/Game_Tables.h"
#include "program/Program_Main.h"

// The game file, assembled into the program's read-only data as it stands.
__asm__(
    ".section .rodata\n"
    ".balign 16\n"
    ".globl game_embedded_data\n"
    ".hidden game_embedded_data\n"
    "game_embedded_data:\n"
    ".incbin \"" GAME_DATA_FILE "\"\n"
    ".globl game_embedded_data_end\n"
    ".hidden game_embedded_data_end\n"
    "game_embedded_data_end:\n"
    ".previous\n");
extern "C" __attribute__((visibility("hidden"))) const uint8_t game_embedded_data[];
extern "C" __attribute__((visibility("hidden"))) const uint8_t game_embedded_data_end[];

int main(int argc, char** argv) {
  // The loader maps these bytes again from the program file, copy-on-write, before patching them.
  static const CompiledGameInfo info = Game_CompiledInfo(
      game_embedded_data, static_cast<uint32_t>(game_embedded_data_end - game_embedded_data));
  Game_Install(&info);
  return Main_Run(argc, argv);
}
