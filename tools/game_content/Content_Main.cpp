// game_content <output file>: writes the game file that the game program carries.
#include <cstdio>
#include <string>

#include "game_content/Content_Game.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: game_content <output file>\n");
    return 2;
  }
  std::string error;
  if (!game_content::WriteGameFile(argv[1], &error)) {
    std::fprintf(stderr, "game_content: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
