// Real GTK dialogs on an X display: the one in DISPLAY, or a private Xvfb started for this run.
#include "platform/dialog/gtk/Dialog_GTK.h"
#include "platform/dialog/gtk/Dialog_GTKText.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "shell/Error_Dialog.h"
#include "shell/X_Server_Support.h"
#include "support/Wait_Until.h"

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
