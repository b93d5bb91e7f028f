#include "platform/dialog/Dialog_Service.h"

#include "platform/dialog/scripted/Dialog_Scripted.h"

namespace {
ScriptedDialogService g_headless;
IDialogService* g_service = nullptr;
}  // namespace

IDialogService* DialogService_Get() { return g_service ? g_service : &g_headless; }
void DialogService_Set(IDialogService* service) { g_service = service; }
bool DialogService_IsHeadless() { return g_service == nullptr; }
