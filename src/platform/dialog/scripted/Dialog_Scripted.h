// A dialog service without a display: answers come from a queue (tests put them there) and every
// dialog shown is recorded. With nothing queued, messages are acknowledged, questions answered
// No, text, login and file dialogs cancelled, and the error dialog answers Abort for a fatal
// error and Ignore otherwise, so that a headless run never waits for a player.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "platform/dialog/Dialog_Service.h"

struct ShownDialog {
  DialogKind kind;
  bool modeless = false;
  std::string caption;
  std::string text;         // message, prompt, user name or error report
  std::string defaultText;  // the edit's starting text
  size_t passwordBytes = 0; // the login's starting password: only its length is kept
  FileDialogRequest file;
  bool allowIgnore = false;
};

class ScriptedDialogService : public IDialogService {
 public:
  void QueueAnswer(const DialogAnswer& answer) { m_answers.push_back(answer); }
  void QueueAnswer(bool ok, const std::string& text = "", const std::string& password = "");
  // Button presses of the next error dialogs, in order.
  void QueueErrorCommand(int command) { m_errorCommands.push_back(command); }
  const std::vector<ShownDialog>& Shown() const { return m_shown; }
  const std::string& Clipboard() const { return m_clipboard; }
  // While held, open modeless dialogs wait in Pump instead of taking an answer.
  void HoldModeless(bool hold) { m_hold = hold; }
  void Reset();

  bool ShowMessage(const char* caption, const char* text) override;
  bool AskQuestion(const char* caption, const char* text) override;
  DialogAnswer AskInput(const char* caption, const char* prompt, const char* defaultText) override;
  DialogAnswer AskLogin(const char* userName, const char* password) override;
  DialogAnswer ChooseOpenFile(const FileDialogRequest& request) override;
  DialogAnswer ChooseSaveFile(const FileDialogRequest& request) override;
  int RunErrorDialog(IErrorDialogProcedure& procedure) override;
  bool OpenModeless(DialogKind kind, const char* caption, const char* text, const char* defaultText,
                    const char* password, Completion done) override;
  void Pump() override;
  bool HasModeless() const override { return static_cast<bool>(m_pending); }
  bool ShowsOnDisplay() const override { return false; }
  void SetClipboardText(const char* text) override { m_clipboard = text ? text : ""; }

 private:
  DialogAnswer NextAnswer(DialogKind kind);
  void Record(DialogKind kind, bool modeless, const char* caption, const char* text, const char* defaultText);

  std::deque<DialogAnswer> m_answers;
  std::deque<int> m_errorCommands;
  std::vector<ShownDialog> m_shown;
  std::string m_clipboard;
  Completion m_pending;
  DialogKind m_pendingKind = DialogKind::Message;
  bool m_hold = false;
};
