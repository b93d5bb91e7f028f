// The dialogs the engine shows outside its own drawing: message boxes, questions, text and login
// entry, file choosers and the run-time error dialog. One service for the process: a desktop
// backend when a display can be opened, else the scripted backend, which never blocks.
#pragma once
#include <functional>
#include <string>
#include <vector>

enum class DialogKind { Message, Question, Input, Login, OpenFile, SaveFile, Error };

// What a dialog answered. ok: OK or Yes (false for Cancel or No). text: the typed text, the user
// name or the chosen path. password: the login's password.
struct DialogAnswer {
  bool ok = false;
  std::string text;
  std::string password;

  DialogAnswer() = default;
  DialogAnswer(const DialogAnswer&) = default;
  DialogAnswer(DialogAnswer&&) = default;
  DialogAnswer& operator=(const DialogAnswer&) = default;
  DialogAnswer& operator=(DialogAnswer&&) = default;
  // A typed password does not stay behind in freed memory.
  ~DialogAnswer() {
    volatile char* p = password.data();
    for (size_t i = 0; i < password.capacity(); ++i) p[i] = 0;
  }
};

// One description and its patterns ("*.txt;*.doc") of a file chooser.
struct FileFilter {
  std::string description;
  std::string patterns;
};

struct FileDialogRequest {
  std::vector<FileFilter> filters;
  std::string defaultName;
  std::string folder;  // empty: the chooser's own choice
  std::string title;   // empty: the chooser's own title
  std::string defaultExtension;  // save only: added when the chosen name has none
};

// Commands of the error dialog, numbered as its buttons.
enum ErrorDialogCommand { kErrorAbort = 3, kErrorIgnore = 4, kErrorCopy = 1063, kErrorClear = 1064 };

// The engine's side of the error dialog: the backend passes every button press to Command, which
// answers 1 (close, Abort), 0 (close, Ignore) or -1 (stay open); Text is what the dialog shows.
class IErrorDialogProcedure {
 public:
  virtual ~IErrorDialogProcedure() = default;
  virtual bool AllowIgnore() const = 0;
  virtual const char* Text() const = 0;
  virtual int Command(int command) = 0;
};

class IDialogService {
 public:
  virtual ~IDialogService() = default;

  // Modal: return when the player has answered.
  // False when the box could not be shown.
  virtual bool ShowMessage(const char* caption, const char* text) = 0;
  virtual bool AskQuestion(const char* caption, const char* text) = 0;
  // defaultText fills the edit; the answer's text is what was typed.
  virtual DialogAnswer AskInput(const char* caption, const char* prompt, const char* defaultText) = 0;
  virtual DialogAnswer AskLogin(const char* userName, const char* password) = 0;
  virtual DialogAnswer ChooseOpenFile(const FileDialogRequest& request) = 0;
  virtual DialogAnswer ChooseSaveFile(const FileDialogRequest& request) = 0;
  // 1 for Abort, 0 for Ignore; -1 when the dialog could not be shown, so nobody chose.
  virtual int RunErrorDialog(IErrorDialogProcedure& procedure) = 0;

  // Modeless: shows one dialog of kind Message, Question, Input or Login while the game runs;
  // returns at once, the dialog being made and shown by the next Pump, however long its text;
  // done is called once, from Pump, with the answer. False when the dialog cannot be made.
  using Completion = std::function<void(const DialogAnswer&)>;
  virtual bool OpenModeless(DialogKind kind, const char* caption, const char* text, const char* defaultText,
                            const char* password, Completion done) = 0;
  // Services open modeless dialogs; called by the message pump.
  virtual void Pump() = 0;
  virtual bool HasModeless() const = 0;
  // True when its dialogs appear on a display for a player to see; false for a service that
  // answers on its own, for which nothing needs to settle on screen first.
  virtual bool ShowsOnDisplay() const = 0;

  virtual void SetClipboardText(const char* text) = 0;
};

// The process's service; never null (the scripted backend until another is installed).
IDialogService* DialogService_Get();
// Installs a service (the caller keeps ownership); null goes back to the built-in scripted one.
void DialogService_Set(IDialogService* service);
// True while the built-in scripted service serves: its dialogs are seen by nobody.
bool DialogService_IsHeadless();
// The descriptor that becomes readable, and stays so, when the program is asked to stop (-1, the
// default: never). From then on a modal dialog of the desktop backend closes with the answer of a
// player who leaves it (a message acknowledged, a question answered No, an entry, login or file
// chooser cancelled, the error dialog Abort), and later modal dialogs give that answer without
// being shown, so that the program can end.
void DialogService_SetStopNotice(int fd);
int DialogService_StopNotice();
// Whether the stop notice has come.
bool DialogService_StopRequested();
// The desktop backend when a display can be opened, else null (also for runs whose video driver
// is offscreen or dummy: those are headless and must never wait for a player).
IDialogService* DialogService_CreateDesktop();
