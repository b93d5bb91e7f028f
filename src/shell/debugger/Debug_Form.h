// The debug form of debug mode: watch expressions evaluated after every step, live counters, run
// controls and panels that list the globals, the room's instances, the console messages and the
// variables of up to six instances. Its watches and panels are kept in "Debug.ini". The form's
// state lives here and runs without a window; a desktop window shows it when there is a display.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/values/Value_Script.h"
#include "platform/dialog/Dialog_DebugForm.h"

class CRunInstance;
class IniFile;

// Menu and toolbar commands.
enum DebugFormCommand : int {
  kFormRun = 32771,
  kFormPause = 32772,
  kFormStep = 32773,
  kFormRestart = 32774,
  kFormStop = 32775,
  kFormAddWatch = 32776,
  kFormDeleteWatch = 32777,
  kFormClearWatches = 32778,
  kFormChangeWatch = 32779,
  kFormShowGlobals = 32786,
  kFormShowInstanceVariables = 32787,
  kFormShowInstances = 32788,
  kFormShowMessages = 32789,
};

enum DebugPanelIndex : int { kPanelGlobals = 0, kPanelInstances = 1, kPanelMessages = 2, kPanelFirstLocals = 3,
                             kPanelLastLocals = 8 };
constexpr int kDebugPanelRecords = 10;

// The form's own controls, in the order of DebugFormPicture::texts.
enum DebugFormText : int { kTextRoomSpeed, kTextFps, kTextTexSwaps, kTextVertexBatches, kTextInstances,
                           kTextMouse, kTextCount };

struct CDebugPanel {
  DebugFormRectangle placement;  // from "Debug.ini"; empty: none
  std::optional<DebugFormPoint> position;  // without a placement: where it was last shown
  int listCount = 0;
  std::string name;              // its "Debug.ini" section
  std::string caption;
  std::vector<std::string> headings;
  std::vector<std::string> lists[3];
  int32_t instanceId = 0;
  int selected = -1;
  bool visible = false;
  bool needsLayout = false;
  bool multiSelect = false;
};

struct DebugWatch {
  std::string expression;
  std::string value;  // empty until first evaluated
};

// What the form reads of the graphics and the input; missing entries read 0 or false.
struct DebugFormSources {
  uint32_t (*textureSwaps)() = nullptr;
  uint32_t (*vertexBatches)() = nullptr;
  void (*mouseRoomPosition)(int32_t* x, int32_t* y) = nullptr;
  bool (*ctrlDown)() = nullptr;
  // Asks for a text (caption, prompt, preset); false when cancelled.
  bool (*askText)(const char* caption, const char* prompt, const char* preset, std::string* answer) = nullptr;
  void (*copyText)(const char* text) = nullptr;
  // Restart: performs the room change of a restart while paused.
  void (*restart)() = nullptr;
};
void DebugForm_SetSources(const DebugFormSources& sources);
const DebugFormSources& DebugForm_Sources();

class CDebugForm {
 public:
  CDebugForm();
  ~CDebugForm();
  CDebugForm(const CDebugForm&) = delete;
  CDebugForm& operator=(const CDebugForm&) = delete;

  // Opens "Debug.ini" (debug mode), names the panels and, with a display, makes the window.
  void Create(bool withWindow);
  // Per-step refresh; loads the settings on its first call.
  void Update();
  void Show(bool show);
  // Saves "Debug.ini" and hides the panels.
  void Close();
  void AddMessage(const char* text);
  // Delivers what the user did in the window.
  void Pump();

  void Command(int command);
  void AddWatch(const std::string& expression);
  void DeleteWatch(int index);
  void EvaluateWatches();
  // Opens an instance (an id or an object name) in a locals panel (panel -1: chosen).
  void OpenInstance(const char* text, int panel = -1);
  void ShowPanel(int index);
  void HidePanel(int index);
  // A double click on a row of a panel (or, with panel -1, of the watch lists).
  void Activate(int panel, int row);
  void Select(int panel, int row);
  // Rows of the messages panel, newest first.
  void SelectRows(int panel, const std::vector<int>& rows);
  // The mouse wheel over a panel (panel -1: the watch lists): turn > 0 away from the user, < 0
  // toward the user. Moves the selection by one row, within the rows.
  void Wheel(int panel, int turn);
  // The rows of the messages panel Ctrl+C copies: the selected ones, else all.
  std::string CopyMessages() const;

  const std::vector<DebugWatch>& Watches() const { return m_watches; }
  const CDebugPanel& Panel(int index) const { return m_panels[index]; }
  // Every console line, oldest first; the messages panel shows them newest first.
  const std::deque<std::string>& Messages() const { return m_messages; }
  // The messages panel's selected rows (newest first numbering), ascending.
  std::vector<int> MessageSelection() const;
  const std::string& Text(int text) const { return m_texts[text]; }
  bool Visible() const { return m_visible; }
  bool SettingsLoaded() const { return m_settingsLoaded; }
  int WatchSelected() const { return m_watchSelected; }
  IDebugFormWindow* Window() const { return m_window.get(); }

 private:
  void LoadSettings();
  void SaveSettings();
  void FillGlobals();
  void FillInstances();
  void FillLocals(int index);
  void UpdateMouseLine();
  void Present();
  void SetRows(CDebugPanel& panel, int list, std::vector<std::string> rows);
  std::string ReadBuiltinText(CRunInstance* instance, const char* name);

  std::vector<DebugWatch> m_watches;
  std::deque<std::string> m_messages;
  std::vector<size_t> m_messageSelection;  // indices into m_messages: they stay put as lines arrive
  CDebugPanel m_panels[kDebugPanelRecords];
  std::string m_texts[kTextCount];
  std::unique_ptr<IniFile> m_settings;
  std::unique_ptr<IDebugFormWindow> m_window;
  CRunInstance* m_instance = nullptr;
  int m_watchSelected = 0;
  bool m_settingsLoaded = false;
  bool m_visible = false;
  bool m_shown = false;
  bool m_closeRequested = false;
};

// The value text of a watch or a panel row.
std::string DebugForm_FormatValue(const ScriptValue& value);

// The process's form (null outside debug mode) and the hooks that reach it.
CDebugForm* DebugForm_Get();
void DebugForm_Install();
void DebugForm_AddMessage(const char* text);
