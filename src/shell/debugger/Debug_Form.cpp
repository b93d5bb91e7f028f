/*
 * Runs the debugger's form: status texts, watched expressions, and panels of globals, instances,
 * console messages and single instances' variables. DebugForm_Install hooks it into the run loop,
 * the error report and the console. Update reads the game's state into the form's texts, watches
 * and panel lists, and Present hands the window a picture built from them. User actions come back
 * through the handlers set in Create. Settings are loaded by the first effective Update and
 * written by Close, which has to happen before the panels are hidden and the window is released.
 */
#include "shell/debugger/Debug_Form.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "core/Console_Log.h"
#include "core/Memory_Manager.h"
#include "core/code/Error_Report.h"
#include "core/variables/Variable_Access.h"
#include "core/variables/Variable_List.h"
#include "core/variables/Variable_Names.h"
#include "graphics/debug/Debug_Overlay.h"
#include "graphics/device/Batch_Vertex.h"
#include "graphics/device/Texture_Device.h"
#include "graphics/sprites/Sprite_Main.h"
#include "library/Ini_File.h"
#include "platform/dialog/Dialog_Service.h"
#include "shell/Dialog_InputQuery.h"
#include "input/IO_Input.h"
#include "settings/Settings_CommandLine.h"
#include "shell/Window_Main.h"
#include "shell/debugger/Debug_Net.h"
#include "world/instances/Instance_Class.h"
#include "world/objects/Object_Main.h"
#include "world/rooms/Room_Class.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Run_Global.h"
#include "world/run/Run_Hooks.h"
#include "world/run/Run_Main.h"

