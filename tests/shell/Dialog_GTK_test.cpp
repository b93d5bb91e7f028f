// Real GTK dialogs on an X display: the one in DISPLAY, or a private Xvfb started for this run.
#include "platform/dialog/gtk/Dialog_GTK.h"
#include "platform/dialog/gtk/Dialog_GTKText.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "graphics/images/Image_Write.h"
#include "net/Http_Request.h"
#include "shell/Dialog_InputQuery.h"
#include "shell/Dialog_Test_Support.h"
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

// The windows on the display with that title, seen through a connection of the test's own.
int WindowsTitled(const char* title) {
  static Display* display = XOpenDisplay(nullptr);
  if (!display) return -1;
  std::function<int(Window)> count = [&](Window window) {
    int found = 0;
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
      found += std::string(name) == title;
      XFree(name);
    }
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &n)) {
      for (unsigned int i = 0; i < n; ++i) found += count(children[i]);
      if (children) XFree(children);
    }
    return found;
  };
  return count(DefaultRootWindow(display));
}

int32_t g_asyncLoad = -1;
std::vector<double>* g_answeredIds = nullptr;

// An asynchronous built-in returns its request id at once: its dialog, here one of 30,000 lines,
// is made afterwards by the pump, while the game goes on, and answered through the asynchronous
// event as before.
TEST_F(GtkDialogs, AnAsynchronousMessageReturnsBeforeItsDialogIsMade) {
  DialogService_Set(&service);
  Dialog_SetCaptionSource([] { return "Made after the call"; });
  std::string text, shown;
  for (int i = 1; i <= 30000; ++i) text += "Line " + std::to_string(i) + " of the rules.#";
  service.SetDriver([&](IDialogDriver& d) {
    shown = d.Text();
    d.Answer(true);
  });
  const int id = static_cast<int>(shelltest::Call("show_message_async", {text.c_str()}).real());
  EXPECT_GE(id, 0);
  EXPECT_EQ(WindowsTitled("Made after the call"), 0) << "the dialog was made before the call returned";

  std::vector<double> answered;
  g_answeredIds = &answered;
  HttpCollectHooks hooks;
  hooks.setAsyncLoad = [](int32_t map) { g_asyncLoad = map; };
  hooks.performAsyncEvent = [](int32_t) { g_answeredIds->push_back(shelltest::MapValue(g_asyncLoad, "id").real()); };
  EXPECT_TRUE(testsupport::WaitUntil([&] {
    Dialog_PumpModeless();  // one frame: the pump, then the asynchronous stage
    Http_CollectComplete(hooks);
    return !answered.empty();
  }, std::chrono::milliseconds(5)));
  EXPECT_EQ(answered, std::vector<double>{static_cast<double>(id)});
  std::string expected = text;
  std::replace(expected.begin(), expected.end(), '#', '\n');
  EXPECT_TRUE(shown == expected) << shown.size() << " bytes shown";

  g_answeredIds = nullptr;
  InputQuery_ClearQueue();
  Dialog_SetCaptionSource(nullptr);
  DialogService_Set(nullptr);
}

// A dialog keeps its contents at least this far from its window's edges, and a label's text
// starts within this many pixels of the label's own edges (the room above a line's tallest glyph).
constexpr int kDialogMargin = 8;
constexpr int kInkFromLabelEdge = 3;

bool Within(const DialogScreenArea& inner, const DialogScreenArea& outer) {
  return inner.width > 0 && inner.height > 0 && inner.x >= outer.x && inner.y >= outer.y &&
         inner.x + inner.width <= outer.x + outer.width && inner.y + inner.height <= outer.y + outer.height;
}

// The toolkit's scale: its places and sizes are in pixels of that many of the screen's.
int ToolkitScale() {
  const char* scale = std::getenv("GDK_SCALE");
  return scale && std::atoi(scale) > 0 ? std::atoi(scale) : 1;
}

