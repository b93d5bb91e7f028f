// Messages, questions, text, number and login entry, modal and asynchronous, and the file
// choosers, over the dialog service. Asynchronous dialogs queue one request each in the
// asynchronous request list; they are shown one at a time, oldest first, while the game runs,
// and each answer arrives as the dialog event (other event 63) with a map in async_load.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "net/Http_Request.h"
#include "platform/dialog/Dialog_Service.h"

constexpr int kDialogAsyncEvent = 63;

enum DialogRequestKind : int32_t { kDialogInput = 0, kDialogQuestion = 1, kDialogMessage = 2, kDialogLogin = 3 };

class DIALOG_REQ_CONTEXT : public HTTP_REQ_CONTEXT {
 public:
  DIALOG_REQ_CONTEXT(DialogRequestKind kind, const char* first, const char* second, const char* third);
  ~DIALOG_REQ_CONTEXT() override;

  DIALOG_REQ_CONTEXT* m_pNextDialog = nullptr;
  char* m_pFirst = nullptr;
  char* m_pSecond = nullptr;
  char* m_pThird = nullptr;
  DialogRequestKind m_kind;
};

// Picks the dialog service (the desktop one when a display opens, else the scripted one) and
// makes it the engine's message box. Called once at start-up.
void Dialog_Startup();
// Makes the current dialog service the engine's message box (part of Dialog_Startup).
void Dialog_InstallMessageBox();
// The window's current caption, used as the dialogs' caption (the window layer installs it).
void Dialog_SetCaptionSource(const char* (*source)());
const char* Dialog_Caption();
// Services open modeless dialogs; the message pump calls it.
void Dialog_PumpModeless();

// Modal.
bool InputQuery_ShowInput(const char* caption, const char* prompt, const char* defaultText, std::string* result);
int InputQuery_ShowQuestion(const char* caption, const char* prompt);

// Asynchronous: each returns the request id.
int32_t InputQuery_QueueInput(const char* caption, const char* prompt, const char* defaultText);
int32_t InputQuery_QueueQuestion(const char* caption, const char* prompt);
int32_t InputQuery_QueueMessage(const char* caption, const char* message);
int32_t InputQuery_QueueLogin(const char* userName, const char* password);
void InputQuery_ShowNext();
void InputQuery_Finish(DIALOG_REQ_CONTEXT* request);
// Marks the request with that id complete with the answer. The login's data holds the user
// name, a zero byte and the password.
void InputQuery_Complete(int32_t id, int32_t status, const char* text);
void InputQuery_CompleteLogin(int32_t id, bool ok, const std::string& userName, const std::string& password);
// Forgets every queued dialog (game end, tests).
void InputQuery_ClearQueue();

// File choosers. The filter is "description|pattern|description|pattern..."; a save dialog's
// default extension is the text after the first "." that follows the first "|", up to the next
// "|". True with the chosen path, false when cancelled.
std::vector<FileFilter> Dialog_ParseFilter(const char* filter);
std::string Dialog_DefaultExtension(const char* filter);
bool Interaction_OpenFileDialog(const char* filter, const char* name, const char* folder, const char* title,
                                std::string* path);
bool Interaction_SaveFileDialog(const char* filter, const char* name, const char* folder, const char* title,
                                std::string* path);
