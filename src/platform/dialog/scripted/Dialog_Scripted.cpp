/*
 * Modal calls first record what they were asked to show, then take one answer from the front of a
 * queue shared by all those kinds, so answers must be queued in the order the dialogs come up. The
 * error dialog instead feeds its own queue of commands to the procedure it is given. A modeless
 * dialog is recorded when opened but takes its answer in a later Pump, so modal dialogs shown in
 * between are served first.
 */
#include "platform/dialog/scripted/Dialog_Scripted.h"

#include <cstring>
#include <utility>

namespace {
const char* Text(const char* text) { return text ? text : ""; }
}  // namespace

void ScriptedDialogService::QueueAnswer(bool ok, const std::string& text, const std::string& password) {
  DialogAnswer answer;
  answer.ok = ok;
  answer.text = text;
  answer.password = password;
  m_answers.push_back(std::move(answer));
}

void ScriptedDialogService::Reset() {
  m_answers.clear();
  m_errorCommands.clear();
  m_shown.clear();
  m_clipboard.clear();
  // A completion still waiting is dropped without being called.
  m_pending = nullptr;
  m_hold = false;
}

// The kind matters only when the queue is empty; a queued answer goes to whichever dialog asks
// next.
DialogAnswer ScriptedDialogService::NextAnswer(DialogKind kind) {
  if (!m_answers.empty()) {
    DialogAnswer answer = std::move(m_answers.front());
    m_answers.pop_front();
    return answer;
  }
  DialogAnswer answer;
  answer.ok = kind == DialogKind::Message;
  return answer;
}

void ScriptedDialogService::Record(DialogKind kind, bool modeless, const char* caption, const char* text,
                                   const char* defaultText) {
  ShownDialog shown;
  shown.kind = kind;
  shown.modeless = modeless;
  shown.caption = Text(caption);
  shown.text = Text(text);
  shown.defaultText = Text(defaultText);
  m_shown.push_back(std::move(shown));
}

bool ScriptedDialogService::ShowMessage(const char* caption, const char* text) {
  Record(DialogKind::Message, false, caption, text, nullptr);
  // The result is ignored, but a queued answer is still used up: with No and Yes queued, a message
  // followed by a question gets Yes.
  NextAnswer(DialogKind::Message);
  return true;
}

bool ScriptedDialogService::AskQuestion(const char* caption, const char* text) {
  Record(DialogKind::Question, false, caption, text, nullptr);
  return NextAnswer(DialogKind::Question).ok;
}

DialogAnswer ScriptedDialogService::AskInput(const char* caption, const char* prompt, const char* defaultText) {
  Record(DialogKind::Input, false, caption, prompt, defaultText);
  return NextAnswer(DialogKind::Input);
}

DialogAnswer ScriptedDialogService::AskLogin(const char* userName, const char* password) {
  Record(DialogKind::Login, false, "Login", userName, nullptr);
  m_shown.back().passwordBytes = password ? std::strlen(password) : 0;
  return NextAnswer(DialogKind::Login);
}

DialogAnswer ScriptedDialogService::ChooseOpenFile(const FileDialogRequest& request) {
  Record(DialogKind::OpenFile, false, request.title.c_str(), nullptr, request.defaultName.c_str());
  m_shown.back().file = request;
  return NextAnswer(DialogKind::OpenFile);
}

DialogAnswer ScriptedDialogService::ChooseSaveFile(const FileDialogRequest& request) {
  Record(DialogKind::SaveFile, false, request.title.c_str(), nullptr, request.defaultName.c_str());
  m_shown.back().file = request;
  return NextAnswer(DialogKind::SaveFile);
}

int ScriptedDialogService::RunErrorDialog(IErrorDialogProcedure& procedure) {
  Record(DialogKind::Error, false, "Code Error...", procedure.Text(), nullptr);
  m_shown.back().allowIgnore = procedure.AllowIgnore();
  // A negative result keeps the dialog open for the next command; commands left after a result of
  // 0 or more stay queued for the next error dialog.
  while (!m_errorCommands.empty()) {
    int command = m_errorCommands.front();
    m_errorCommands.pop_front();
    int result = procedure.Command(command);
    if (result >= 0) return result;
  }
  return procedure.AllowIgnore() ? procedure.Command(kErrorIgnore) : procedure.Command(kErrorAbort);
}

bool ScriptedDialogService::OpenModeless(DialogKind kind, const char* caption, const char* text,
                                         const char* defaultText, const char* password, Completion done) {
  // One modeless dialog may be open at a time, and a refused one leaves no record.
  if (m_pending || !done) return false;
  Record(kind, true, caption, text, defaultText);
  m_shown.back().passwordBytes = password ? std::strlen(password) : 0;
  m_pending = std::move(done);
  m_pendingKind = kind;
  return true;
}

void ScriptedDialogService::Pump() {
  if (!m_pending || m_hold) return;
  Completion done = std::move(m_pending);
  // Emptied before the call, so that the completion can open another modeless dialog, which then
  // waits for the next Pump.
  m_pending = nullptr;
  done(NextAnswer(m_pendingKind));
}