// A picture of a part of the screen, in the screen's pixels (0xRRGGBB each).
struct ScreenPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// That part of the screen, given in the toolkit's pixels.
ScreenPicture Grab(DialogScreenArea area) {
  static Display* display = XOpenDisplay(nullptr);
  const int scale = ToolkitScale();
  area = {area.x * scale, area.y * scale, area.width * scale, area.height * scale};
  ScreenPicture picture;
  if (!display || area.width <= 0 || area.height <= 0) return picture;
  XImage* image = XGetImage(display, DefaultRootWindow(display), area.x, area.y, static_cast<unsigned>(area.width),
                            static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
  if (!image) return picture;
  picture.width = area.width;
  picture.height = area.height;
  picture.pixels.reserve(static_cast<size_t>(area.width) * area.height);
  for (int y = 0; y < area.height; ++y)
    for (int x = 0; x < area.width; ++x) picture.pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
  XDestroyImage(image);
  return picture;
}

// The most common colour of that rectangle of the picture (its ground), and how many pixels have it.
std::pair<uint32_t, int> Ground(const ScreenPicture& picture, const DialogScreenArea& part) {
  std::map<uint32_t, int> counts;
  for (int y = std::max(0, part.y); y < std::min(picture.height, part.y + part.height); ++y)
    for (int x = std::max(0, part.x); x < std::min(picture.width, part.x + part.width); ++x) ++counts[picture.At(x, y)];
  std::pair<uint32_t, int> most{0, 0};
  for (const auto& [pixel, count] : counts)
    if (count > most.second) most = {pixel, count};
  return most;
}

// Pixels of that part of the screen that differ from its most common colour: the ink of its text.
int InkPixels(DialogScreenArea area) {
  const ScreenPicture picture = Grab(area);
  return picture.width * picture.height - Ground(picture, {0, 0, picture.width, picture.height}).second;
}

// Runs xdotool with these arguments: its mouse and keys reach the display through XTest, as a
// player's would. False when it cannot be run or fails.
bool Xdotool(std::vector<std::string> args) {
  std::vector<char*> argv;
  static char name[] = "xdotool";
  argv.push_back(name);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Clicks at that place of the toolkit's.
bool ClickAt(int x, int y) {
  const int scale = ToolkitScale();
  return Xdotool({"mousemove", std::to_string(x * scale), std::to_string(y * scale), "click", "1"});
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

std::string WideMessage(size_t wordLength) {
  return "A word too long to fit: " + std::string(wordLength, 'x') + " and the end.";
}

std::string LongReport() {
  std::string text = "\r\n___\r\n";
  for (int i = 0; i < 400; ++i) text += "called from - gml_Script_step (line " + std::to_string(i) + ")\r\n";
  return text + std::string(3000, 'y');
}

std::string Where(const DialogScreenArea& a) {
  return std::to_string(a.width) + "x" + std::to_string(a.height) + "+" + std::to_string(a.x) + "+" +
         std::to_string(a.y);
}

// Ends a process that ran on a display of its own: 0 when all went right (what failed is already
// in the error output). Stops the display's server on its way out, before the toolkit could see
// it go.
[[noreturn]] void EndOnOwnScreen(pid_t server, bool all) {
  std::fflush(stderr);
  kill(server, SIGTERM);
  _exit(all ? 0 : 1);
}

pid_t g_ownServer = -1;

// A body's alarm: its dialogs took what only a hang takes.
void EndOnHang(int) {
  static const char kLine[] = "the dialogs were not done within the bound\n";
  (void)!write(2, kLine, sizeof kLine - 1);
  kill(g_ownServer, SIGTERM);
  _exit(4);
}

// Runs `body` in a process of its own on an Xvfb of its own with that screen ("640x480x24") and
// GDK_SCALE (null: the toolkit's own); the test passes when the process ends with 0.
void OnAScreenOfItsOwn(const char* screen, const char* scale, void (*body)(pid_t server)) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // The server must not hold the test's end of the process's output open, should the
        // process die on its way.
        for (int fd = 3; fd < 1024; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
        testsupport::XvfbProcess server({screen});
        g_ownServer = server.Pid();
        signal(SIGALRM, EndOnHang);
        if (!server.Running()) _exit(3);
        setenv("DISPLAY", server.Name().c_str(), 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        if (scale) setenv("GDK_SCALE", scale, 1);
        if (!Dialog_GTK_Init()) EndOnOwnScreen(server.Pid(), false);
        body(server.Pid());
      },
      testing::ExitedWithCode(0), "")
      << screen << (scale ? " at scale " : "") << (scale ? scale : "");
  GTEST_FLAG_SET(death_test_style, style);
}

bool XvfbPresent() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }

// Opens a modeless dialog of that kind and pumps, as the game's frames do, until it is answered;
// true when it was answered OK or Yes before only a hang would take.
bool AnswerModeless(GtkDialogService& service, DialogKind kind, const char* text) {
  bool done = false, ok = false;
  if (!service.OpenModeless(kind, "Dialog", text, nullptr, nullptr, [&](const DialogAnswer& a) {
        done = true;
        ok = a.ok;
      }))
    return false;
  return testsupport::WaitUntil([&] {
    service.Pump();
    return done;
  }, std::chrono::milliseconds(5)) && ok;
}

// Shows each kind of dialog with a long text (and a word of that many characters), clicks its
// button, and ends the process with 0 when every one fitted the screen with its text drawn and
// scrolling, and the click answered it.
[[noreturn]] void ShowLongTextsAndClick(pid_t server, size_t wordLength) {
  alarm(std::chrono::seconds(testsupport::kHangBound).count() * 4);
  GtkDialogService service;
  const std::string tall = TallMessage(), wide = WideMessage(wordLength), report = LongReport();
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
      {"asynchronous message", 0, [&] { return AnswerModeless(service, DialogKind::Message, tall.c_str()); }},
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
  EndOnOwnScreen(server, all);
}

// A dialog with a text far taller or wider than the screen fits a small screen: its text is drawn
// and scrolls, and a click where the dialog shows its button answers it.
TEST(GtkDialogsOnASmallScreen, LongTextsFitTheScreenAndAClickOnTheButtonAnswers) {
  if (!XdotoolPresent()) GTEST_SKIP() << "xdotool is not installed";
  if (!XvfbPresent()) GTEST_SKIP() << "Xvfb is not installed";
  OnAScreenOfItsOwn("640x480x24", nullptr, [](pid_t server) { ShowLongTextsAndClick(server, 3000); });
}

// And a large one at double scale, where a word of 3,000 characters is not yet too long.
TEST(GtkDialogsOnALargeScreen, LongTextsFitTheScreenAtDoubleScaleAndAClickOnTheButtonAnswers) {
  if (!XdotoolPresent()) GTEST_SKIP() << "xdotool is not installed";
  if (!XvfbPresent()) GTEST_SKIP() << "Xvfb is not installed";
  OnAScreenOfItsOwn("3840x2160x24", "2", [](pid_t server) { ShowLongTextsAndClick(server, 20000); });
}

// The text of engine line breaks as a dialog shows it.
std::string Displayed(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') out += text[i];
    else if (i + 1 < text.size() && text[i + 1] == '\n') continue;
    else out += '\n';
  }
  return out;
}

