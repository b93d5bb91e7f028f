// The table of the ten best scores with their names, kept for the whole run, loaded from
// "hiscore.dat" in the save area at start-up and written back at shutdown when it changed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int kHighScoreEntries = 10;

void Score_Set(int index, const char* name, int32_t score);  // index 1-10
void Score_Clear();
void Score_Reset();
void Score_Add(const char* name, int32_t score);
int32_t Score_GetValue(int index);  // 0 outside 1-10
const char* Score_GetName(int index);  // null for an entry without a name or outside 1-10
int32_t Score_LastPosition();
bool Score_Changed();

// The file's bytes and their reading; Load and SaveOnExit go through the save area.
std::vector<uint8_t> Score_WriteBytes();
void Score_ReadBytes(const uint8_t* data, int32_t size);
void Score_Load();
void Score_SaveOnExit();

// The settings of the table dialog, kept but not shown on this platform.
struct HighScoreDisplay {
  int32_t background = 0;
  bool border = false;
  int32_t colourBack = 0, colourNew = 0, colourOther = 0;
  std::string fontName = "Times New Roman";
  int32_t fontSize = 0;
  // A text argument that was not a text leaves its setting null (has... false).
  std::string caption;
  bool hasCaption = false;
  std::string closeHint = "press <Escape> to close";
  bool hasCloseHint = true;
};
HighScoreDisplay& Score_Display();
// The empty-entry name (initially "<nobody>"); null after it was set to a non-text.
const char* Score_EmptyName();
void Score_SetStrings(const char* caption, const char* emptyName, const char* closeHint);

// What the table needs from graphics and the game.
struct HighScoreHooks {
  void (*drawText)(float x, float y, const char* text) = nullptr;  // current font and colour
  float (*textWidth)(const char* text) = nullptr;
  int32_t (*currentScore)() = nullptr;  // the game's `score`
};
void Score_SetHooks(const HighScoreHooks& hooks);
const HighScoreHooks& Score_Hooks();
void Score_Draw(double x1, double y1, double x2, double y2);

// Registers the high-score built-ins (after Score_Load).
void Function_HighScore_Init();
