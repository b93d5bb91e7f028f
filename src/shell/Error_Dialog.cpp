#include "shell/Error_Dialog.h"

#include <chrono>
#include <thread>

#include "core/Console_Log.h"
#include "core/code/Error_Report.h"
#include "shell/Error_Dialog_Names.h"

namespace {
void (*g_pump)() = nullptr;

bool ShowForReporter(const char* text, bool allowIgnore) { return ErrorDialog_Show(text, allowIgnore) == 1; }
}  // namespace

ErrorDialogRequest::ErrorDialogRequest(const char* report, bool allowIgnore)
    : m_report(report ? report : ""), m_allowIgnore(allowIgnore) {}

int ErrorDialogRequest::Command(int command) {
  switch (command) {
    case kErrorAbort:
      return 1;
    case kErrorIgnore:
      return m_allowIgnore ? 0 : -1;  // the button is hidden
    case kErrorCopy:
      if (m_hasReport) DialogService_Get()->SetClipboardText(m_report.c_str());
      return -1;
    case kErrorClear:
      m_hasReport = false;
      m_report.clear();
      return -1;
    default:
      return -1;
  }
}

int ErrorDialog_Show(const char* report, bool allowIgnore) {
  // The window settles before a dialog goes up; a dialog nobody sees has nothing to wait for.
  if (g_pump && DialogService_Get()->ShowsOnDisplay()) {
    for (int i = 0; i < 2; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      g_pump();
    }
  }
  ErrorDialogRequest request(report, allowIgnore);
  int answer = DialogService_Get()->RunErrorDialog(request);
  if (answer >= 0) return answer;
  // Nobody saw the report, so nobody chose: the error stops the game only when it is fatal, as
  // when the dialog is switched off. The report goes to the error log all the same.
  g_pConsoleOutput->Log("The error dialog could not be shown\n");
  return allowIgnore ? 0 : 1;
}

void ErrorDialog_SetPumpHook(void (*pump)()) { g_pump = pump; }

void ErrorDialog_Install() {
  ErrorReportHooks hooks = Code_Error_Hooks();
  hooks.showDialog = ShowForReporter;
  hooks.eventLongName = Event_GetLongName;
  Code_Error_SetHooks(hooks);
}