// 30,000 lines, ended by the engine's line breaks (an error report's by CR LF).
std::string ThirtyThousandLines(const char* lineEnd) {
  std::string text;
  for (int i = 1; i <= 30000; ++i) text += "Line " + std::to_string(i) + " of the rules." + lineEnd;
  return text;
}

// One word of 30,000 characters, as a save code or a key is.
std::string ThirtyThousandCharacterWord() {
  static const char kCode[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string word = "Your code: ";
  for (int i = 0; i < 30000; ++i) word += kCode[(i * 7) % 32];
  return word + " (keep it)";
}

// Shows each kind of dialog that lays out a text with 30,000 lines and with a word of 30,000
// characters (and a caption of such a word), and answers it once it is on screen; ends the
// process with 0 when each was shown with its whole text and answered before only a hang would
// take. Each failure is written out as it happens.
[[noreturn]] void ShowLongTextsAndAnswer(pid_t server) {
  alarm(std::chrono::seconds(testsupport::kHangBound).count() * 4);
  GtkDialogService service;
  const std::string lines = ThirtyThousandLines("\r"), word = ThirtyThousandCharacterWord();
  const std::string reportLines = ThirtyThousandLines("\r\n"), reportWord = "\r\n___\r\n" + word;
  const std::string shortText = "Saved.";
  struct Kind {
    const char* name;
    const std::string& text;
    int command;                // 0: the OK or Yes button
    std::function<bool(const char*)> ask;  // true when answered as that button
  };
  auto message = [&](const char* text) { return service.ShowMessage("Caption", text); };
  auto question = [&](const char* text) { return service.AskQuestion("Caption", text); };
  auto input = [&](const char* text) { return service.AskInput("Caption", text, "typed").text == "typed"; };
  auto error = [&](const char* text) {
    ErrorDialogRequest request(text, false);
    return service.RunErrorDialog(request) == 1;
  };
  auto modeless = [&](const char* text) { return AnswerModeless(service, DialogKind::Message, text); };
  const Kind kinds[] = {
      {"message of 30,000 lines", lines, 0, message},
      {"message of a 30,000-character word", word, 0, message},
      {"question of 30,000 lines", lines, 0, question},
      {"question of a 30,000-character word", word, 0, question},
      {"input prompt of 30,000 lines", lines, 0, input},
      {"input prompt of a 30,000-character word", word, 0, input},
      {"error report of 30,000 lines", reportLines, kErrorAbort, error},
      {"error report of a 30,000-character word", reportWord, kErrorAbort, error},
      {"asynchronous message of 30,000 lines", lines, 0, modeless},
      {"asynchronous message of a 30,000-character word", word, 0, modeless},
      {"message under a caption of a 30,000-character word", shortText, 0,
       [&](const char* text) { return service.ShowMessage(word.c_str(), text); }},
  };
  bool all = true;
  for (const Kind& kind : kinds) {
    bool mapped = false;
    std::string shown;
    service.SetDriver([&](IDialogDriver& d) {
      mapped = testsupport::WaitUntil([&] {
        d.ProcessEvents();
        return d.WindowArea().width > 0 && (kind.command ? d.CommandButton(kind.command) : d.AnswerButton(true)).width > 0;
      }, std::chrono::milliseconds(5));
      shown = d.Text();
      if (kind.command) d.Press(kind.command);
      else d.Answer(true);
    });
    bool answered, leftOpen;
    {
      CloseOnHang bound;
      answered = kind.ask(kind.text.c_str());
      leftOpen = bound.Fired();
    }
    std::string failed;
    if (!mapped) failed += " never on screen;";
    if (shown != Displayed(kind.text)) failed += " showed " + std::to_string(shown.size()) + " bytes of text;";
    if (!answered || leftOpen) failed += " not answered before the bound;";
    if (!failed.empty()) {
      std::fprintf(stderr, "%s:%s\n", kind.name, failed.c_str());
      std::fflush(stderr);
      all = false;
    }
  }
  EndOnOwnScreen(server, all);
}

// A text's dialog shows in a time that follows the text's length, however its text is made:
// 30,000 lines, or one word of 30,000 characters that has to be wrapped inside itself.
TEST(GtkDialogsOnScreensOfTheirOwn, TextsOf30000LinesOrOneWordOf30000CharactersAreShownAndAnswered) {
  if (!XvfbPresent()) GTEST_SKIP() << "Xvfb is not installed";
  OnAScreenOfItsOwn("800x600x24", nullptr, ShowLongTextsAndAnswer);
}

// A command of TypeInto's own: a click into the middle of the dialog's text.
const std::vector<std::string> kClickIntoText = {"click into the text"};

// Waits for the dialog on screen, puts the pointer on its corner (no window manager gives the
// focus on these screens: the keyboard goes where the pointer is), and runs these xdotool
// commands. False when the dialog never showed or xdotool failed.
bool TypeInto(IDialogDriver& d, const std::vector<std::vector<std::string>>& commands) {
  if (!testsupport::WaitUntil([&] {
        d.ProcessEvents();
        return d.WindowArea().width > 0;
      }, std::chrono::milliseconds(5)))
    return false;
  const DialogScreenArea window = d.WindowArea();
  const int scale = ToolkitScale();
  bool typed = Xdotool({"mousemove", std::to_string((window.x + 4) * scale), std::to_string((window.y + 4) * scale)});
  for (const auto& command : commands) {
    if (command == kClickIntoText) {
      // Into the dialog's text, as a player selecting it would: the keyboard then lies there.
      const DialogScreenArea text = d.TextArea();
      typed = text.width > 0 && ClickAt(text.x + text.width / 2, text.y + text.height / 2) && typed;
      d.ProcessEvents();
      continue;
    }
    typed = Xdotool(command) && typed;
  }
  return typed;
}

// Answers each kind of dialog with real keys only (also after a click into its text), and ends the
// process with 0 when each key gave the answer of the button that holds the keyboard: Yes, OK, OK
// with the typed text, Save, the error dialog's Abort or Ignore; Escape cancels an input.
[[noreturn]] void AnswerEachKindFromTheKeyboard(pid_t server) {
  GtkDialogService service;
  char folder[] = "/tmp/dialog-keys-XXXXXX";
  if (!mkdtemp(folder)) EndOnOwnScreen(server, false);
  const std::string saved = std::string(folder) + "/saved.txt", existing = std::string(folder) + "/existing.txt";
  if (FILE* file = std::fopen(existing.c_str(), "w")) std::fclose(file);
  FileDialogRequest open;
  open.filters = {{"Text", "*.txt"}};
  open.defaultName = existing;
  FileDialogRequest save;
  save.filters = {{"Text", "*.txt"}};
  save.folder = folder;
  save.defaultName = "saved.txt";
  const std::vector<std::string> kReturn = {"key", "Return"}, kSpace = {"key", "space"};
  auto question = [&] { return service.AskQuestion("Caption", "Quit the game?"); };
  auto message = [&] { return service.ShowMessage("Caption", "Saved."); };
  struct Kind {
    const char* name;
    std::vector<std::vector<std::string>> keys;
    std::function<bool()> ask;  // true when answered as it should be
  } kinds[] = {
      {"question, Return: Yes", {kReturn}, question},
      {"question, Space: Yes", {kSpace}, question},
      {"message, Return: OK", {kReturn}, message},
      {"message, Space: OK", {kSpace}, message},
      {"question, a click into the text, then Return: Yes", {kClickIntoText, kReturn}, question},
      {"message, a click into the text, then Return: OK", {kClickIntoText, kReturn}, message},
      {"question, a click into the text, then Space: Yes", {kClickIntoText, kSpace}, question},
      {"message, a click into the text, then Space: OK", {kClickIntoText, kSpace}, message},
      {"input, a click into the prompt, then Escape: Cancel",
       {kClickIntoText, {"key", "Escape"}},
       [&] {
         DialogAnswer a = service.AskInput("Caption", "Your name?", "4");
         return !a.ok && a.text.empty();
       }},
      {"input, Escape: Cancel",
       {{"key", "Escape"}},
       [&] {
         DialogAnswer a = service.AskInput("Caption", "Your name?", "4");
         return !a.ok && a.text.empty();
       }},
      {"input, typed then Return: OK with the text",
       {{"type", "name 3"}, kReturn},
       [&] {
         DialogAnswer a = service.AskInput("Caption", "Your name?", "4");
         return a.ok && a.text == "name 3";
       }},
      {"input, Return: OK with the default",
       {kReturn},
       [&] {
         DialogAnswer a = service.AskInput("Caption", "Your name?", "4");
         return a.ok && a.text == "4";
       }},
      {"login, Return: OK",
       {kReturn},
       [&] {
         DialogAnswer a = service.AskLogin("me", "secret");
         return a.ok && a.text == "me" && a.password == "secret";
       }},
      {"save chooser, Return: Save",
       {kReturn},
       [&] {
         DialogAnswer a = service.ChooseSaveFile(save);
         return a.ok && a.text == saved;
       }},
      {"open chooser, Return: Open",
       {kReturn},
       [&] {
         DialogAnswer a = service.ChooseOpenFile(open);
         return a.ok && a.text == existing;
       }},
      {"error dialog, Return: Ignore",
       {kReturn},
       [&] {
         ErrorDialogRequest request("\r\n___\r\nbad thing", true);
         return service.RunErrorDialog(request) == 0;
       }},
      {"fatal error dialog, Return: Abort",
       {kReturn},
       [&] {
         ErrorDialogRequest request("\r\n___\r\nbad thing", false);
         return service.RunErrorDialog(request) == 1;
       }},
      {"asynchronous question, Return: Yes",
       {kReturn},
       [&] { return AnswerModeless(service, DialogKind::Question, "Quit the game?"); }},
  };
  alarm(std::chrono::seconds(testsupport::kHangBound).count() * (std::size(kinds) + 1));
  bool all = true;
  for (const Kind& kind : kinds) {
    bool typed = false;
    service.SetDriver([&](IDialogDriver& d) { typed = TypeInto(d, kind.keys); });
    bool answered, leftOpen;
    {
      CloseOnHang bound;
      answered = kind.ask();
      leftOpen = bound.Fired();
    }
    if (!typed || !answered || leftOpen) {
      std::fprintf(stderr, "%s:%s%s%s\n", kind.name, typed ? "" : " keys not typed;", answered ? "" : " wrong answer;",
                   leftOpen ? " left open by the keys" : "");
      std::fflush(stderr);
      all = false;
    }
  }
  std::remove(saved.c_str());
  std::remove(existing.c_str());
  rmdir(folder);
  EndOnOwnScreen(server, all);
}

// A player answers every dialog from the keyboard: the button a dialog opens with holds the
// keyboard (the question's Yes, the message's OK), and an entry sends Return to OK.
TEST(GtkDialogsOnScreensOfTheirOwn, ReturnAndSpaceAnswerTheButtonThatHoldsTheKeyboard) {
  if (!XdotoolPresent()) GTEST_SKIP() << "xdotool is not installed";
  if (!XvfbPresent()) GTEST_SKIP() << "Xvfb is not installed";
  OnAScreenOfItsOwn("640x480x24", nullptr, AnswerEachKindFromTheKeyboard);
}

// What the picture of a dialog showed of its text, in the window's pixels.
struct TextLook {
  bool drawn = false;
  DialogScreenArea window, area, button;  // the area and the button relative to the window
  uint32_t background = 0;                // the window's own colour, at its corner
  uint32_t ground = 0;                    // the most common colour of the text's area
  int offGround = 0;                      // pixels around the text, or of a dialog without one, not in it
  DialogScreenArea ink;                   // the box of the text's own pixels
  ScreenPicture picture;
};

// The box of the pixels of that part of the picture that are not its ground.
DialogScreenArea InkBox(const ScreenPicture& picture, const DialogScreenArea& part, uint32_t ground) {
  int left = picture.width, top = picture.height, right = -1, bottom = -1;
  for (int y = std::max(0, part.y); y < std::min(picture.height, part.y + part.height); ++y)
    for (int x = std::max(0, part.x); x < std::min(picture.width, part.x + part.width); ++x)
      if (picture.At(x, y) != ground) {
        left = std::min(left, x), top = std::min(top, y);
        right = std::max(right, x), bottom = std::max(bottom, y);
      }
  return right < 0 ? DialogScreenArea() : DialogScreenArea{left, top, right - left + 1, bottom - top + 1};
}

bool Inside(int x, int y, const DialogScreenArea& a) {
  return x >= a.x && y >= a.y && x < a.x + a.width && y < a.y + a.height;
}

// The pixels of that part of the picture, but for those parts, that do not have the window's colour.
int OffGround(const TextLook& look, const DialogScreenArea& part, const std::vector<DialogScreenArea>& apart) {
  int off = 0;
  for (int y = std::max(0, part.y); y < std::min(look.picture.height, part.y + part.height); ++y)
    for (int x = std::max(0, part.x); x < std::min(look.picture.width, part.x + part.width); ++x)
      if (look.picture.At(x, y) != look.background &&
          std::none_of(apart.begin(), apart.end(), [&](const DialogScreenArea& a) { return Inside(x, y, a); }))
        ++off;
  return off;
}

// Waits for the dialog on screen with its text and its button drawn and the picture settled, and
// looks at it.
TextLook LookAtText(IDialogDriver& d, bool hasText) {
  TextLook look;
  ScreenPicture last;
  look.drawn = testsupport::WaitUntil([&] {
    d.ProcessEvents();
    look.window = d.WindowArea();
    const DialogScreenArea area = d.TextArea(), button = d.AnswerButton(true);
    if (look.window.width <= 0 || button.width <= 0) return false;
    look.area = area.width > 0 ? DialogScreenArea{area.x - look.window.x, area.y - look.window.y, area.width, area.height}
                               : DialogScreenArea();
    look.button = {button.x - look.window.x, button.y - look.window.y, button.width, button.height};
    ScreenPicture picture = Grab(look.window);
    const bool settled = !picture.pixels.empty() && picture.pixels == last.pixels;
    last = std::move(picture);
    const bool textInked = !hasText || (look.area.width > 0 && Ground(last, look.area).second <
                                                                    look.area.width * look.area.height);
    return settled && textInked && Ground(last, look.button).second < look.button.width * look.button.height;
  }, std::chrono::milliseconds(20));
  look.picture = std::move(last);
  if (!look.drawn) return look;
  look.background = look.picture.At(1, 1);
  if (look.area.width > 0) {
    look.ground = Ground(look.picture, look.area).first;
    look.ink = InkBox(look.picture, look.area, look.ground);
  }
  // Around the text, 4 pixels wide; without a text, all of the window but its button (and the
  // room the button's shadow takes).
  const DialogScreenArea& a = look.area;
  const DialogScreenArea button{look.button.x - 4, look.button.y - 4, look.button.width + 8, look.button.height + 8};
  look.offGround = a.width > 0 ? OffGround(look, {a.x - 4, a.y - 4, a.width + 8, a.height + 8}, {a, button})
                               : OffGround(look, {0, 0, look.picture.width, look.picture.height}, {button});
  return look;
}

// Writes the picture as a PNG into the folder RUNNER_DIALOG_PICTURES names, for a person to look at.
void KeepPicture(const ScreenPicture& picture, std::string name) {
  const char* folder = std::getenv("RUNNER_DIALOG_PICTURES");
  if (!folder || !*folder || picture.pixels.empty()) return;
  std::vector<uint8_t> rgba;
  for (uint32_t p : picture.pixels) rgba.insert(rgba.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 255});
  std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '-');
  Image_WritePNG((std::string(folder) + "/" + name + ".png").c_str(), rgba.data(), picture.width, picture.height);
}

