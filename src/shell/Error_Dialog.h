// The run-time error dialog: shows an error report and lets the player abort the game, ignore the
// error (only when it is not fatal), copy the report to the clipboard or clear it.
#pragma once
#include <string>

#include "platform/dialog/Dialog_Service.h"

// The report and what the player may do with it; lives while the dialog is shown.
class ErrorDialogRequest : public IErrorDialogProcedure {
 public:
  ErrorDialogRequest(const char* report, bool allowIgnore);
  bool AllowIgnore() const override { return m_allowIgnore; }
  const char* Text() const override { return m_hasReport ? m_report.c_str() : " "; }
  // Abort: 1. Ignore: 0 (stays open when ignoring is not allowed). Copy and Clear: -1.
  int Command(int command) override;

 private:
  std::string m_report;
  bool m_hasReport = true;
  bool m_allowIgnore;
};

// 1 when the player chose Abort, 0 for Ignore. A dialog that could not be shown answers as
// nobody chose: Ignore when ignoring is allowed, else Abort.
int ErrorDialog_Show(const char* report, bool allowIgnore);
// Lets the window settle before the dialog: the message pump of the main window.
void ErrorDialog_SetPumpHook(void (*pump)());
// Makes this dialog and the event names the error reporter's (keeps its other hooks).
void ErrorDialog_Install();
