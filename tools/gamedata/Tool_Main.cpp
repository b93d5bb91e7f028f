// Command-line front end of the chunk-file writer.
//   gamedata_tool new <file> [--name NAME] [--size WIDTHxHEIGHT] [--version N] [--rooms N] [--debug]
//       writes a game file with every chunk of a complete game, a header and default options;
//   gamedata_tool list <file>
//       prints each chunk's id, payload offset and length.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gamedata/Writer_File.h"

namespace {

// Returns exit code 2 for a wrong command line; New and List return 1 when a file can't be written
// or read.
int Usage() {
  std::fprintf(stderr,
               "usage: gamedata_tool new <file> [--name NAME] [--size WxH] [--version N] [--rooms N] [--debug]\n"
               "       gamedata_tool list <file>\n");
  return 2;
}

// Takes the output path from argv[2] and options from argv[3] on. The file is written only after
// all options have been accepted, so a bad option leaves nothing behind.
int New(int argc, char** argv) {
  gamedata::Header header;
  for (int i = 3; i < argc; ++i) {
    std::string option = argv[i];
    // An option that needs a value but comes last matches no branch that takes one, and so ends in
    // Usage().
    bool hasValue = i + 1 < argc;
    if (option == "--debug") {
      header.debugFlag = 0;
    } else if (option == "--name" && hasValue) {
      header.gameName = header.fileName = header.displayName = argv[++i];
    } else if (option == "--size" && hasValue) {
      unsigned width = 0, height = 0;
      if (std::sscanf(argv[++i], "%ux%u", &width, &height) != 2) return Usage();
      header.windowWidth = width;
      header.windowHeight = height;
    } else if (option == "--version" && hasValue) {
      header.version = static_cast<uint8_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (option == "--rooms" && hasValue) {
      long rooms = std::strtol(argv[++i], nullptr, 10);
      // Fills only the room order and adds no room records: 3 gives 0, 1, 2, and zero or less
      // gives none.
      for (long r = 0; r < rooms; ++r) header.roomOrder.push_back(static_cast<int32_t>(r));
    } else {
      return Usage();
    }
  }
  gamedata::Writer writer;
  writer.StandardChunks();
  writer.SetHeader(header);
  writer.SetOptions(gamedata::Options());
  std::string error;
  if (!writer.WriteFile(argv[2], &error)) {
    std::fprintf(stderr, "gamedata_tool: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

int List(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file || bytes.size() < 8) {
    std::fprintf(stderr, "gamedata_tool: cannot read %s\n", path);
    return 1;
  }
  // Skips the file's outer 8-byte header. Each chunk is a 4-byte id, a 4-byte length and the
  // payload, so a first chunk of length 100 has its payload at 16 and the next chunk starts at
  // 116.
  uint32_t at = 8;
  while (bytes.size() - at >= 8) {
    uint32_t length;
    std::memcpy(&length, bytes.data() + at + 4, 4);
    std::printf("%.4s %8u %8u\n", reinterpret_cast<const char*>(bytes.data() + at), at + 8, length);
    // Compared by subtraction so that a huge length can't wrap the sum. This check also keeps `at`
    // within the file, which the unsigned subtraction in the loop condition relies on.
    if (length > bytes.size() - at - 8) {
      std::fprintf(stderr, "gamedata_tool: the last chunk runs past the end of the file\n");
      return 1;
    }
    at += 8 + length;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "new") == 0) return New(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "list") == 0) return List(argv[2]);
  return Usage();
}