// What is wrong with the look of a dialog's text, as a label is drawn: on the window's own
// colour, with nothing else around it; where a label lies, as far from the window's edges as the
// dialog's margin takes, its text starting at the label's edge; centred, where centred, in the
// window. Empty when nothing is.
std::string LabelFaults(const TextLook& look, bool centred) {
  auto hex = [](uint32_t colour) {
    char text[8];
    std::snprintf(text, sizeof text, "%06x", colour);
    return std::string(text);
  };
  std::string faults;
  if (!look.drawn) return " never drawn;";
  if (look.ground != look.background)
    faults += " the text stands on " + hex(look.ground) + ", the window is " + hex(look.background) + ";";
  if (look.offGround > 0) faults += " " + std::to_string(look.offGround) + " pixels around the text not the window's;";
  const DialogScreenArea& a = look.area;
  const DialogScreenArea& ink = look.ink;
  if (a.x < kDialogMargin || a.y < kDialogMargin || look.window.width - (a.x + a.width) < kDialogMargin)
    faults += " the text lies at " + Where(a) + " in a window of " + Where(look.window) + ";";
  if (!Within(ink, a)) return faults + " ink " + Where(ink) + " outside its area " + Where(a) + ";";
  if (ink.y - a.y > kInkFromLabelEdge) faults += " the text starts " + std::to_string(ink.y - a.y) + " pixels down;";
  if (!centred && ink.x - a.x > kInkFromLabelEdge)
    faults += " the text starts " + std::to_string(ink.x - a.x) + " pixels in;";
  const int offCentre = (ink.x + ink.width / 2) - look.window.width / 2;
  if (centred && std::abs(offCentre) > kInkFromLabelEdge)
    faults += " the text is " + std::to_string(offCentre) + " pixels off the window's centre;";
  return faults;
}

