// Small games for whole-program tests, written with the chunk-file writer, and a temporary
// folder that holds them and the save area of the run.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gamedata/Writer_File.h"
#include "gamedata/Writer_World.h"

// The header of the small games: 160x120, named "E2E", playing the given rooms in order.
inline gamedata::Header E2E_Header(const std::vector<int32_t>& roomOrder = {0}) {
  gamedata::Header header;
  header.gameName = header.displayName = "E2E";
  header.windowWidth = 160;
  header.windowHeight = 120;
  header.roomOrder = roomOrder;
  return header;
}

// A writer holding the standard chunks and default options of a game whose window is
// width x height, with the header's info flags `infoFlags`.
inline gamedata::Writer E2E_WindowGameWriter(uint32_t width, uint32_t height, uint32_t infoFlags = 0) {
  gamedata::Writer writer;
  writer.StandardChunks();
  gamedata::Header header = E2E_Header();
  header.windowWidth = width;
  header.windowHeight = height;
  header.infoFlags = infoFlags;
  writer.SetHeader(header);
  writer.SetOptions(gamedata::Options());
  return writer;
}

// A 160x120 room at speed 60 holding one instance of `object` at (8, 8).
inline gamedata::RoomRecord E2E_Room(const char* name, int32_t object, int32_t instanceId) {
  gamedata::RoomRecord room;
  room.name = name;
  room.width = 160;
  room.height = 120;
  room.speed = 60;
  room.instances = {{8, 8, object, instanceId}};
  return room;
}

// One 160x120 room at speed 60 holding one instance of one object with the given events; `adjust`
// may change the room before it is written.
inline gamedata::Writer E2E_OneRoomGame(const std::vector<gamedata::EventRecord>& events, uint32_t steamAppId = 0,
                                        const std::function<void(gamedata::RoomRecord&)>& adjust = {}) {
  gamedata::Writer writer;
  writer.StandardChunks();
  gamedata::Header header = E2E_Header();
  header.steamAppId = steamAppId;
  writer.SetHeader(header);
  writer.SetOptions(gamedata::Options());
  gamedata::ObjectRecord object;
  object.name = "obj_only";
  object.events = events;
  gamedata::AddObject(writer, object);
  gamedata::RoomRecord room = E2E_Room("room_only", 0, 100001);
  if (adjust) adjust(room);
  gamedata::AddRoom(writer, room);
  return writer;
}

enum : int32_t { kE2EEventDraw = 8 };

// The events of a game that draws `draw` in each frame, and in the third step saves the screen
// (which then holds the second frame) as frame.png in the save area and ends.
inline std::vector<gamedata::EventRecord> E2E_PictureEvents(const std::string& create, const std::string& draw) {
  return {{gamedata::kEventCreate, 0, -1, "n = 0;" + create},
          {gamedata::kEventStep, 0, -1, "n += 1; if (n == 3) { screen_save(\"frame.png\"); game_end(); }"},
          {kE2EEventDraw, 0, -1, draw}};
}

// A fresh folder for each test; the run's save area ($XDG_DATA_HOME/E2E) lies inside it.
class E2EFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/runner_e2eXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
    setenv("XDG_DATA_HOME", (m_folder + "/data").c_str(), 1);
    m_saveArea = m_folder + "/data/E2E";
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }

  std::string WriteGame(gamedata::Writer& writer, const char* name = "game.win") const {
    std::string path = m_folder + "/" + name;
    std::string error;
    EXPECT_TRUE(writer.WriteFile(path, &error)) << error;
    return path;
  }

  std::string m_folder, m_saveArea;
};
