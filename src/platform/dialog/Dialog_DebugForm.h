// The debug form's window: the form with its watch lists, counters, menu and toolbar, and the
// panel windows that list rows of text. The engine keeps the form's state and hands the window a
// picture of it; the window hands back what the user did. Without a display there is no window
// and the form runs as its state alone.
#pragma once
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

constexpr int kDebugFormPanelCount = 9;

struct DebugFormRectangle {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
};

struct DebugFormPoint {
  int x = 0, y = 0;
};

struct DebugFormPanelPicture {
  std::string caption;
  std::vector<std::string> headings;                // one per list
  std::vector<std::vector<std::string>> lists;      // the rows of each list
  // A log panel shows these lines in its one list, newest first. Lines are only ever added, so
  // the window adds the ones it has not shown yet instead of filling the list again.
  const std::deque<std::string>* log = nullptr;
  bool visible = false;
  bool multiSelect = false;
  int selected = -1;
  std::vector<int> selection;                       // with multiSelect: the selected rows, ascending
  DebugFormRectangle placement;                     // where to show it, and its size; empty: none
  // Without a placement: where its top-left corner goes when it is shown, its size kept.
  std::optional<DebugFormPoint> position;
};

struct DebugFormPicture {
  bool visible = false;
  bool fpsChecked = false;
  // The counters in screen order: room speed, fps, texture swaps, vertex batches, instances, mouse.
  std::vector<std::string> texts;
  std::vector<std::string> watchExpressions;
  std::vector<std::string> watchValues;
  int watchSelected = -1;
  DebugFormPanelPicture panels[kDebugFormPanelCount];
};

// What the user did in the window, reported from the window's pump.
struct DebugFormActions {
  std::function<void(int command)> command;                 // menu and toolbar command ids
  std::function<void(int panel, int row)> activate;         // double click; panel -1: the watch lists
  std::function<void(int panel, int row)> select;           // panel -1: the watch lists
  std::function<void(int panel, const std::vector<int>& rows)> selectRows;  // multiple selection
  std::function<void(int panel)> closePanel;                // its close button (OK or Cancel)
  std::function<void(bool on)> displayFps;
  std::function<void()> closeForm;
  std::function<void()> copyMessages;                       // Ctrl+C in the messages panel
  // The mouse wheel over a list; panel -1: the watch lists. turn > 0: away from the user.
  std::function<void(int panel, int turn)> wheel;
};

class IDebugFormWindow {
 public:
  virtual ~IDebugFormWindow() = default;
  // Shows the picture: creates, fills, shows and hides windows as it says.
  virtual void Show(const DebugFormPicture& picture) = 0;
  // The screen rectangle of a panel's window (false when it has none).
  virtual bool PanelRectangle(int panel, DebugFormRectangle* out) const = 0;
  virtual bool FormRectangle(DebugFormRectangle* out) const = 0;
  // Delivers what the user did since the last call.
  virtual void Pump() = 0;
  // What a panel's window (panel -1: the watch lists) shows in one list, read back from the
  // window; false when it is not on screen.
  virtual bool ShownRows(int panel, int list, std::vector<std::string>* rows) const = 0;
  // The rows selected in that window, ascending; false when it is not on screen.
  virtual bool SelectedRows(int panel, std::vector<int>* rows) const = 0;
  // Double-clicks a row of that window's lists with the left button, as a player would, and runs
  // `between` after the first click (what the program does while the player's finger is on its
  // way back); false when the row is not on screen.
  virtual bool DoubleClickRow(int panel, int row, const std::function<void()>& between) = 0;
};

// The desktop window, or null without a display (headless runs never get one).
IDebugFormWindow* DebugFormWindow_Create(const DebugFormActions& actions);