namespace {

constexpr char kSettingsFile[] = "Debug.ini";
constexpr char kFormSection[] = "DebugForm";
constexpr char kUnableToEvaluate[] = "Unable to evaluate";
// A console line keeps at most this many characters in the messages panel.
constexpr size_t kMessageLimit = 4096;
// Ctrl+C copies at most this many selected rows.
constexpr size_t kCopyLimit = 512;
// A panel's place from the settings file is held to what a window can have (X keeps coordinates
// in 16 bits and sizes below 32768), so that no size or position computed from it overflows.
constexpr int kLargestCoordinate = 32767;

const char* const kGlobalRows[] = {
    "mouse_x", "mouse_y", "mouse_button", "mouse_button", "mouse_lastbutton", "keyboard_key", "keyboard_lastkey",
    "keyboard_lastchar", "keyboard_string", "score", "lives", "health", "room", "room_width", "room_height",
    "room_speed", "room_persistent", "cursor_sprite", "working_directory", "temp_directory", "program_directory",
    "secure_mode", "error_occurred", "error_last"};

const char* const kLocalRows[] = {
    "x", "y", "direction", "speed", "hspeed", "vspeed", "friction", "gravity", "gravity_direction", "id",
    "object_index", "sprite_index", "image_index", "image_angle", "image_speed", "image_scale", "image_alpha",
    "mask_index", "solid", "visible", "persistent", "depth", "path_index", "path_position", "path_orientation",
    "path_scale", "phy_rotation", "phy_position_x", "phy_position_y", "phy_angular_velocity",
    "phy_linear_velocity_x", "phy_linear_velocity_y", "phy_speed_x", "phy_speed_y", "phy_bullet",
    "phy_fixed_rotation", "phy_active", "phy_mass", "phy_inertia", "phy_com_x", "phy_com_y", "phy_dynamic",
    "phy_kinematic", "phy_sleeping", "phy_collision_points", "phy_collision_x", "phy_collision_y",
    "phy_col_normal_x", "phy_col_normal_y"};

// Callbacks that DebugForm_Install fills in. An entry may be null, so the form tests each one
// before calling it.
DebugFormSources g_sources;
CDebugForm* g_form = nullptr;

// Infinity and NaN give a NaN difference, which fails the comparison, so they never count as near
// an integer.
bool NearInteger(double value) { return std::fabs(value - std::nearbyint(value)) < 1e-12; }

std::string Format(const char* format, double value) {
  // The longest double printed with ten decimals takes 321 characters with its sign, so 512 hold
  // any value with the formats used here.
  char text[512];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Unsigned(const char* label, uint32_t value) { return label + std::to_string(value); }

// Instances of the current room that are neither deleted nor deactivated, in list order.
template <typename Visit>
void ForEachActive(Visit visit) {
  // The visitor returns true to go on and false to stop. The next link is read after the visit, so
  // a visitor must not unlink or free its instance.
  CRunRoom* room = Room_Current();
  if (!room) return;
  for (CRunInstance* i = room->m_active.first; i; i = i->next) {
    if (i->marked || i->deactivated) continue;
    if (!visit(i)) return;
  }
}

// Null when the instance has been deleted or deactivated, or there is no room; FillLocals then
// shows an empty panel.
CRunInstance* FindActive(int32_t id) {
  CRunInstance* found = nullptr;
  ForEachActive([&](CRunInstance* i) {
    if (i->id != id) return true;
    found = i;
    return false;
  });
  return found;
}

// The rows a variable list adds: names and value texts, bucket by bucket.
void AddVariableRows(const CVariableList* list, std::vector<std::string>* names, std::vector<std::string>* values) {
  if (!list) return;
  list->ForEachInBucketOrder([&](const VariableNode& node) {
    const char* name = Code_Variable_NameOf(node.id);
    // An id without a name still gets a row, or the names and values would no longer line up.
    names->push_back(name ? name : "");
    values->push_back(DebugForm_FormatValue(node.value));
  });
}

// A console line, cut to the panel's limit without splitting a character.
std::string MessageRow(const char* text) {
  std::string row(text ? text : "");
  size_t units = 0, at = 0;
  while (at < row.size()) {
    unsigned char c = static_cast<unsigned char>(row[at]);
    // The lead byte gives the length of a UTF-8 sequence. A stray continuation byte counts as one
    // character, so malformed text still moves forward.
    size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    size_t needed = length == 4 ? 2 : 1;  // UTF-16 units
    // After 4095 plain letters a four-byte character needs two units, which makes 4097, so the row
    // ends before it.
    if (units + needed > kMessageLimit) break;
    units += needed;
    at += length;
  }
  // A sequence cut off at the end of the text can carry the position past it: a lone 0xE2 gives 3
  // for a size of 1, and the row keeps its one byte.
  row.resize(std::min(at, row.size()));
  return row;
}

// The number a text begins with, as atoi reads it, held to the 32-bit range (atoi's result is
// undefined past it, and the text may come from a file or the user).
int32_t LeadingInteger(const char* text) {
  // Text without a leading number gives 0, and 99999999999 is held to 2147483647.
  long long value = std::strtoll(text, nullptr, 10);
  return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// The number of a key "Watch%d" as the form writes it (decimal, no sign, no leading zero), or -1.
int64_t WatchNumber(const char* key) {
  if (std::strncmp(key, "Watch", 5) != 0) return -1;
  const char* digits = key + 5;
  size_t length = std::strlen(digits);
  // Ten digits cover every count an int can hold and cannot overflow the 64-bit number. "Watch7"
  // gives 7, while "Watch" and "Watch07" give -1.
  if (length == 0 || length > 10 || (digits[0] == '0' && length > 1)) return -1;
  int64_t number = 0;
  for (const char* c = digits; *c; ++c) {
    if (*c < '0' || *c > '9') return -1;
    number = number * 10 + (*c - '0');
  }
  return number;
}

// The expressions stored under "Watch0" to "Watch<count - 1>", in number order, numbers without a
// key skipped. The count is read from a file a player may edit, so the keys the file holds are
// walked rather than every number below the count: a huge count costs nothing. Where a file
// repeats a key, the one a lookup finds wins.
std::vector<const char*> StoredWatches(const IniFile& settings, int count) {
  std::map<int64_t, const char*> found;
  if (IniSection* section = settings.FindSection(kFormSection)) {
    for (IniKey* key = section->keys; key; key = key->next) {
      int64_t number = WatchNumber(key->key);
      // The map sorts by number, and emplace leaves an existing entry alone, so the first of
      // repeated keys stays.
      if (number >= 0 && number < count) found.emplace(number, key->value);
    }
  }
  std::vector<const char*> expressions;
  for (const auto& [number, expression] : found) expressions.push_back(expression);
  // The pointers still refer to the text held by the settings file, so they must be used before it
  // is closed; LoadSettings has AddWatch copy them at once.
  return expressions;
}

}  // namespace

// Strings are shown as they are, and values that are neither string nor real as nothing. A real
// gets the first of 0, 2, 4, 6, 8 or 10 decimals that represents it: 3 gives "3", 2.5 gives
// "2.50", 0.125 gives "0.1250" and one third gives "0.3333333333".
std::string DebugForm_FormatValue(const ScriptValue& value) {
  if (value.IsString()) return value.text ? value.text : "";
  if (!value.IsReal()) return "";
  double x = value.real;
  // The bound keeps the cast to 32 bits defined. A larger whole number such as 3000000000 goes on
  // to the next test and shows as "3000000000.00".
  if (std::isfinite(x) && std::fabs(x) < 2147483648.0) {
    double n = std::nearbyint(x);
    if (std::fabs(x - n) < 1e-12) return std::to_string(static_cast<int32_t>(n));
  }
  if (NearInteger(x * 100)) return Format("%.2f", x);
  if (NearInteger(x * 10000)) return Format("%.4f", x);
  if (NearInteger(x * 1000000)) return Format("%.6f", x);
  if (NearInteger(x * 100000000)) return Format("%.8f", x);
  // Infinity and NaN also end up here, having failed every test above.
  return Format("%10.10f", x);
}

void DebugForm_SetSources(const DebugFormSources& sources) { g_sources = sources; }
const DebugFormSources& DebugForm_Sources() { return g_sources; }

CDebugForm::CDebugForm() {
  static const char* const kNames[] = {"GlobalsWindow", "InstancesWindow", "MessagesWindow"};
  static const char* const kCaptions[] = {"Globals", "Instances", "Messages"};
  for (int i = 0; i < kDebugFormPanelCount; ++i) {
    CDebugPanel& panel = m_panels[i];
    // The name is also the panel's section in the settings file, so changing it would lose the
    // saved place. Locals panels carry their array index in it.
    panel.name = i < kPanelFirstLocals ? kNames[i] : "LocalsWindow" + std::to_string(i);
    panel.caption = i < kPanelFirstLocals ? kCaptions[i] : "Locals";
    // The number of lists has to agree with the headings below and with the lists that the Fill
    // methods write.
    panel.listCount = i == kPanelInstances ? 3 : i == kPanelMessages ? 1 : 2;
    panel.multiSelect = i == kPanelMessages;
    if (i == kPanelInstances) panel.headings = {"ID", "Object Name", "Sprite Name"};
    else if (i == kPanelMessages) panel.headings = {"Message"};
    else panel.headings = {"Name", "Value"};
  }
}

CDebugForm::~CDebugForm() {
  // The form owns this instance, which it makes on demand as the context for reading built-ins and
  // running watches.
  if (m_instance) {
    m_instance->Destroy();
    delete m_instance;
  }
}

void CDebugForm::Create(bool withWindow) {
  // Outside debug mode there is no settings object, so nothing is read from the file or written to
  // it.
  if (g_CommandLine.debugMode) {
    m_settings = std::make_unique<IniFile>();
    m_settings->Open(kSettingsFile, false);
  }
  m_settingsLoaded = false;
  m_watches.clear();
  // The form also works without a window: its state is kept, and every use of m_window tests for
  // null first.
  if (!withWindow) return;
  // The handlers capture this form, so the window must not outlive it.
  DebugFormActions actions;
  actions.command = [this](int command) { Command(command); };
  actions.activate = [this](int panel, int row) { Activate(panel, row); };
  actions.select = [this](int panel, int row) { Select(panel, row); };
  actions.closePanel = [this](int panel) { HidePanel(panel); };
  actions.displayFps = [](bool on) {
    DebugOverlay_Flags = on ? DebugOverlay_Flags | kOverlayFrameRate : DebugOverlay_Flags & ~kOverlayFrameRate;
  };
  // The window is not destroyed from inside its own handlers: closing waits for the pump's end.
  actions.closeForm = [this] { m_closeRequested = true; };
  actions.selectRows = [this](int panel, const std::vector<int>& rows) { SelectRows(panel, rows); };
  actions.wheel = [this](int panel, int turn) { Wheel(panel, turn); };
  actions.copyMessages = [this] {
    // The copied text is a temporary that ends with this statement, so the callback must not keep
    // the pointer.
    if (g_sources.copyText) g_sources.copyText(CopyMessages().c_str());
  };
  m_window.reset(DebugFormWindow_Create(actions));
}

// Update calls this only when a room exists, because reopening a saved locals panel searches the
// current room for its instance.
void CDebugForm::LoadSettings() {
  // Set before anything can return, so a form without a settings file does not try again at each
  // update.
  m_settingsLoaded = true;
  m_visible = true;
  if (!m_settings) return;
  if (!m_instance) m_instance = new CRunInstance(0, 0, 0, 0, false);
  const char* fps = m_settings->ReadString(kFormSection, "FPSVisible", nullptr);
  // Only the exact text "false" turns the display off; a missing key leaves the flag as it was.
  if (fps && std::strcmp(fps, "false") == 0) DebugOverlay_Flags &= ~kOverlayFrameRate;
  for (int i = 0; i < kDebugFormPanelCount; ++i) {
    CDebugPanel& panel = m_panels[i];
    const char* section = panel.name.c_str();
    const char* visible = m_settings->ReadString(section, "Visible", nullptr);
    bool shown = visible && std::strcmp(visible, "true") == 0;
    const char* keys[] = {"left", "top", "right", "bottom"};
    int values[4];
    bool placed = true;
    for (int k = 0; k < 4; ++k) {
      // All four edges must be present. With one missing the placement stays empty and ShowPanel
      // chooses a place.
      placed = placed && m_settings->FindKey(section, keys[k]);
      values[k] = std::clamp(m_settings->ReadInt(section, keys[k], 0), -kLargestCoordinate - 1, kLargestCoordinate);
    }
    // No wider or taller than a window can be.
    values[2] = std::min(values[2], values[0] + kLargestCoordinate);
    // A top of -32768 with a bottom of 32767 would be 65535 high; the bottom becomes -1, which
    // leaves a height of 32767.
    values[3] = std::min(values[3], values[1] + kLargestCoordinate);
    panel.placement = placed ? DebugFormRectangle{values[0], values[1], values[2], values[3]} : DebugFormRectangle{};
    if (!shown) continue;
    if (i < kPanelFirstLocals) {
      ShowPanel(i);
    } else if (const char* id = m_settings->ReadString(section, "InstanceID", nullptr)) {
      // Passing the index puts the instance back in the panel it was saved from. If no active
      // instance has that id, the panel stays hidden.
      OpenInstance(id, i);
    }
  }
  for (const char* expression : StoredWatches(*m_settings, m_settings->ReadInt(kFormSection, "NumWatches", 0)))
    AddWatch(expression);
}

void CDebugForm::SaveSettings() {
  // The settings object is released at the end, so a second call, such as CloseForm's after the
  // user closed the form, writes nothing.
  if (!m_settings) return;
  m_settings->WriteString(kFormSection, "FPSVisible", (DebugOverlay_Flags & kOverlayFrameRate) ? "true" : "false");
  // Empty expressions take no number, so the keys stay consecutive: "a", "" and "b" become Watch0
  // and Watch1 with NumWatches 2.
  int written = 0;
  for (const DebugWatch& watch : m_watches) {
    if (watch.expression.empty()) continue;
    std::string key = "Watch" + std::to_string(written++);
    m_settings->WriteString(kFormSection, key.c_str(), watch.expression.c_str());
  }
  m_settings->WriteString(kFormSection, "NumWatches", std::to_string(written).c_str());
  for (int i = 0; i < kDebugFormPanelCount; ++i) {
    CDebugPanel& panel = m_panels[i];
    const char* section = panel.name.c_str();
    if (!panel.visible) {
      // A hidden panel's place and instance are not written.
      m_settings->WriteString(section, "Visible", "false");
      continue;
    }
    m_settings->WriteString(section, "Visible", "true");
    DebugFormRectangle at = panel.placement;
    // A cascaded panel has only a corner, so it starts as a rectangle without size there; the
    // window, if there is one, is then asked for the real one.
    if (at.Empty() && panel.position) at = {panel.position->x, panel.position->y, panel.position->x, panel.position->y};
    if (m_window) m_window->PanelRectangle(i, &at);
    m_settings->WriteString(section, "bottom", std::to_string(at.bottom).c_str());
    m_settings->WriteString(section, "top", std::to_string(at.top).c_str());
    m_settings->WriteString(section, "left", std::to_string(at.left).c_str());
    m_settings->WriteString(section, "right", std::to_string(at.right).c_str());
    m_settings->WriteString(section, "InstanceID", std::to_string(panel.instanceId).c_str());
  }
  // The text that Flush returns belongs to the caller and is released with the memory manager.
  if (char* text = m_settings->Flush()) MemoryManager::Free(text);
  m_settings->Close();
  m_settings.reset();
}

// Also reached from the error report and after a watch is added or changed, not just from the run
// loop. Nothing is refreshed or presented until the game is running with a current room in debug
// mode.
void CDebugForm::Update() {
  if (!g_Running || !Room_Current() || !g_CommandLine.debugMode) return;
  if (!m_settingsLoaded) LoadSettings();
  // This condition covers the status texts and watches; the panels below are filled by their own
  // visible flags.
  if (m_visible) {
    if (!m_instance) m_instance = new CRunInstance(0, 0, 0, 0, false);
    m_texts[kTextRoomSpeed] = Unsigned("Room Speed: ", static_cast<uint32_t>(g_Run.fps));
    ScriptValue fps = ScriptValue_Real(0);
    int32_t fpsReal = Variable_BuiltInIndex("fps_real");
    double real = fpsReal >= 0 && Variable_ReadInstance(m_instance, fpsReal, -1, &fps) && fps.IsReal() ? fps.real : 0;
    // Freed after the number has been taken out, whether or not the read succeeded.
    ScriptValue_Free(&fps);
    // Converting a double outside the 32-bit range would be undefined, so anything not above 0 or
    // too large shows as 0. A rate of 59.94 shows as 59.
    m_texts[kTextFps] = Unsigned("FPS: ", real > 0 && real < 4294967296.0 ? static_cast<uint32_t>(real) : 0);
    m_texts[kTextTexSwaps] = Unsigned("Num Tex Swaps: ", g_sources.textureSwaps ? g_sources.textureSwaps() : 0);
    m_texts[kTextVertexBatches] =
        Unsigned("Num Vertex Batches: ", g_sources.vertexBatches ? g_sources.vertexBatches() : 0);
    uint32_t active = 0;
    ForEachActive([&](CRunInstance*) {
      ++active;
      return true;
    });
    m_texts[kTextInstances] = Unsigned("inst: ", active);
    UpdateMouseLine();
    EvaluateWatches();
  }
  if (m_panels[kPanelGlobals].visible) FillGlobals();
  if (m_panels[kPanelInstances].visible) FillInstances();
  for (int i = kPanelFirstLocals; i <= kPanelLastLocals; ++i)
    if (m_panels[i].visible) FillLocals(i);
  Present();
}

// Shows the first active instance in list order that the mouse point hits. It reads mouse_button
// through m_instance, which Update has made before calling.
void CDebugForm::UpdateMouseLine() {
  int32_t x = 0, y = 0;
  if (g_sources.mouseRoomPosition) g_sources.mouseRoomPosition(&x, &y);
  CRunInstance* found = nullptr;
  ForEachActive([&](CRunInstance* i) {
    if (!i->CollisionPoint(static_cast<float>(x), static_cast<float>(y), true)) return true;
    found = i;
    return false;
  });
  if (!found) {
    m_texts[kTextMouse] = "mouse id: ";
    return;
  }
  m_texts[kTextMouse] = "mouse id: " + std::to_string(found->id);
  ScriptValue button = ScriptValue_Real(0);
  int32_t id = Variable_BuiltInIndex("mouse_button");
  bool pressed = id >= 0 && Variable_ReadInstance(m_instance, id, -1, &button) && button.IsReal() && button.real > 0;
  ScriptValue_Free(&button);
  // This fires again on each update while Ctrl and the button are held. OpenInstance finds the
  // panel already showing that id, so no further panels open.
  if (pressed && g_sources.ctrlDown && g_sources.ctrlDown()) OpenInstance(std::to_string(found->id).c_str());
}

void CDebugForm::EvaluateWatches() {
  if (!m_instance) m_instance = new CRunInstance(0, 0, 0, 0, false);
  for (DebugWatch& watch : m_watches) {
    ScriptValue result = ScriptValue_Real(0);
    // Every watch runs again at each such update, so an expression with side effects repeats them.
    // A failed one shows the fixed text and is still tried next time.
    watch.value = DebugEval_Run(watch.expression.c_str(), "watch", m_instance, &result) ? DebugForm_FormatValue(result)
                                                                                        : kUnableToEvaluate;
    ScriptValue_Free(&result);
  }
}

// An unknown name, a null instance and a failed read all give "0", so the caller has a value for
// every name it lists.
std::string CDebugForm::ReadBuiltinText(CRunInstance* instance, const char* name) {
  int32_t id = Variable_BuiltInIndex(name);
  if (id < 0 || !instance) return "0";
  ScriptValue value = ScriptValue_Real(0);
  std::string text = Variable_ReadInstance(instance, id, -1, &value) ? DebugForm_FormatValue(value) : "0";
  ScriptValue_Free(&value);
  return text;
}

void CDebugForm::SetRows(CDebugPanel& panel, int list, std::vector<std::string> rows) {
  // Changed texts alone need no new layout; only a different number of rows does. The comparison
  // has to come before the old rows are replaced.
  if (rows.size() != panel.lists[list].size()) panel.needsLayout = true;
  panel.lists[list] = std::move(rows);
}

// Names and values are pushed in pairs, so a row number means the same variable in both lists.
// Activate relies on list 0 holding the name.
void CDebugForm::FillGlobals() {
  if (!m_instance) m_instance = new CRunInstance(0, 0, 0, 0, false);
  std::vector<std::string> names, values;
  for (const char* name : kGlobalRows) {
    names.push_back(name);
    values.push_back(ReadBuiltinText(m_instance, name));
  }
  AddVariableRows(Variable_GlobalList(), &names, &values);
  CDebugPanel& panel = m_panels[kPanelGlobals];
  SetRows(panel, 0, std::move(names));
  SetRows(panel, 1, std::move(values));
}

void CDebugForm::FillInstances() {
  std::vector<std::string> ids, objects, sprites;
  ForEachActive([&](CRunInstance* i) {
    // The ids must stay in list 0, because Activate passes that text to OpenInstance.
    ids.push_back(std::to_string(i->id));
    const char* object = Object_GetName(i->object_index);
    const char* sprite = Sprite_GetName(i->sprite_index);
    objects.push_back(object ? object : "");
    sprites.push_back(sprite ? sprite : "");
    return true;
  });
  CDebugPanel& panel = m_panels[kPanelInstances];
  SetRows(panel, 0, std::move(ids));
  SetRows(panel, 1, std::move(objects));
  SetRows(panel, 2, std::move(sprites));
}

void CDebugForm::FillLocals(int index) {
  CDebugPanel& panel = m_panels[index];
  // Looked up by id on every fill and not kept as a pointer, since the instance may be destroyed
  // between updates. The panel then becomes empty.
  CRunInstance* instance = FindActive(panel.instanceId);
  std::vector<std::string> names, values;
  if (instance) {
    for (const char* name : kLocalRows) {
      names.push_back(name);
      values.push_back(ReadBuiltinText(instance, name));
    }
    AddVariableRows(instance->m_variables, &names, &values);
  }
  SetRows(panel, 0, std::move(names));
  SetRows(panel, 1, std::move(values));
}

// Changes only whether the window is seen. Update goes on refreshing the texts and watches of a
// form hidden this way, which depend on m_visible.
void CDebugForm::Show(bool show) {
  m_shown = show;
  Present();
}

// Builds a complete picture every time, so it can be called after any change without tracking what
// changed.
void CDebugForm::Present() {
  if (!m_window) return;
  DebugFormPicture picture;
  picture.visible = m_shown;
  picture.fpsChecked = (DebugOverlay_Flags & kOverlayFrameRate) != 0;
  picture.texts.assign(std::begin(m_texts), std::end(m_texts));
  for (const DebugWatch& watch : m_watches) {
    picture.watchExpressions.push_back(watch.expression);
    picture.watchValues.push_back(watch.value);
  }
  picture.watchSelected = m_watchSelected;
  for (int i = 0; i < kDebugFormPanelCount; ++i) {
    const CDebugPanel& panel = m_panels[i];
    DebugFormPanelPicture& out = picture.panels[i];
    out.caption = panel.caption;
    out.headings = panel.headings;
    out.lists.assign(panel.lists, panel.lists + panel.listCount);
    out.visible = panel.visible;
    out.multiSelect = panel.multiSelect;
    out.selected = panel.selected;
    out.placement = panel.placement;
    out.position = panel.position;
  }
  // The message log is passed by address, not copied, so the lines must stay in this form while
  // the window uses them.
  picture.panels[kPanelMessages].log = &m_messages;
  picture.panels[kPanelMessages].selection = MessageSelection();
  m_window->Show(picture);
}

void CDebugForm::Pump() {
  if (m_window) m_window->Pump();
  if (m_closeRequested) {
    m_closeRequested = false;
    Close();
  }
}

void CDebugForm::Close() {
  m_shown = false;
  m_visible = false;
  // A paused game is set running again, as the form whose commands resume it is going away.
  if (g_Run.paused) {
    g_Run.paused = 0;
    g_Running = 1;
  }
  // Saving reads the visible flags and asks the window for the panels' rectangles, so it must come
  // before both are cleared below.
  SaveSettings();
  for (int i = 0; i < kDebugFormPanelCount; ++i) m_panels[i].visible = false;
  Present();
  m_window.reset();
}

void CDebugForm::AddMessage(const char* text) {
  // Lines are appended, so the newest is last here although the panel shows it in row 0.
  m_messages.push_back(MessageRow(text));
  m_panels[kPanelMessages].needsLayout = true;
}

// The selection is stored as positions in m_messages, which new lines do not shift, and is turned
// into rows here. With five messages, position 4 is row 0 and position 1 is row 3.
std::vector<int> CDebugForm::MessageSelection() const {
  std::vector<int> rows;
  rows.reserve(m_messageSelection.size());
  for (size_t index : m_messageSelection) rows.push_back(static_cast<int>(m_messages.size() - 1 - index));
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::string CDebugForm::CopyMessages() const {
  std::string text;
  // With nothing selected the whole log is copied, newest first and without the row limit.
  if (m_messageSelection.empty()) {
    for (auto row = m_messages.rbegin(); row != m_messages.rend(); ++row) text += *row + "\n";
    return text;
  }
  // Newest first, as the rows stand.
  std::vector<size_t> selected = m_messageSelection;
  std::sort(selected.rbegin(), selected.rend());
  // The sort put the newest lines in front, so the oldest of a large selection are the ones
  // dropped.
  if (selected.size() > kCopyLimit) selected.resize(kCopyLimit);
  for (size_t index : selected) text += m_messages[index] + "\n";
  return text;
}

// The value stays empty until EvaluateWatches next runs.
void CDebugForm::AddWatch(const std::string& expression) {
  m_watches.push_back({expression, std::string()});
}

void CDebugForm::DeleteWatch(int index) {
  if (index < 0 || static_cast<size_t>(index) >= m_watches.size()) return;
  m_watches.erase(m_watches.begin() + index);
  // Deleting the last of three watches moves the selection from 2 to 1. Deleting the only one
  // gives -1, which the next line turns into 0.
  if (m_watchSelected >= static_cast<int>(m_watches.size())) m_watchSelected = static_cast<int>(m_watches.size()) - 1;
  if (m_watchSelected < 0) m_watchSelected = 0;
  Present();
}

void CDebugForm::ShowPanel(int index) {
  if (index < 0 || index >= kDebugFormPanelCount) return;
  CDebugPanel& panel = m_panels[index];
  // Returns without presenting, so a caller that changed an already visible panel has to call
  // Present itself.
  if (panel.visible) return;
  if (panel.placement.Empty()) {
    // Cascade from the form: 8 pixels right and 32 down for each visible panel, plus one. Only
    // the corner is given: the window keeps the size it has, which it may not have yet.
    DebugFormRectangle form;
    if (!m_window || !m_window->FormRectangle(&form)) form = DebugFormRectangle{0, 0, 0, 0};
    int c = 1;
    for (int i = 0; i < kDebugFormPanelCount; ++i) c += m_panels[i].visible ? 1 : 0;
    // This panel is not visible yet and does not count itself. With the form at (100, 50) and one
    // other panel open, c is 2 and the corner is (116, 114).
    panel.position = DebugFormPoint{form.left + 8 * c, form.top + 32 * c};
  }
  panel.visible = true;
  panel.needsLayout = true;
  Present();
}

void CDebugForm::HidePanel(int index) {
  if (index < 0 || index >= kDebugFormPanelCount) return;
  // Keeps the place the user gave the panel, so that showing it again does not cascade it.
  if (m_window) m_window->PanelRectangle(index, &m_panels[index].placement);
  m_panels[index].visible = false;
  Present();
}

void CDebugForm::OpenInstance(const char* text, int panelIndex) {
  if (!text) return;
  int32_t id = LeadingInteger(text);
  // Text starting with 0 or giving a nonzero number is an id; any other text is an object name.
  // "100003" and "0" are ids, while "player" reads as 0 without a leading 0 and is compared by
  // name.
  bool byId = text[0] == '0' || id != 0;
  CRunInstance* found = nullptr;
  ForEachActive([&](CRunInstance* i) {
    bool match = byId ? i->id == id : std::strcmp(Object_GetName(i->object_index), text) == 0;
    if (!match) return true;
    // The first match in list order wins, so an object name with several instances opens just one
    // of them.
    found = i;
    return false;
  });
  if (!found) return;
  // Without a valid locals panel from the caller, the one already showing this instance is taken,
  // then the first hidden one. If neither exists, the last panel is reused for the new instance.
  if (panelIndex < kPanelFirstLocals || panelIndex > kPanelLastLocals) {
    panelIndex = -1;
    for (int i = kPanelFirstLocals; i <= kPanelLastLocals && panelIndex < 0; ++i)
      if (m_panels[i].visible && m_panels[i].instanceId == found->id) panelIndex = i;
    for (int i = kPanelFirstLocals; i <= kPanelLastLocals && panelIndex < 0; ++i)
      if (!m_panels[i].visible) panelIndex = i;
    if (panelIndex < 0) panelIndex = kPanelLastLocals;
  }
  CDebugPanel& panel = m_panels[panelIndex];
  char caption[512];
  std::snprintf(caption, sizeof caption, "Instance Var: %s (%d)", Object_GetName(found->object_index), found->id);
  panel.caption = caption;
  panel.instanceId = found->id;
  // Filled before it is shown, so the panel has its rows at once and need not wait for the next
  // update.
  FillLocals(panelIndex);
  ShowPanel(panelIndex);
  // ShowPanel does nothing for a panel that is already visible, so the new caption and rows are
  // presented here.
  Present();
}

void CDebugForm::Activate(int panelIndex, int row) {
  if (row < 0) return;
  auto rowOf = [&](int list) -> const std::string* {
    const std::vector<std::string>& rows = m_panels[panelIndex].lists[list];
    // The window's row may be out of date by now, so a row past the end gives null and adds
    // nothing.
    return static_cast<size_t>(row) < rows.size() ? &rows[static_cast<size_t>(row)] : nullptr;
  };
  if (panelIndex == kPanelGlobals) {
    if (const std::string* name = rowOf(0)) AddWatch(*name);
  } else if (panelIndex == kPanelInstances) {
    if (const std::string* id = rowOf(0)) OpenInstance(id->c_str());
  } else if (panelIndex >= kPanelFirstLocals && panelIndex <= kPanelLastLocals) {
    // The instance's id goes into the expression: x of instance 100012 becomes "(100012).x", which
    // does not depend on what the panel shows later.
    if (const std::string* name = rowOf(0))
      AddWatch("(" + std::to_string(m_panels[panelIndex].instanceId) + ")." + *name);
  } else {
    return;
  }
  Present();
}

void CDebugForm::Select(int panelIndex, int row) {
  if (panelIndex < 0) {
    // A negative panel means the watch lists. The row is stored unchecked; the commands that use
    // it test its range first.
    m_watchSelected = row;
    return;
  }
  if (panelIndex >= kDebugFormPanelCount) return;
  m_panels[panelIndex].selected = row;
}

void CDebugForm::SelectRows(int panelIndex, const std::vector<int>& rows) {
  if (panelIndex != kPanelMessages) return;
  m_messageSelection.clear();
  for (int row : rows)
    if (row >= 0 && static_cast<size_t>(row) < m_messages.size())
      m_messageSelection.push_back(m_messages.size() - 1 - static_cast<size_t>(row));
  // Sorting brings equal positions together, which unique needs to remove repeats.
  std::sort(m_messageSelection.begin(), m_messageSelection.end());
  m_messageSelection.erase(std::unique(m_messageSelection.begin(), m_messageSelection.end()),
                           m_messageSelection.end());
}

void CDebugForm::Wheel(int panelIndex, int turn) {
  if (turn == 0 || panelIndex < -1 || panelIndex >= kDebugFormPanelCount) return;
  // The watch lists move down for a turn away from the user, the panels up.
  const int step = (turn > 0) == (panelIndex < 0) ? 1 : -1;
  // A selected row moves only when it stays within the rows.
  auto moved = [step](int row, size_t rows) {
    // A step of -1 at row 0 would give -1, so the row stays 0.
    int to = row + step;
    return to >= 0 && static_cast<size_t>(to) < rows ? to : row;
  };
  if (panelIndex < 0) {
    m_watchSelected = moved(m_watchSelected, m_watches.size());
  } else if (panelIndex == kPanelMessages) {
    // The multiple selection moves as one, so it keeps its shape at the ends.
    for (size_t index : m_messageSelection) {
      size_t row = m_messages.size() - 1 - index;
      // One row that cannot move stops them all: with rows 0 and 3 selected, a step up changes
      // neither.
      if (moved(static_cast<int>(row), m_messages.size()) == static_cast<int>(row)) return;
    }
    // A row further down holds an older line.
    for (size_t& index : m_messageSelection) index = step > 0 ? index - 1 : index + 1;
  } else {
    CDebugPanel& panel = m_panels[panelIndex];
    panel.selected = moved(panel.selected, panel.lists[0].size());
  }
  Present();
}

void CDebugForm::Command(int command) {
  std::string answer;
  switch (command) {
    case kFormRun:
      // Each run command tests the running and paused state itself, so one that does not fit the
      // moment is ignored.
      if (g_Running && g_Run.paused) Run_Start();
      break;
    case kFormPause:
      if (g_Running && !g_Run.paused) Run_Pause();
      break;
    case kFormStep:
      if (g_Running && g_Run.paused) Run_StepIfPaused();
      break;
    case kFormRestart:
      if (g_Running && g_sources.restart) {
        // The form is hidden first because the restart replaces it.
        Show(false);
        g_sources.restart();
      }
      break;
    case kFormStop:
      if (g_Running == 1) {
        // Read before the stop, after which this object may be touched only in debug mode.
        bool debugMode = g_CommandLine.debugMode;
        Run_Stop(debugMode);
        if (debugMode) Show(false);  // outside debug mode the stop has closed the form already
      }
      break;
    case kFormAddWatch:
      if (g_sources.askText &&
          g_sources.askText("Provide an expression", "Please type in the expression", "", &answer)) {
        AddWatch(answer);
        // Evaluates the new expression right away, so its value does not have to wait for the next
        // frame.
        Update();
      }
      break;
    case kFormChangeWatch:
      if (m_watchSelected >= 0 && static_cast<size_t>(m_watchSelected) < m_watches.size() && g_sources.askText &&
          g_sources.askText("Provide an expression.", "Please type in the expression",
                            m_watches[static_cast<size_t>(m_watchSelected)].expression.c_str(), &answer)) {
        // The dialog was preset with the old expression, and cancelling it leaves the watch as it
        // was.
        m_watches[static_cast<size_t>(m_watchSelected)].expression = answer;
        Update();
      }
      break;
    case kFormDeleteWatch: DeleteWatch(m_watchSelected); break;
    case kFormClearWatches:
      m_watches.clear();
      // Zero is the resting value for an empty list, as in DeleteWatch.
      m_watchSelected = 0;
      Present();
      break;
    case kFormShowGlobals: ShowPanel(kPanelGlobals); break;
    case kFormShowInstances: ShowPanel(kPanelInstances); break;
    case kFormShowMessages: ShowPanel(kPanelMessages); break;
    case kFormShowInstanceVariables:
      if (g_sources.askText && g_sources.askText("Showing Local Variables.",
                                                 "Please provide the instance id or object name.", "", &answer))
        OpenInstance(answer.c_str());
      break;
    default: break;
  }
}

CDebugForm* DebugForm_Get() { return g_form; }

void DebugForm_AddMessage(const char* text) {
  // Console lines that arrive while no form exists are not kept for a later one.
  if (g_form) g_form->AddMessage(text);
}

namespace {

constexpr int kVirtualKeyControl = 17;

void CreateForm() {
  // An existing form is kept, so a repeated call neither loses its messages nor opens a second
  // window.
  if (!g_CommandLine.debugMode || g_form) return;
  g_pConsoleOutput->Log("Create Debug Form\n");
  g_form = new CDebugForm();
  g_form->Create(true);
}

void UpdateForm() {
  if (g_form) g_form->Update();
}

void CloseForm() {
  if (!g_form) return;
  // Close writes the settings and releases the window while the form is still whole; only then is
  // it deleted. Clearing the pointer turns later updates and messages into calls that do nothing.
  g_form->Close();
  delete g_form;
  g_form = nullptr;
}

bool g_restartPending = false;

// A restart asked for while paused is carried out by one frame, once the form's window is no
// longer dispatching (the restart replaces the form).
void RequestRestart() {
  g_Run.roomChangeCode = kRoomChangeRestart;
  // The room change code alone is enough while the game runs. When paused, the flag makes
  // RestartWhilePaused run the frame that acts on it.
  if (g_Run.paused) g_restartPending = true;
}

void RestartWhilePaused() {
  if (!g_restartPending) return;
  // Cleared before the frame runs, so a request made during that frame is kept for the next poll.
  g_restartPending = false;
  Run_Start();
  Run_Frame();
  // The frame may itself end the game, in which case the stop is completed here.
  if (!g_Running) Run_StopGame();
}

}  // namespace

void DebugForm_Install() {
  // Starts from the hooks already set and changes only the form's own, so those of other modules
  // survive; the error hooks below are treated the same way.
  RunHooks run = Run_Hooks();
  run.debugFormCreate = CreateForm;
  run.debugFormUpdate = UpdateForm;
  run.debugFormClose = CloseForm;
  // The form's window is served once a frame, also while the game is paused.
  run.debugPoll = [] {
    DebugNet_Poll();
    // The form's commands are dispatched in here, so a restart they ask for is carried out after
    // this returns, in the same poll.
    if (g_form) g_form->Pump();
    RestartWhilePaused();
  };
  Run_SetHooks(run);
  ErrorReportHooks errors = Code_Error_Hooks();
  errors.debugFormUpdate = UpdateForm;
  Code_Error_SetHooks(errors);
  Console_SetDebugFormSink(DebugForm_AddMessage);

  DebugFormSources sources;
  sources.textureSwaps = [] { return static_cast<uint32_t>(g_TextureChangeCount); };
  sources.vertexBatches = [] { return static_cast<uint32_t>(g_Batch.drawCalls); };
  sources.mouseRoomPosition = [](int32_t* x, int32_t* y) {
    *x = Window_ViewsMouseGetX(0);
    *y = Window_ViewsMouseGetY(0);
  };
  sources.ctrlDown = [] { return IO_KeyDown(kVirtualKeyControl) != 0; };
  sources.askText = [](const char* caption, const char* prompt, const char* preset, std::string* answer) {
    return InputQuery_ShowInput(caption, prompt, preset, answer);
  };
  sources.copyText = [](const char* text) { DialogService_Get()->SetClipboardText(text); };
  sources.restart = RequestRestart;
  DebugForm_SetSources(sources);
}
