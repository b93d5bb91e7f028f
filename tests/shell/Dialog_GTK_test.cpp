// Real GTK dialogs on an X display: the one in DISPLAY, or a private Xvfb started for this run.
#include "platform/dialog/gtk/Dialog_GTK.h"
#include "platform/dialog/gtk/Dialog_GTKText.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "shell/Error_Dialog.h"
#include "shell/X_Server_Support.h"
#include "support/Wait_Until.h"
#include "support/X_Server_Process.h"

extern char** environ;

namespace {


class GtkDialogs : public testing::Test {
 protected:
  void SetUp() override {
    std::string before = std::setlocale(LC_ALL, nullptr);
    setenv("NO_AT_BRIDGE", "1", 0);  // no accessibility bus in a test run
    if (!PrivateXServer_Ready() || !Dialog_GTK_Init()) GTEST_SKIP() << "no X display and no Xvfb";
    EXPECT_EQ(before, std::setlocale(LC_ALL, nullptr));  // GTK left the locale alone
  }
  GtkDialogService service;
};

TEST_F(GtkDialogs, MessageAndInputDialogsAnswerAsThePlayerDid) {
  std::string title, text, shownDefault;
  service.SetDriver([&](IDialogDriver& d) {
    title = d.Title();
    text = d.Text();
    d.Answer(true);
  });
  service.ShowMessage("Caption", "line one\rline two");
  EXPECT_EQ(title, "Caption");
  EXPECT_EQ(text, "line one\nline two");

  service.SetDriver([&](IDialogDriver& d) {
    shownDefault = d.EntryText(0);
    d.Type(0, "typed 3.5");
    d.Answer(true);
  });
  DialogAnswer typed = service.AskInput("Entry", "Your name?", "4");
  EXPECT_EQ(shownDefault, "4");
  EXPECT_TRUE(typed.ok);
  EXPECT_EQ(typed.text, "typed 3.5");

  // The entry takes at most 4096 characters, whatever the default or the typing gives it.
  std::string e5000;
  for (int i = 0; i < 5000; ++i) e5000 += "\xc3\xa9";
  service.SetDriver([&](IDialogDriver& d) {
    shownDefault = d.EntryText(0);
    d.Type(0, e5000.c_str());
    d.Answer(true);
  });
  typed = service.AskInput("Entry", "Your name?", e5000.c_str());
  EXPECT_EQ(shownDefault.size(), 8192u);
  EXPECT_TRUE(typed.text == e5000.substr(0, 8192)) << typed.text.size() << " bytes";

  service.SetDriver([](IDialogDriver& d) { d.Answer(false); });
  DialogAnswer cancelled = service.AskInput("Entry", "Your name?", "4");
  EXPECT_FALSE(cancelled.ok);
  EXPECT_EQ(cancelled.text, "");

  char number[16];
  std::snprintf(number, sizeof number, "%.2f", 3.7);
  EXPECT_STREQ(number, "3.70");
}

TEST_F(GtkDialogs, ModelessLoginAnswersThroughThePump) {
  service.SetDriver([](IDialogDriver& d) {
    d.Type(0, "u");
    d.Type(1, "p");
    d.Answer(true);
  });
  bool done = false;
  DialogAnswer answer;
  ASSERT_TRUE(service.OpenModeless(DialogKind::Login, "Login", "me", nullptr, "old", [&](const DialogAnswer& a) {
    answer = a;
    done = true;
  }));
  EXPECT_FALSE(service.OpenModeless(DialogKind::Message, "x", "y", nullptr, nullptr, [](const DialogAnswer&) {}));
  // However long the toolkit takes on a busy machine; the bound is only reached by a hang.
  testsupport::WaitUntil([&] {
    if (!done) service.Pump();
    return done;
  }, std::chrono::milliseconds(1));
  ASSERT_TRUE(done);
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.text, "u");
  EXPECT_EQ(answer.password, "p");
  EXPECT_FALSE(service.HasModeless());
}

TEST_F(GtkDialogs, ErrorDialogShowsTheReportAndAbortCloses) {
  std::string shown;
  service.SetDriver([&](IDialogDriver& d) {
    shown = d.Text();
    d.Press(kErrorAbort);
  });
  ErrorDialogRequest request("\r\n___\r\nbad thing", false);
  EXPECT_EQ(service.RunErrorDialog(request), 1);
  EXPECT_NE(shown.find("bad thing"), std::string::npos);
}

bool Within(const DialogScreenArea& inner, const DialogScreenArea& outer) {
  return inner.width > 0 && inner.height > 0 && inner.x >= outer.x && inner.y >= outer.y &&
         inner.x + inner.width <= outer.x + outer.width && inner.y + inner.height <= outer.y + outer.height;
}

