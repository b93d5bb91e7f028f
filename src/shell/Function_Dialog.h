// The message, question, text entry, file chooser, splash and message-style built-ins.
#pragma once
#include <cstdint>
#include <string>

// Registers them with the interaction family.
void Function_Dialog_Init();

// A real shown as a message: whole numbers as integers, others with two decimals.
std::string Dialog_FormatReal(double value);
// A real default of an integer or asynchronous entry: rounded (halves to even), as an integer.
std::string Dialog_FormatRounded(double value);

// The stored splash settings (kept only; nothing on this platform reads them).
struct SplashSettings {
  std::string caption;
  bool hasCaption = false;
  bool fullscreen = false, adapt = false, border = false, top = false, main = false, cursor = false;
  bool interrupt = false, stopKey = false, stopMouse = false;
  bool showWindowed = false;
  int32_t width = 0, height = 0;
  int32_t colour = 0;
  double scale = 0;
};
const SplashSettings& Dialog_SplashSettings();