// A game's texts: a short one, three lines, and a sentence of 200 characters that wraps.
std::string SentenceOf200Characters() {
  std::string text =
      "This sentence is long enough to be wrapped by the dialog, as a game that explains its rules in one "
      "breath shows it to the player before the first room, and it goes on until it holds two hundred ";
  while (text.size() < 200) text += "x";
  return text.substr(0, 200);
}

// Shows the message, question and input dialogs of the built-ins with each text and looks at
// them; ends the process with 0 when each text looked as a label does, and an empty message
// showed nothing but its button.
[[noreturn]] void ShowTextsAndLookAtThem(pid_t server) {
  GtkDialogService service;
  DialogService_Set(&service);
  Dialog_InstallMessageBox();
  Dialog_SetCaptionSource([] { return "Caption"; });
  const std::string sentence = SentenceOf200Characters();
  const struct {
    const char* name;
    const char* text;
  } texts[] = {{"short", "Saved."}, {"three lines", "First line#Second line#Third line"}, {"200 characters", sentence.c_str()}};
  const struct {
    const char* builtin;
    bool centred, prompt;
  } builtins[] = {{"show_message", false, false}, {"show_question", true, false}, {"get_string", false, true},
                  {"get_integer", false, true}};
  const size_t cases = std::size(texts) * std::size(builtins) + 1;
  alarm(std::chrono::seconds(testsupport::kHangBound).count() * (cases + 1));
  bool all = true;
  auto show = [&](const std::string& name, const char* builtin, const char* text, bool prompt, bool centred) {
    TextLook look;
    service.SetDriver([&](IDialogDriver& d) {
      look = LookAtText(d, *text != 0);
      d.Answer(true);
    });
    {
      CloseOnHang bound;
      if (prompt) shelltest::Call(builtin, {text, "7"});
      else shelltest::Call(builtin, {text});
    }
    KeepPicture(look.picture, name);
    std::string faults;
    if (*text) faults = LabelFaults(look, centred);
    else if (!look.drawn) faults = " never drawn;";
    else if (look.area.width > 0 || look.offGround > 0)
      faults = " " + std::to_string(look.offGround) + " pixels besides the button not the window's, text area " +
               Where(look.area) + ";";
    if (!faults.empty()) {
      std::fprintf(stderr, "%s:%s\n", name.c_str(), faults.c_str());
      std::fflush(stderr);
      all = false;
    }
  };
  for (const auto& b : builtins)
    for (const auto& t : texts) show(std::string(b.builtin) + ", " + t.name, b.builtin, t.text, b.prompt, b.centred);
  show("show_message, empty", "show_message", "", false, false);
  Dialog_SetCaptionSource(nullptr);
  DialogService_Set(nullptr);
  EndOnOwnScreen(server, all);
}

// The text of a message, a question or an input's prompt is a label: drawn on the dialog's own
// colour where a label lies, and an empty one shows nothing.
TEST(GtkDialogsOnScreensOfTheirOwn, TextsLookAsLabelsOnTheDialogsOwnColour) {
  if (!XvfbPresent()) GTEST_SKIP() << "Xvfb is not installed";
  OnAScreenOfItsOwn("800x600x24", nullptr, ShowTextsAndLookAtThem);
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
