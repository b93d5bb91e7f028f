// The floor any program pays here: a window with a GL 3.3 core context that presents one cleared
// frame, and one audio source on the default device, then out again. The start-up benchmark runs
// it beside the game and the runner.
#include <cstdio>

#include "platform/audio/Audio_Device.h"
#include "platform/window/Window_Events.h"
#include "platform/window/Window_Platform.h"

namespace {

void IgnoreEvent(const WindowEvent&, void*) {}

}  // namespace

int main() {
  IPlatformWindow* window = Window_Create("floor", 640, 480);
  if (!window || !window->CreateGLContext(3, 3)) {
    std::fprintf(stderr, "startup_floor: no window or GL context\n");
    return 1;
  }
  window->Show();
  Window_PollEvents(IgnoreEvent, nullptr);
  window->GLSwapBuffers();
  uint32_t source = 0;
  if (!AudioDevice::Open() || !AudioDevice::GenSources(1, &source)) {
    std::fprintf(stderr, "startup_floor: no audio source\n");
    return 1;
  }
  AudioDevice::DeleteSources(1, &source);
  AudioDevice::Close();
  delete window;
  return 0;
}
