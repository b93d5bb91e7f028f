/*
 * Turns touches inside a table of rectangles into key and mouse button state, and also draws,
 * saves and loads that table. Records come from the ini file, from a saved buffer or from direct
 * edits through IO_VirtualButtons; a record with flags 0 is free. On each update the pending
 * touches are scaled to GUI coordinates and collected into a bit mask, and comparing it with the
 * previous mask tells a press from a hold or a release. IO_InitVirtualButtons gives the records
 * their ids, so it belongs before any of the other table calls.
 */
#include "input/Virtual_Buttons.h"

#include <cctype>
#include <cstring>
#include <string>

#include "core/compiler/Code_Constant.h"
#include "core/values/Number_Convert.h"
#include "library/Buffer_Interface.h"
#include "library/Ini_File.h"
#include "input/IO_Input.h"

namespace {

constexpr int kHitMaskBits = 32;
// 44 bytes: flags and id at 16 bits each, then ten 32-bit fields. The load uses it to check a
// count against the bytes that remain.
constexpr int32_t kSavedRecordBytes = 2 * 2 + 10 * 4;

VirtualButton g_buttons[kVirtualButtonCount];
// Number of records in use by the loops below; the whole table until a load sets a smaller count.
int32_t g_count = kVirtualButtonCount;
TouchPoint g_touches[kTouchPointCount];
// Bit i tells whether record i was hit in the last update.
uint32_t g_previousMask = 0;
VirtualButtonHooks g_hooks;

// A constant named in options.ini ("VK_LEFT", "MB_LEFT"), as a byte; 0 when unknown.
int32_t ConstantByte(const char* name) {
  const ScriptValue* value = Code_Constant_LookupNoCase(name);
  if (!value) return 0;
  return static_cast<int32_t>(Convert::TruncToInt32(value->real) & 0xFF);
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// A VK_ name is looked up as a constant; other text counts by its first character, so "A" gives
// 65. Missing or empty text, a leading space and MB_ names give 0, which means no key.
int32_t KeyFromText(const char* text) {
  if (!text) return 0;
  if (StartsWith(text, "VK_")) return ConstantByte(text);
  if (StartsWith(text, "MB_") || std::isspace(static_cast<unsigned char>(text[0]))) return 0;
  return static_cast<unsigned char>(text[0]);
}

int32_t MouseButtonFromText(const char* text) {
  if (!text || !StartsWith(text, "MB_")) return 0;
  return ConstantByte(text);
}

// The size the game draws its GUI at: the one it set, else the back buffer's.
bool Sizes(int32_t* backWidth, int32_t* backHeight, int32_t* guiWidth, int32_t* guiHeight) {
  *backWidth = *backHeight = 0;
  if (g_hooks.backBufferSize) g_hooks.backBufferSize(backWidth, backHeight);
  if (!g_hooks.guiSize || !g_hooks.guiSize(guiWidth, guiHeight)) {
    *guiWidth = *backWidth;
    *guiHeight = *backHeight;
  }
  // Callers divide by these sizes, so one that is zero or negative makes the whole result
  // unusable.
  return *backWidth > 0 && *backHeight > 0 && *guiWidth > 0 && *guiHeight > 0;
}

// A touch lasting three steps gives pressed, held, held, then released on the fourth. Held is not
// set in the step of the press. The results are ORed in, so input already present from a real key
// or button is kept.
void ApplyEdges(uint8_t* pressed, uint8_t* held, uint8_t* released, bool hit, bool edge) {
  *pressed |= (hit && edge) ? 1 : 0;
  *held |= (hit && !edge) ? 1 : 0;
  *released |= (!hit && edge) ? 1 : 0;
}

int32_t ReadS32(IBuffer* buffer) {
  ScriptValue v{};
  buffer->Read(BUFFER_S32, v);
  return Convert::TruncToInt32(v.real);
}

int16_t ReadS16(IBuffer* buffer) {
  ScriptValue v{};
  buffer->Read(BUFFER_S16, v);
  return static_cast<int16_t>(Convert::TruncToInt32(v.real));
}

void WriteInt(IBuffer* buffer, int32_t type, int32_t value) { buffer->Write(type, ScriptValue_Real(value)); }

}  // namespace

void IO_SetVirtualButtonHooks(const VirtualButtonHooks& hooks) { g_hooks = hooks; }
const VirtualButtonHooks& IO_VirtualButtonHooks() { return g_hooks; }

// Resets the count and the previous mask too, so the first hit afterwards counts as a press. The
// hooks are kept.
void IO_InitVirtualButtons() {
  std::memset(g_buttons, 0, sizeof g_buttons);
  // A record's id is its own index for good: free records are saved with it too.
  for (int i = 0; i < kVirtualButtonCount; ++i) g_buttons[i].id = static_cast<int16_t>(i);
  std::memset(g_touches, 0, sizeof g_touches);
  g_count = kVirtualButtonCount;
  g_previousMask = 0;
}

VirtualButton* IO_VirtualButtons() { return g_buttons; }
int32_t IO_VirtualButtonCount() { return g_count; }
TouchPoint* IO_TouchPoints() { return g_touches; }

int IO_FindFreeVirtualButton() {
  for (int i = 0; i < g_count; ++i)
    if (g_buttons[i].flags == 0) return i;
  return -1;
}

// Adds to the table rather than replacing it: with slots 0 and 1 taken, section IO_BUTTON_0 lands
// in slot 2. Sections that find no free slot are dropped, and a negative count reads none.
void IO_ReadVirtualButtonsIni(const IniFile& ini) {
  int n = ini.ReadInt("IO_VIRTUAL_BUTTONS", "NUM_BUTTONS", 0);
  ini.ReadString("IO_VIRTUAL_BUTTONS", "TEXTURE", nullptr);  // kept by the format, not used
  if (n > kVirtualButtonCount) n = kVirtualButtonCount;
  for (int i = 0; i < n; ++i) {
    int index = IO_FindFreeVirtualButton();
    if (index < 0) continue;
    std::string section = "IO_BUTTON_" + std::to_string(i);
    const char* s = section.c_str();
    VirtualButton& b = g_buttons[index];
    b.x = ini.ReadInt(s, "X", 0);
    b.y = ini.ReadInt(s, "Y", 0);
    b.width = ini.ReadInt(s, "W", 0);
    b.height = ini.ReadInt(s, "H", 0);
    b.u = ini.ReadInt(s, "U", 0);
    b.v = ini.ReadInt(s, "V", 0);
    // Added as unsigned because signed overflow is undefined; extreme values from the file wrap
    // instead.
    b.right = static_cast<int32_t>(static_cast<uint32_t>(b.x) + static_cast<uint32_t>(b.width));
    b.bottom = static_cast<int32_t>(static_cast<uint32_t>(b.y) + static_cast<uint32_t>(b.height));
    b.key = KeyFromText(ini.ReadString(s, "KEY", nullptr));
    b.mouseButton = MouseButtonFromText(ini.ReadString(s, "BUTTON", nullptr));
    // Setting the flags is what occupies the slot, so the next search passes it by. The button can
    // be hit but is not drawn, as the visible bit stays clear.
    b.flags = kVirtualButtonActive;
  }
}

// Only the flags are cleared; the id must survive for the slot's next use.
void IO_DeleteVirtualButton(int index) {
  if (index >= 0 && index < g_count) g_buttons[index].flags = 0;
}

void IO_ClearVirtualButtons() {
  for (int i = 0; i < g_count; ++i) g_buttons[i].flags = 0;
}

void IO_UpdateVirtualButtons() {
  int32_t backWidth, backHeight, guiWidth, guiHeight;
  bool sized = Sizes(&backWidth, &backHeight, &guiWidth, &guiHeight);
  uint32_t mask = 0;
  for (TouchPoint& t : g_touches) {
    if (!(t.flags & kTouchPending)) continue;
    if (sized) {
      // With a back buffer 1920 wide and a GUI 960 wide, a touch at x 600 becomes 600 * 960 / 1920
      // = 300. The product needs 64 bits.
      int64_t sx = static_cast<int64_t>(t.x) * guiWidth / backWidth;
      int64_t sy = static_cast<int64_t>(t.y) * guiHeight / backHeight;
      // The hit mask has 32 bits: only the first 32 records can be hit.
      for (int i = 0; i < g_count && i < kHitMaskBits; ++i) {
        const VirtualButton& b = g_buttons[i];
        // Right and bottom edges are exclusive: x 10 with width 20 covers 10 to 29, so adjoining
        // buttons do not both react.
        if ((b.flags & kVirtualButtonActive) && b.x <= sx && sx < b.right && b.y <= sy && sy < b.bottom)
          mask |= 1u << i;
      }
    }
    // Consumed even when the sizes are unknown. A touch counts for one update, so a finger held
    // down must be marked pending again for each step.
    t.flags = 0;
  }
  uint32_t changed = g_previousMask ^ mask;
  GameInputState& input = IO_GameState();
  for (int i = 0; i < g_count && i < kHitMaskBits; ++i) {
    const VirtualButton& b = g_buttons[i];
    if (!(b.flags & kVirtualButtonActive)) continue;
    bool hit = mask & (1u << i);
    bool edge = changed & (1u << i);
    // A key takes precedence: the mouse button is considered only when the key is 0. A key outside
    // the table is skipped, as it would index past the state arrays.
    if (b.key != 0) {
      if (b.key < 0 || b.key >= kKeyCount) continue;
      ApplyEdges(&input.pressed[b.key], &input.held[b.key], &input.released[b.key], hit, edge);
    } else if (b.mouseButton >= 1 && b.mouseButton <= kMouseButtons) {
      MouseDeviceState& m = input.mouse[0];
      int k = b.mouseButton - 1;
      ApplyEdges(&m.pressed[k], &m.held[k], &m.released[k], hit, edge);
    }
  }
  g_previousMask = mask;
}

void IO_DrawVirtualButtons() {
  // Counted first because the vertices are requested in one block, six for each visible button.
  int visible = 0;
  for (int i = 0; i < g_count; ++i)
    if (g_buttons[i].flags & kVirtualButtonVisible) ++visible;
  if (visible == 0 || !g_hooks.allocTriangles) return;
  int32_t backWidth, backHeight, guiWidth, guiHeight;
  if (!Sizes(&backWidth, &backHeight, &guiWidth, &guiHeight)) return;
  if (g_hooks.beginOverlay) g_hooks.beginOverlay();
  struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
  };
  static_assert(sizeof(Vertex) == 24);
  auto* out = static_cast<Vertex*>(g_hooks.allocTriangles(6 * visible));
  if (out) {
    // The reverse of the scaling in IO_UpdateVirtualButtons: from GUI coordinates to back-buffer
    // pixels.
    double sx = static_cast<double>(backWidth) / guiWidth;
    double sy = static_cast<double>(backHeight) / guiHeight;
    for (int i = 0; i < g_count; ++i) {
      const VirtualButton& b = g_buttons[i];
      if (!(b.flags & kVirtualButtonVisible)) continue;
      float l = static_cast<float>(b.x * sx), t = static_cast<float>(b.y * sy);
      float r = static_cast<float>(b.right * sx), bt = static_cast<float>(b.bottom * sy);
      // Two triangles share the diagonal from top left to bottom right.
      const float corners[6][2] = {{l, t}, {r, t}, {r, bt}, {r, bt}, {l, bt}, {l, t}};
      for (const auto& c : corners) *out++ = Vertex{c[0], c[1], 0.5f, 0xFFFFFFFFu, 0.0f, 0.0f};
    }
  }
  // Runs even when no vertices were granted, so that each beginOverlay is matched.
  if (g_hooks.endOverlay) g_hooks.endOverlay();
}

