// A running room of a small written game for the debug form: two objects, instances added by the
// tests, the compiler and the virtual machine for the watches, and a folder for "Debug.ini".
#pragma once
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/code/Error_Report.h"
#include "core/variables/Variable_Access.h"
#include "core/vm/Code_VM.h"
#include "library/LoadSave_Paths.h"
#include "platform/files/Platform_Files.h"
#include "settings/Settings_CommandLine.h"
#include "shell/debugger/Debug_Form.h"
#include "world/World_Fixture.h"
#include "world/run/Run_Global.h"
#include "world/variables/Variable_BuiltIn.h"

class DebugFormTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    VM_InstallHooks();
    Variable_BuiltIn_Init();
    Variable_CreateGlobals();
    Code_Error_ResetState();
    m_folder = PlatformFiles::MakeUniqueDirectory(PlatformFiles::TempRoot(), "debug_form_test_");
    ASSERT_FALSE(m_folder.empty());
    LoadSave_SetGameDirectory(m_folder.c_str());
    LoadSave_SetSaveDirectory(m_folder.c_str());
    gamedata::Writer writer = NewGame();
    for (const char* name : {"obj_player", "obj_wall"}) {
      gamedata::ObjectRecord object;
      object.name = name;
      gamedata::AddObject(writer, object);
    }
    Load(writer);
    Run_SetCurrentRoom(m_roomOwner.get());
    m_running = g_Running;
    m_debugMode = g_CommandLine.debugMode;
    g_Running = 1;
    g_Run.paused = 0;
    g_CommandLine.debugMode = true;
  }
  void TearDown() override {
    Run_SetCurrentRoom(nullptr);
    // The room's instances leave their objects' lists, which go with the world.
    m_roomOwner.reset();
    g_Running = m_running;
    g_CommandLine.debugMode = m_debugMode;
    std::filesystem::remove_all(m_folder);
    WorldTest::TearDown();
  }

  void WriteSettings(const std::string& text) const { std::ofstream(m_folder + "/Debug.ini") << text; }
  std::string Settings() const {
    std::ifstream in(m_folder + "/Debug.ini");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::unique_ptr<CRunRoom> m_roomOwner = std::make_unique<CRunRoom>();
  CRunRoom& m_room = *m_roomOwner;
  std::string m_folder;
  int m_running = 0;
  bool m_debugMode = false;
};
