/*
 * Keeps the installed dialog service and the stop descriptor in plain globals; until a service is
 * set, or after null is set, the getter falls back to the scripted one.
 */
#include "platform/dialog/Dialog_Service.h"

#include <poll.h>

#include "platform/dialog/scripted/Dialog_Scripted.h"

namespace {
ScriptedDialogService g_headless;
IDialogService* g_service = nullptr;
int g_stopNotice = -1;
}  // namespace

IDialogService* DialogService_Get() { return g_service ? g_service : &g_headless; }
void DialogService_Set(IDialogService* service) { g_service = service; }
bool DialogService_IsHeadless() { return g_service == nullptr; }

void DialogService_SetStopNotice(int fd) { g_stopNotice = fd; }
int DialogService_StopNotice() { return g_stopNotice; }

bool DialogService_StopRequested() {
  if (g_stopNotice < 0) return false;
  pollfd notice{g_stopNotice, POLLIN, 0};
  // The zero timeout makes poll return at once, and nothing is read here, so later calls see the
  // same notice.
  return poll(&notice, 1, 0) > 0 && (notice.revents & POLLIN);
}
