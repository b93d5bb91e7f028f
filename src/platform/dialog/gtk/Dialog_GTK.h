// The desktop dialog service over GTK 3. GTK is started without touching the process locale:
// numbers are formatted and read in the C locale everywhere in the engine.
#pragma once
#include <functional>
#include <memory>

#include "platform/dialog/Dialog_Service.h"

// A rectangle on the screen, in pixels; empty for something not on screen.
struct DialogScreenArea {
  int x = 0, y = 0, width = 0, height = 0;
};

// Drives a dialog that is on screen, as a player would: the driver of tests and tools.
class IDialogDriver {
 public:
  virtual ~IDialogDriver() = default;
  // Types into the dialog's n-th text entry (0-based, in screen order).
  virtual void Type(int entry, const char* text) = 0;
  virtual std::string EntryText(int entry) const = 0;
  // The dialog's title and its label or report text.
  virtual std::string Title() const = 0;
  virtual std::string Text() const = 0;
  // Presses the button of that answer (true: OK or Yes; false: Cancel or No), or, in the error
  // dialog, the button with that command number.
  virtual void Answer(bool ok) = 0;
  virtual void Press(int command) = 0;
  // Lets the toolkit handle what is waiting: the dialog is mapped and drawn in its own time.
  virtual void ProcessEvents() = 0;
  // Where the dialog is: the work area of its monitor, its window with the frame, the visible
  // part of its text, and the buttons that Answer and Press would press.
  virtual DialogScreenArea MonitorArea() const = 0;
  virtual DialogScreenArea WindowArea() const = 0;
  virtual DialogScreenArea TextArea() const = 0;
  virtual DialogScreenArea AnswerButton(bool ok) const = 0;
  virtual DialogScreenArea CommandButton(int command) const = 0;
  // The height of the whole text as laid out: more than the visible part when it scrolls.
  virtual int TextHeight() const = 0;
};

class GtkDialogService : public IDialogService {
 public:
  GtkDialogService();
  ~GtkDialogService() override;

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
  bool HasModeless() const override;
  bool ShowsOnDisplay() const override { return true; }
  void SetClipboardText(const char* text) override;

  // Called once each time a dialog has been shown, from inside its loop.
  void SetDriver(std::function<void(IDialogDriver&)> driver);

  struct Impl;

 private:
  std::unique_ptr<Impl> m_impl;
};

// Starts GTK on the display; false when there is none, or when it offers no keyboard, pointer or
// touch screen to answer a dialog with. The service calls it when it first shows something.
bool Dialog_GTK_Init();
bool Dialog_GTK_Started();