// Pixels of that part of the screen that differ from its most common colour: the ink of its text.
int InkPixels(const DialogScreenArea& area) {
  static Display* display = XOpenDisplay(nullptr);
  if (!display || area.width <= 0 || area.height <= 0) return 0;
  XImage* image = XGetImage(display, DefaultRootWindow(display), area.x, area.y, static_cast<unsigned>(area.width),
                            static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
  if (!image) return 0;
  std::map<unsigned long, int> counts;
  for (int y = 0; y < area.height; ++y)
    for (int x = 0; x < area.width; ++x) ++counts[XGetPixel(image, x, y)];
  XDestroyImage(image);
  int most = 0;
  for (const auto& [pixel, count] : counts) most = std::max(most, count);
  return area.width * area.height - most;
}

// Clicks there through XTest, as a player's mouse would; false when xdotool cannot be run.
bool ClickAt(int x, int y) {
  std::string sx = std::to_string(x), sy = std::to_string(y);
  const char* argv[] = {"xdotool", "mousemove", sx.c_str(), sy.c_str(), "click", "1", nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool XdotoolPresent() { return std::system("command -v xdotool >/dev/null 2>&1") == 0; }

// Closes a modal dialog as a player leaving it would, should it still be open when only a hang
// takes that long: a click that missed its button then fails the test instead of hanging it.
class CloseOnHang {
 public:
  CloseOnHang() {
    if (pipe(m_notice) != 0) return;
    DialogService_SetStopNotice(m_notice[0]);
    m_thread = std::thread([this] {
      std::unique_lock<std::mutex> lock(m_mutex);
      if (!m_done.wait_for(lock, testsupport::kHangBound, [this] { return m_finished; })) {
        m_fired = true;
        (void)!write(m_notice[1], "", 1);
      }
    });
  }
  ~CloseOnHang() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_finished = true;
    }
    m_done.notify_all();
    if (m_thread.joinable()) m_thread.join();
    DialogService_SetStopNotice(-1);
    close(m_notice[0]);
    close(m_notice[1]);
  }
  bool Fired() const { return m_fired; }

 private:
  int m_notice[2] = {-1, -1};
  std::mutex m_mutex;
  std::condition_variable m_done;
  bool m_finished = false;
  bool m_fired = false;
  std::thread m_thread;
};

// What a dialog holding a long text showed, and whether its button was clicked.
struct LongTextSeen {
  bool mapped = false;
  DialogScreenArea monitor, window, text, button;
  int textHeight = 0;
  int ink = 0;
  bool clicked = false;
};

// Waits for the dialog on screen, measures it, and clicks its button where it is on the screen.
// A button off the screen is pressed without a click, so that the dialog closes all the same.
void MeasureAndClick(IDialogDriver& d, int command, LongTextSeen& seen) {
  auto button = [&] { return command == 0 ? d.AnswerButton(true) : d.CommandButton(command); };
  seen.mapped = testsupport::WaitUntil([&] {
    d.ProcessEvents();
    return d.WindowArea().width > 0 && button().width > 0;
  }, std::chrono::milliseconds(5));
  seen.monitor = d.MonitorArea();
  seen.window = d.WindowArea();
  seen.text = d.TextArea();
  seen.button = button();
  seen.textHeight = d.TextHeight();
  const bool reachable = seen.mapped && Within(seen.window, seen.monitor) && Within(seen.button, seen.monitor) &&
                         Within(seen.text, seen.monitor);
  if (reachable) {
    // The text is drawn in the toolkit's own time once the window is up.
    testsupport::WaitUntil([&] {
      d.ProcessEvents();
      seen.ink = InkPixels(seen.text);
      return seen.ink > 100;
    }, std::chrono::milliseconds(10));
    seen.clicked = ClickAt(seen.button.x + seen.button.width / 2, seen.button.y + seen.button.height / 2);
  }
  if (!seen.clicked) {
    if (command == 0) d.Answer(true);
    else d.Press(command);
  }
}

// A message taller than any screen, and one with a word wider than any screen.
std::string TallMessage() {
  std::string text;
  while (text.size() < 10000) text += "A long message, as a game that explains its rules may show. ";
  return text;
}

std::string WideMessage() { return "A word too long to fit: " + std::string(3000, 'x') + " and the end."; }

std::string LongReport() {
  std::string text = "\r\n___\r\n";
  for (int i = 0; i < 400; ++i) text += "called from - gml_Script_step (line " + std::to_string(i) + ")\r\n";
  return text + std::string(3000, 'y');
}

std::string Where(const DialogScreenArea& a) {
  return std::to_string(a.width) + "x" + std::to_string(a.height) + "+" + std::to_string(a.x) + "+" +
         std::to_string(a.y);
}

// Shows each kind of dialog with a long text on the display in DISPLAY, clicks its button, and
// ends the process with 0 when every one fitted the screen with its text drawn and scrolling,
// and the click answered it; what failed is written to the error output. Stops the display's
// server on its way out, before the toolkit could see it go.
[[noreturn]] void ShowLongTextsAndClick(pid_t server) {
  alarm(std::chrono::seconds(testsupport::kHangBound).count() * 4);
  if (!Dialog_GTK_Init()) {
    kill(server, SIGTERM);
    _exit(3);
  }
  GtkDialogService service;
  const std::string tall = TallMessage(), wide = WideMessage(), report = LongReport();
  struct Kind {
    const char* name;
    int command;                // 0: the OK or Yes button
    std::function<bool()> ask;  // true when answered as that button
  } kinds[] = {
      {"message", 0, [&] { return service.ShowMessage("Caption", tall.c_str()); }},
      {"message with a long word", 0, [&] { return service.ShowMessage("Caption", wide.c_str()); }},
      {"question", 0, [&] { return service.AskQuestion("Caption", tall.c_str()); }},
      {"input prompt", 0, [&] { return service.AskInput("Caption", tall.c_str(), "typed").text == "typed"; }},
      {"error dialog", kErrorAbort,
       [&] {
         ErrorDialogRequest request(report.c_str(), true);
         return service.RunErrorDialog(request) == 1;
       }},
      {"asynchronous message", 0,
       [&] {
         bool done = false;
         if (!service.OpenModeless(DialogKind::Message, "Dialog", tall.c_str(), nullptr, nullptr,
                                   [&](const DialogAnswer& a) { done = a.ok; }))
           return false;
         return testsupport::WaitUntil([&] {
           service.Pump();
           return done;
         }, std::chrono::milliseconds(5));
       }},
  };
  bool all = true;
  for (const Kind& kind : kinds) {
    LongTextSeen seen;
    service.SetDriver([&](IDialogDriver& d) { MeasureAndClick(d, kind.command, seen); });
    bool answered, leftOpen;
    {
      CloseOnHang bound;
      answered = kind.ask();
      leftOpen = bound.Fired();
    }
    std::string failed;
    if (!seen.mapped) failed += " never on screen;";
    if (!Within(seen.window, seen.monitor)) failed += " window " + Where(seen.window) + " on " + Where(seen.monitor) + ";";
    if (!Within(seen.button, seen.monitor)) failed += " button " + Where(seen.button) + ";";
    if (!Within(seen.text, seen.window)) failed += " text " + Where(seen.text) + ";";
    if (seen.textHeight <= seen.text.height) failed += " the text does not scroll;";
    if (seen.ink <= 100) failed += " the visible text is blank;";
    if (!seen.clicked) failed += " not clicked;";
    if (!answered || leftOpen) failed += " the click did not answer it;";
    if (!failed.empty()) {
      std::fprintf(stderr, "%s:%s\n", kind.name, failed.c_str());
      all = false;
    }
  }
  std::fflush(stderr);
  kill(server, SIGTERM);
  _exit(all ? 0 : 1);
}

// A dialog with a text far taller or wider than the screen fits a small screen: its text is
// drawn and scrolls, and a click where the dialog shows its button answers it. In a process of
// its own, on a 640x480 screen of its own.
TEST(GtkDialogsOnASmallScreen, LongTextsFitTheScreenAndAClickOnTheButtonAnswers) {
  if (!XdotoolPresent()) GTEST_SKIP() << "xdotool is not installed";
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        testsupport::XvfbProcess server({"640x480x24"});
        if (!server.Running()) _exit(3);
        setenv("DISPLAY", server.Name().c_str(), 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        ShowLongTextsAndClick(server.Pid());
      },
      testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

TEST(GtkText, WellFormedCharactersStayAndEachBrokenPieceBecomesOneReplacement) {
  const std::string r = "\xef\xbf\xbd";
  const struct {
    const char* in;
    std::string out;
  } cases[] = {
      {"a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80", "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80"},
      {"\xf0\x9f\x98x", r + "x"},        // cut short before another character
      {"\xc0\xaf", r + r},                 // an overlong form
      {"\xed\xa0\x80", r + r + r},        // a surrogate
      {"\xf4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
      {"\x80\xbf", r + r},                 // stray continuation bytes
  };
  for (const auto& c : cases) EXPECT_EQ(Dialog_GTKText(c.in), c.out) << c.in;
  EXPECT_EQ(Dialog_GTKText(nullptr), "");
}

// A text the toolkit cannot take whole (a character cut short, a stray byte: what a cut to a number
// of bytes or the string built-ins' three-byte reading of a four-byte character leave) is shown
// with each broken piece replaced, and everything around it kept.
TEST_F(GtkDialogs, BrokenCharactersAreShownReplacedAndTheRestKept) {
  const std::string kReplaced = "\xef\xbf\xbd";
  std::string title, text, entry;
  service.SetDriver([&](IDialogDriver& d) {
    title = d.Title();
    text = d.Text();
    d.Answer(true);
  });
  service.ShowMessage("Cap \xf0\x9f\x98", "\xe4\xb8\xad\xe4\xb8 x\xff\rend \xc3");
  EXPECT_EQ(title, "Cap " + kReplaced);
  EXPECT_EQ(text, "\xe4\xb8\xad" + kReplaced + " x" + kReplaced + "\nend " + kReplaced);

  service.SetDriver([&](IDialogDriver& d) {
    entry = d.EntryText(0);
    d.Answer(false);
  });
  service.AskInput("Entry", "Name?", "\xd0\x96\xd0");
  EXPECT_EQ(entry, "\xd0\x96" + kReplaced);

  service.SetDriver([&](IDialogDriver& d) {
    text = d.Text();
    d.Press(kErrorAbort);
  });
  ErrorDialogRequest request("\r\n___\r\nbad \xe4\xb8", false);
  EXPECT_EQ(service.RunErrorDialog(request), 1);
  EXPECT_NE(text.find("bad " + kReplaced), std::string::npos) << text;
}

// Shows each kind of dialog with a stop notice of its own that the dialog on screen makes
// readable, then the same kind again; ends the process with 0 when every dialog closed as a player
// leaving it would and none was shown once the notice had come. Its alarm ends it should a
// dialog stay open. It ends without the leak checker, which would count GLib's first table of
// interned names, replaced and kept once the file choosers have interned more than it holds.
[[noreturn]] void AskEachKindAndStop(GtkDialogService& service) {
  alarm(std::chrono::seconds(testsupport::kHangBound).count());
  int notice[2] = {-1, -1};
  int shown = 0;
  service.SetDriver([&](IDialogDriver&) {
    ++shown;
    (void)!write(notice[1], "", 1);
  });
  FileDialogRequest files;
  files.filters = {{"Text", "*.txt"}};
  struct Kind {
    const char* name;
    std::function<int()> ask;
    int answer;  // when the notice closes it
    int later;   // once the notice has come
  } kinds[] = {
      {"message", [&] { return service.ShowMessage("Caption", "text") ? 1 : 0; }, 1, 0},
      {"question", [&] { return service.AskQuestion("Caption", "text") ? 1 : 0; }, 0, 0},
      {"input", [&] { return service.AskInput("Caption", "text", "typed").ok ? 1 : 0; }, 0, 0},
      {"login", [&] { return service.AskLogin("me", "secret").ok ? 1 : 0; }, 0, 0},
      {"open", [&] { return service.ChooseOpenFile(files).ok ? 1 : 0; }, 0, 0},
      {"save", [&] { return service.ChooseSaveFile(files).ok ? 1 : 0; }, 0, 0},
      {"error dialog",
       [&] {
         ErrorDialogRequest request("report", true);
         return service.RunErrorDialog(request);
       },
       1, 1},
  };
  bool all = true;
  for (const Kind& kind : kinds) {
    if (pipe(notice) != 0) _exit(2);
    DialogService_SetStopNotice(notice[0]);
    shown = 0;
    const int answer = kind.ask();
    const int later = kind.ask();
    if (answer != kind.answer || later != kind.later || shown != 1) {
      std::fprintf(stderr, "%s: %d, then %d, shown %d times\n", kind.name, answer, later, shown);
      all = false;
    }
    DialogService_SetStopNotice(-1);
    close(notice[0]);
    close(notice[1]);
  }
  std::fflush(stderr);
  _exit(all ? 0 : 1);
}

// A request to stop closes each kind of dialog on screen as a player leaving it would, and the
// dialogs after it give that answer without being shown. In a process of its own.
TEST_F(GtkDialogs, AStopRequestClosesTheDialogAsAPlayerLeavingIt) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(AskEachKindAndStop(service), testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

// A toolkit that cannot reach its display answers for nobody: the message box says it was not
// shown and the error dialog that nobody chose. Run in a fresh process: the toolkit starts once.
TEST(GtkDialogsWithoutADisplay, SayThatNothingWasShown) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        unsetenv("SDL_VIDEODRIVER");
        setenv("DISPLAY", ":9999", 1);  // no server listens there
        GtkDialogService service;
        ErrorDialogRequest request("report", true);
        const bool shown = service.ShowMessage("caption", "text");
        const int answer = service.RunErrorDialog(request);
        std::exit(!shown && answer == -1 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
