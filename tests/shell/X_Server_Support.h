// A display for tests of real windows: the one in DISPLAY, or a private Xvfb started for the test
// program and stopped when it exits.
#pragma once
#include <stdlib.h>

#include "support/X_Server_Process.h"

// True when DISPLAY names a display (set to the private server's when there was none).
inline bool PrivateXServer_Ready() {
  if (std::getenv("DISPLAY")) return true;
  static testsupport::XvfbProcess server;
  if (!server.Running()) return false;
  setenv("DISPLAY", server.Name().c_str(), 1);
  return true;
}
