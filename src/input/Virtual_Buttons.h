// On-screen rectangles that stand for a key or a mouse button: touches inside one act as that key
// or button. This platform's window reports no touches, so buttons are created, drawn, cleared
// and saved, but never press anything unless a touch point is set.
#pragma once
#include <cstdint>

class IBuffer;
class IniFile;

constexpr int kVirtualButtonCount = 128;
constexpr int kTouchPointCount = 128;
constexpr int32_t kVirtualButtonSaveVersion = 851;

enum : uint16_t { kVirtualButtonActive = 1, kVirtualButtonVisible = 2 };

struct VirtualButton {
  int16_t flags;
  int16_t id;
  int32_t x, y, right, bottom, width, height, u, v;
  int32_t key;
  int32_t mouseButton;
};

struct TouchPoint {
  uint32_t flags;  // bit 31: a touch to test this step
  int32_t x, y;    // back-buffer pixels
  int32_t extra[2];
};
constexpr uint32_t kTouchPending = 0x80000000u;

// Sizes and drawing the buttons need from graphics.
struct VirtualButtonHooks {
  void (*backBufferSize)(int32_t* width, int32_t* height) = nullptr;
  // The GUI size the game set; false when it set none.
  bool (*guiSize)(int32_t* width, int32_t* height) = nullptr;
  void (*beginOverlay)() = nullptr;
  // Room for count 24-byte vertices {x, y, z, colour, u, v} of an untextured triangle list.
  void* (*allocTriangles)(int count) = nullptr;
  void (*endOverlay)() = nullptr;
};
void IO_SetVirtualButtonHooks(const VirtualButtonHooks& hooks);
const VirtualButtonHooks& IO_VirtualButtonHooks();

void IO_InitVirtualButtons();
VirtualButton* IO_VirtualButtons();
int32_t IO_VirtualButtonCount();
TouchPoint* IO_TouchPoints();

void IO_ReadVirtualButtonsIni(const IniFile& ini);
// The first free record's index, or -1.
int IO_FindFreeVirtualButton();
void IO_DeleteVirtualButton(int index);
void IO_ClearVirtualButtons();
void IO_UpdateVirtualButtons();
void IO_DrawVirtualButtons();
void IO_SaveVirtualButtons(IBuffer* buffer);
bool IO_LoadVirtualButtons(IBuffer* buffer);
