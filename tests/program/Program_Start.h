// The real start-up run in this process on a game written into a fresh folder; the program is
// shut down after the test.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/E2E_Game.h"
#include "program/Program_Main.h"
#include "settings/Settings_CommandLine.h"

class ProgramStartTest : public E2EFolderTest {
 protected:
  void Start(gamedata::Writer& writer) {
    std::string game = WriteGame(writer);
    // A game path kept from a start-up earlier in this process would win over "-game".
    g_GameDataPath.clear();
    std::vector<std::string> args = {"runner", "-game", game};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    bool started = false;
    ASSERT_TRUE(Main_Open(static_cast<int>(argv.size()), argv.data(), &started));
    m_open = true;
    ASSERT_TRUE(started);
  }
  void TearDown() override {
    if (m_open) Main_Close();
    E2EFolderTest::TearDown();
  }

 private:
  bool m_open = false;
};