// Writes the version, the count and then every record up to g_count, free ones included. The field
// order, with right and bottom before width and height, must match IO_LoadVirtualButtons.
void IO_SaveVirtualButtons(IBuffer* buffer) {
  WriteInt(buffer, BUFFER_S32, kVirtualButtonSaveVersion);
  WriteInt(buffer, BUFFER_S32, g_count);
  for (int i = 0; i < g_count; ++i) {
    const VirtualButton& b = g_buttons[i];
    WriteInt(buffer, BUFFER_S16, b.flags);
    WriteInt(buffer, BUFFER_S16, b.id);
    for (int32_t v : {b.x, b.y, b.right, b.bottom, b.width, b.height, b.u, b.v, b.key, b.mouseButton})
      WriteInt(buffer, BUFFER_S32, v);
  }
}

// A wrong version or an impossible count returns false with the table untouched, though the buffer
// position has already moved.
bool IO_LoadVirtualButtons(IBuffer* buffer) {
  if (ReadS32(buffer) != kVirtualButtonSaveVersion) return false;
  int32_t count = ReadS32(buffer);
  // The check is done in 64 bits: a count of 100,000,000 needs 4,400,000,000 bytes, which would
  // wrap in 32.
  int64_t left = static_cast<int64_t>(buffer->GetSize()) - buffer->GetPosition();
  if (count < 0 || static_cast<int64_t>(count) * kSavedRecordBytes > left) return false;
  // The table has 128 records; any beyond are read past and dropped.
  g_count = count < kVirtualButtonCount ? count : kVirtualButtonCount;
  for (int32_t i = 0; i < count; ++i) {
    VirtualButton b{};
    b.flags = ReadS16(buffer);
    b.id = ReadS16(buffer);
    int32_t* fields[] = {&b.x, &b.y, &b.right, &b.bottom, &b.width, &b.height, &b.u, &b.v, &b.key, &b.mouseButton};
    for (int32_t* f : fields) *f = ReadS32(buffer);
    if (i < kVirtualButtonCount) g_buttons[i] = b;
  }
  // Slots past the loaded count are freed so that no earlier button lingers there.
  for (int i = g_count; i < kVirtualButtonCount; ++i) g_buttons[i].flags = 0;
  return true;
}
