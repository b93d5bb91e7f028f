/*
 * These tests call the dialog builtins by name through Call and check both the value returned and
 * the dialog that a scripted service recorded as shown. Modal builtins give their answer straight
 * from Call, while asynchronous ones return a request id and answer later, through an event raised
 * during Frame. Answers queued on the service are used up in the order dialogs open, and a dialog
 * with no queued answer counts as cancelled. The event hooks are free functions, so they reach the
 * running fixture's list through file-level variables. Later tests replace the service or the
 * environment to cover windows that can't open and runs without a desktop.
 */
#include "shell/Dialog_InputQuery.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "core/Memory_Manager.h"
#include "net/Http_Request.h"
#include "platform/dialog/gtk/Dialog_GTK.h"
#include "shell/Dialog_Test_Support.h"

using shelltest::Call;
using shelltest::MapValue;
using shelltest::Val;

namespace {

// The values are copied out of the map while the event runs, so a test can check them after the
// frame has ended.
struct Delivered {
  int event;
  int id;
  double status;
  std::string result;
  double value;
  std::string username;
  std::string password;
};

// Points at the running fixture's list from SetUp to TearDown and is null otherwise. Perform
// pushes through it unchecked, so no event may be raised outside that span.
std::vector<Delivered>* g_delivered = nullptr;
// The map announced last. Perform reads it, so the collector has to call setAsyncLoad before
// performAsyncEvent; otherwise the event would see the previous request's answer.
int32_t g_asyncLoad = -1;

void SetAsyncLoad(int32_t map) { g_asyncLoad = map; }
// Reads the same keys whatever kind of dialog was answered; each test checks just the fields that
// matter for its builtin.
void Perform(int32_t event) {
  Delivered d;
  d.event = event;
  d.id = static_cast<int>(MapValue(g_asyncLoad, "id").real());
  d.status = MapValue(g_asyncLoad, "status").real();
  d.result = MapValue(g_asyncLoad, "result").str();
  d.value = MapValue(g_asyncLoad, "value").real();
  d.username = MapValue(g_asyncLoad, "username").str();
  d.password = MapValue(g_asyncLoad, "password").str();
  g_delivered->push_back(d);
}

class Dialogs : public shelltest::ScriptedDialogs {
 protected:
  void SetUp() override {
    ScriptedDialogs::SetUp();
    g_delivered = &delivered;
  }
  void TearDown() override {
    // A test may end with requests still queued. They are dropped while the list and the scripted
    // service are still in place, so that none carries over into the next test.
    InputQuery_ClearQueue();
    g_delivered = nullptr;
    ScriptedDialogs::TearDown();
  }
  // One frame: the pump services the dialog, the asynchronous stage collects the answers.
  void Frame() {
    // The pump comes first so that an answer given in this frame is collected in the same frame.
    // In the other order the tests would need one more Frame for each answer.
    Dialog_PumpModeless();
    HttpCollectHooks hooks;
    hooks.setAsyncLoad = SetAsyncLoad;
    hooks.performAsyncEvent = Perform;
    Http_CollectComplete(hooks);
  }
  std::vector<Delivered> delivered;
};

TEST_F(Dialogs, AsyncMessagesShowOneAtATimeAndArriveInOrder) {
  int first = static_cast<int>(Call("show_message_async", {"first"}).real());
  int second = static_cast<int>(Call("show_message_async", {"second"}).real());
  EXPECT_EQ(second, first + 1);
  // Both calls have returned their ids by now, yet just the first dialog is open; the second waits
  // in the queue.
  ASSERT_EQ(service.Shown().size(), 1u);
  EXPECT_EQ(service.Shown()[0].text, "first");
  EXPECT_TRUE(service.Shown()[0].modeless);

  Frame();
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].event, 63);
  EXPECT_EQ(delivered[0].id, first);
  EXPECT_EQ(delivered[0].status, 1);
  ASSERT_EQ(service.Shown().size(), 2u);  // the next is shown once the first was delivered
  EXPECT_EQ(service.Shown()[1].text, "second");

  Frame();
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(delivered[1].id, second);
}

TEST_F(Dialogs, NothingIsDeliveredBeforeTheAnswer) {
  // While held, the scripted service leaves the open dialog unanswered, so a frame passes with
  // nothing to collect. Once released, a single frame both answers and delivers.
  service.HoldModeless(true);
  Call("show_question_async", {"sure?"});
  Frame();
  EXPECT_TRUE(delivered.empty());
  service.HoldModeless(false);
  Frame();
  EXPECT_EQ(delivered.size(), 1u);
}

// The asynchronous text entry rounds a real to a whole number, 3.7 to "4", where the modal one
// prints two decimals, "3.70". Integer entries round halves to the even neighbour, so 2.5 gives
// "2" and 3.5 gives "4". 5e9 checks that a default beyond 32 bits isn't cut.
TEST_F(Dialogs, EntryDefaultsAreFormattedPerBuiltin) {
  struct Case {
    const char* builtin;
    Val fallback;
    const char* shown;
  } cases[] = {
      {"get_string_async", 3.7, "4"},     {"get_string", 3.7, "3.70"},
      {"get_integer_async", 2.5, "2"},    {"get_integer", 3.5, "4"},
      {"get_string", "a#b", "a\rb"},      {"get_integer", 5e9, "5000000000"},
      {"get_string_async", -7.0, "-7"},
  };
  for (const Case& c : cases) {
    Call(c.builtin, {"prompt", c.fallback});
    // Needed for the asynchronous rows: a request left at the head of the queue would keep the
    // next one from opening, and back() would then show an older dialog.
    Frame();
    ASSERT_FALSE(service.Shown().empty());
    EXPECT_EQ(service.Shown().back().defaultText, c.shown) << c.builtin;
    EXPECT_EQ(service.Shown().back().text, "prompt");
  }
}

// The "#" conversion keeps the whole text, whatever the characters, in every dialog that shows it.
TEST_F(Dialogs, TextsWithLineBreaksKeepEveryCharacter) {
  const struct {
    const char* builtin;
    bool entry;  // the text is the entry's default
  } callers[] = {{"show_message", false}, {"show_message_async", false}, {"show_question", false},
                 {"show_question_async", false}, {"get_string", true}, {"get_integer", true},
                 {"get_string_async", true}, {"get_integer_async", true}};
  for (const auto& caller : callers) {
    for (const shelltest::HashTextCase& text : shelltest::kHashTexts) {
      SCOPED_TRACE(std::string(caller.builtin) + " " + text.game);
      // Shown dialogs pile up over the whole double loop, so the count is compared with the one
      // taken just before the call.
      const size_t before = service.Shown().size();
      if (caller.entry) Call(caller.builtin, {"prompt", text.game});
      else Call(caller.builtin, {text.game});
      Frame();
      ASSERT_EQ(service.Shown().size(), before + 1);
      const ShownDialog& shown = service.Shown().back();
      EXPECT_EQ(caller.entry ? shown.defaultText : shown.text, text.shown);
    }
  }
}

// A cancelled number entry returns its rounded default, but a typed number is returned unrounded,
// as 12.5 shows. A cancelled text entry returns an empty string, not its default "x".
TEST_F(Dialogs, ModalEntriesReturnTheTypedTextOrTheirFallback) {
  EXPECT_EQ(Call("get_integer", {"n", 2.5}).real(), 2);  // cancelled: the rounded default
  EXPECT_EQ(Call("get_integer", {"n", 3.5}).real(), 4);
  service.QueueAnswer(true, "12.5");
  EXPECT_EQ(Call("get_integer", {"n", 1}).real(), 12.5);
  service.QueueAnswer(true, "typed");
  EXPECT_EQ(Call("get_string", {"s", "x"}).str(), "typed");
  // The previous call used up the queued answer, so this one is cancelled.
  Val cancelled = Call("get_string", {"s", "x"});
  EXPECT_TRUE(cancelled.isString());
  EXPECT_EQ(cancelled.str(), "");
  service.QueueAnswer(true);
  EXPECT_EQ(Call("show_question", {"q"}).real(), 1);
  EXPECT_EQ(Call("show_question", {"q"}).real(), 0);
}

// Whole reals print without decimals, even at -1e10, and others with two. A "#" becomes a carriage
// return, while a backslash before it keeps it as a plain "#", so one#two\#three breaks once,
// after "one".
TEST_F(Dialogs, MessagesFormatRealsAndLineBreaks) {
  struct Case {
    Val message;
    const char* shown;
  } cases[] = {{3.0, "3"}, {3.5, "3.50"}, {-1e10, "-10000000000"}, {"one#two\\#three", "one\rtwo#three"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Call("show_message", {c.message}).real(), 1);
    EXPECT_EQ(service.Shown().back().text, c.shown);
    EXPECT_EQ(service.Shown().back().caption, "Quarvel");
  }
}

TEST_F(Dialogs, AsyncAnswersBecomeMaps) {
  // All four answers can be queued ahead because the dialogs open one at a time, in the order of
  // the calls, and each takes the next answer.
  service.QueueAnswer(true, "42");
  service.QueueAnswer(false);
  service.QueueAnswer(true);
  service.QueueAnswer(false);
  Call("get_string_async", {"p", ""});
  Call("get_integer_async", {"p", 0});
  Call("show_question_async", {"q"});
  Call("show_question_async", {"q"});
  // One request is delivered per frame, so four requests need four frames.
  for (int i = 0; i < 4; ++i) Frame();
  ASSERT_EQ(delivered.size(), 4u);
  EXPECT_EQ(delivered[0].result, "42");
  EXPECT_EQ(delivered[0].value, 42);
  EXPECT_EQ(delivered[0].status, 1);
  EXPECT_EQ(delivered[1].result, "");  // cancelled entry
  // Status doesn't tell a cancelled entry from an accepted one, since both give 1; only for the
  // question does a refusal give 0.
  EXPECT_EQ(delivered[1].status, 1);
  EXPECT_EQ(delivered[2].result, "1");  // Yes
  EXPECT_EQ(delivered[2].value, 1);
  EXPECT_EQ(delivered[2].status, 1);
  EXPECT_EQ(delivered[3].result, "");  // No
  EXPECT_EQ(delivered[3].value, 0);
  EXPECT_EQ(delivered[3].status, 0);
}

TEST_F(Dialogs, LoginGivesUserNameAndPasswordWithOkStatus) {
  service.QueueAnswer(true, "u", "p");
  service.QueueAnswer(false);
  Call("get_login_async", {"me", "secret"});
  Call("get_login_async", {"me", "secret"});
  Frame();
  Frame();
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(delivered[0].username, "u");
  EXPECT_EQ(delivered[0].password, "p");
  EXPECT_EQ(delivered[0].status, 1);
  // A cancelled login hands back empty texts, not the defaults "me" and "secret" that it was
  // opened with.
  EXPECT_EQ(delivered[1].username, "");
  EXPECT_EQ(delivered[1].password, "");
  EXPECT_EQ(delivered[1].status, 0);
  EXPECT_EQ(service.Shown()[0].text, "me");
  // The default password must not appear in the log output.
  EXPECT_EQ(output.text.find("secret"), std::string::npos);

  // A real as the second argument is turned down with -1 before any dialog opens, so the count
  // below stays at two.
  EXPECT_EQ(Call("get_login_async", {"me", 3}).real(), -1);  // needs two texts
  EXPECT_EQ(service.Shown().size(), 2u);
}

// A desktop that cannot open another window.
class NoWindows : public ScriptedDialogService {
 public:
  bool ShowMessage(const char*, const char*) override { return false; }
  // Returns false without calling the completion, so the caller learns that no dialog opened,
  // which is different from a cancelled one.
  bool OpenModeless(DialogKind, const char*, const char*, const char*, const char*, Completion) override {
    return false;
  }
};

// Nobody saw the dialog, so nobody answered it: no event arrives for it or for the requests
// queued behind it, and the failure is logged once.
TEST_F(Dialogs, ADialogThatCannotOpenStaysQueuedAndUnanswered) {
  NoWindows none;
  DialogService_Set(&none);
  int first = static_cast<int>(Call("show_message_async", {"a"}).real());
  Call("show_question_async", {"b"});
  Call("get_string_async", {"c", "x"});
  // Several frames give the queue the chance to go wrong: moving on to the later requests or
  // logging again on each retry would show up here.
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_TRUE(delivered.empty());
  EXPECT_NE(Http_FindRequest(first), nullptr);
  const std::string line = "The dialog of request " + std::to_string(first) + " could not be shown";
  const size_t at = output.text.find(line);
  EXPECT_NE(at, std::string::npos) << output.text;
  // The search goes on behind the first match and leaves out the request id, so a second line
  // about either of the waiting requests would fail the test too.
  EXPECT_EQ(output.text.find("could not be shown", at + line.size()), std::string::npos) << output.text;
}

TEST_F(Dialogs, UnsupportedBuiltinsLogTheirLine) {
  EXPECT_EQ(Call("show_message_ext", {"m", "a", "b", "c"}).real(), 1);
  // These lines are matched byte for byte, spelling and spacing included, so any change to them
  // has to be made in the code that prints them as well.
  EXPECT_NE(output.text.find("show_message_ext(str,but1,but2,but3) not impleneted\n"), std::string::npos);
  Val dir = Call("get_directory", {""});
  EXPECT_TRUE(dir.isString());
  EXPECT_NE(output.text.find("get_directory(dname) not implemented.\n"), std::string::npos);
  Call("message_size", {1, 2});
  EXPECT_NE(output.text.find("message_size(w,h)not impleneted\n"), std::string::npos);
  EXPECT_TRUE(service.Shown().empty());
}

// Only "|" ends the extension, so "*.txt;*.doc" gives "txt;*.doc". A filter without a pattern, or
// whose pattern has no dot, gives an empty one.
TEST(DialogFilters, DefaultExtensionIsTheTextAfterTheFirstPatternsDot) {
  struct Case {
    const char* filter;
    const char* extension;
  } cases[] = {{"Text|*.txt", "txt"},
               {"Docs|*.txt;*.doc|All|*.*", "txt;*.doc"},
               {"Text files", ""},
               {"", ""},
               {"Any|*", ""}};
  for (const Case& c : cases) EXPECT_EQ(Dialog_DefaultExtension(c.filter), c.extension) << c.filter;
  // The text splits into five pieces, taken in pairs of description and patterns; the fifth has no
  // partner and is dropped.
  std::vector<FileFilter> filters = Dialog_ParseFilter("Text|*.txt|All|*.*|dangling");
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[1].description, "All");
  EXPECT_EQ(filters[1].patterns, "*.*");
}

TEST_F(Dialogs, FileChoosersReturnThePathOrEmpty) {
  service.QueueAnswer(true, "/somewhere/out.txt");
  EXPECT_EQ(Call("get_save_filename", {"Text|*.txt", "out"}).str(), "/somewhere/out.txt");
  // This reference is used only up to the next Call, which adds another entry to the list.
  const ShownDialog& shown = service.Shown().back();
  EXPECT_EQ(shown.kind, DialogKind::SaveFile);
  EXPECT_EQ(shown.file.defaultExtension, "txt");
  EXPECT_EQ(shown.file.defaultName, "out");
  Val cancelled = Call("get_open_filename_ext", {"All|*.*", "", "/start", "Pick"});
  EXPECT_EQ(cancelled.str(), "");
  EXPECT_EQ(service.Shown().back().file.folder, "/start");
  EXPECT_EQ(service.Shown().back().file.title, "Pick");
}

// The count is in pieces, not bytes: a two-byte character repeated 10000 times makes 20000 bytes.
std::string Repeat(const char* piece, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// Long texts compared, with their lengths told rather than their bytes.
testing::AssertionResult Same(const std::string& actual, const std::string& expected) {
  if (actual == expected) return testing::AssertionSuccess();
  return testing::AssertionFailure() << actual.size() << " bytes where " << expected.size() << " were expected";
}

// A text carried into a dialog's buffer (an entry's default, a login's user name and password)
// is cut to 8193 bytes on a whole character; one within the limit is shown as it is.
TEST_F(Dialogs, TextsIntoADialogAreCutTo8193BytesOnAWholeCharacter) {
  // Two-byte characters fit 4096 times, 8192 bytes, as one more would need 8194. Three-byte ones
  // fill the limit exactly, 2731 times 3 being 8193. Four-byte ones stop at 2048, again 8192
  // bytes. The broken end is five bytes long and stays untouched, because trimming applies only to
  // texts over the limit.
  const std::string e10000 = Repeat("\xc3\xa9", 10000), zh3000 = Repeat("\xe4\xb8\xad", 3000),
                    emoji3000 = Repeat("\xf0\x9f\x98\x80", 3000), a8193 = std::string(8193, 'a'),
                    brokenEnd = "abc\xe4\xb8";
  const struct {
    const char* name;
    const std::string& in;
    std::string shown;
  } texts[] = {
      {"10000 two-byte", e10000, Repeat("\xc3\xa9", 4096)},
      {"3000 three-byte", zh3000, Repeat("\xe4\xb8\xad", 2731)},
      {"3000 four-byte", emoji3000, Repeat("\xf0\x9f\x98\x80", 2048)},
      {"8193 one-byte", a8193, a8193},
      {"a broken end within the limit", brokenEnd, brokenEnd},
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text.name);
    for (const char* builtin : {"get_string", "get_integer", "get_string_async", "get_integer_async"}) {
      Call(builtin, {"prompt", text.in.c_str()});
      Frame();
      EXPECT_TRUE(Same(service.Shown().back().defaultText, text.shown)) << builtin;
    }
    Call("get_login_async", {text.in.c_str(), text.in.c_str()});
    Frame();
    EXPECT_TRUE(Same(service.Shown().back().text, text.shown));
    // The password is checked by its length alone; it was given the same text as the user name, so
    // it must be cut to the same size.
    EXPECT_EQ(service.Shown().back().passwordBytes, text.shown.size());
  }
}

// A typed answer gives at most 4096 characters, and at most 8193 bytes, cut on a whole character.
TEST_F(Dialogs, TypedAnswersKeepTo4096CharactersAnd8193Bytes) {
  // The rows reach different limits. 5000 one-byte characters stop at the 4096 character limit,
  // and so do the two-byte ones, at 8192 bytes. 4096 three-byte characters would be 12288 bytes,
  // so the byte limit cuts them to 2731.
  const struct {
    std::string typed;
    std::string given;
  } answers[] = {
      {std::string(5000, 'a'), std::string(4096, 'a')},
      {Repeat("\xc3\xa9", 5000), Repeat("\xc3\xa9", 4096)},
      {Repeat("\xe4\xb8\xad", 4096), Repeat("\xe4\xb8\xad", 2731)},
      {"short \xe4\xb8\xad", "short \xe4\xb8\xad"},
  };
  for (const auto& answer : answers) {
    service.QueueAnswer(true, answer.typed);
    EXPECT_TRUE(Same(Call("get_string", {"p", ""}).str(), answer.given));
    // Queued again because the modal call above has used up the first answer.
    service.QueueAnswer(true, answer.typed);
    Call("get_string_async", {"p", ""});
    Frame();
    ASSERT_FALSE(delivered.empty());
    EXPECT_TRUE(Same(delivered.back().result, answer.given));
  }
}

// A file chooser's default name is cut to 259 bytes on a whole character; a chosen path longer
// than 259 bytes is refused as no choice, and the game may not use that file.
TEST_F(Dialogs, FileNamesKeepTo259Bytes) {
  service.QueueAnswer(false);
  // 300 two-byte characters are 600 bytes; 129 of them make 258, and one more would pass 259.
  Call("get_save_filename", {"Text|*.txt", Repeat("\xc3\xa9", 300).c_str()});
  EXPECT_TRUE(Same(service.Shown().back().file.defaultName, Repeat("\xc3\xa9", 129)));

  // With the slash, the first path is exactly 259 bytes and the second 260, one on each side of
  // the limit.
  const std::string fits = "/" + std::string(258, 'f'), tooLong = "/" + std::string(259, 'l');
  service.QueueAnswer(true, fits);
  EXPECT_EQ(Call("get_open_filename", {"All|*.*", ""}).str(), fits);
  service.QueueAnswer(true, tooLong);
  // A path that is too long gives the same empty result as a cancelled chooser. It isn't shortened
  // as a default name is, since a shortened path would name a different file.
  EXPECT_EQ(Call("get_open_filename", {"All|*.*", ""}).str(), "");
  service.QueueAnswer(true, tooLong);
  EXPECT_EQ(Call("get_save_filename_ext", {"All|*.*", "", "", ""}).str(), "");
  EXPECT_NE(output.text.find("The chosen path is longer than 259 bytes; no file was chosen"), std::string::npos);
}

}  // namespace

namespace {

TEST(DialogServiceChoice, HeadlessVideoDriversNeverGetDesktopDialogs) {
  const char* old = std::getenv("SDL_VIDEODRIVER");
  // The value is copied because setenv may invalidate the pointer from getenv. Afterwards the
  // pointer only tells whether the variable was set, so that an unset one is unset again and not
  // left empty.
  std::string saved = old ? old : "";
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  EXPECT_EQ(DialogService_CreateDesktop(), nullptr);
  if (old) setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
  else unsetenv("SDL_VIDEODRIVER");
  EXPECT_NE(DialogService_Get(), nullptr);  // the scripted service stands in
}

TEST(DialogServiceChoice, TheDesktopServiceStartsNoToolkitBeforeItsFirstDialog) {
  // Whether the toolkit has started is a state of the whole process, so the check means something
  // only if no earlier test has opened a desktop dialog.
  if (Dialog_GTK_Started()) GTEST_SKIP() << "the toolkit was started by an earlier test";
  const char* oldDriver = std::getenv("SDL_VIDEODRIVER");
  const char* oldDisplay = std::getenv("DISPLAY");
  std::string savedDriver = oldDriver ? oldDriver : "", savedDisplay = oldDisplay ? oldDisplay : "";
  unsetenv("SDL_VIDEODRIVER");
  setenv("DISPLAY", ":97", 1);
  IDialogService* desktop = DialogService_CreateDesktop();
  // EXPECT lets the test go on after a failure, where ASSERT would return and leave the changed
  // environment to later tests. That is why the pump below is guarded.
  EXPECT_NE(desktop, nullptr);
  if (desktop) desktop->Pump();  // a frame's pump starts nothing either
  EXPECT_FALSE(Dialog_GTK_Started());
  delete desktop;
  // No else is needed here: the variable was unset above, so if it wasn't set before, it is
  // already as it was.
  if (oldDriver) setenv("SDL_VIDEODRIVER", savedDriver.c_str(), 1);
  if (oldDisplay) setenv("DISPLAY", savedDisplay.c_str(), 1);
  else unsetenv("DISPLAY");
}

}  // namespace

namespace {

// Without a desktop nobody sees a message box: the fatal messages go to standard error and the
// error log as well, and the out-of-memory exit still says why it happened.
TEST_F(Dialogs, HeadlessBoxesPrintTheirMessage) {
  DialogService_Set(nullptr);
  const char* texts[] = {"Out of Memory!", "Stack overflow...", "Fatel Error: Can not create vertex buffer"};
  for (const char* text : texts) {
    // Cleared for each text so that the comparison below sees this message alone and would also
    // catch one logged twice.
    errors.text.clear();
    testing::internal::CaptureStderr();
    MessageBox_ShowFatal(text, "Fatal");
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, std::string("Fatal: ") + text + "\n");
    EXPECT_EQ(errors.text, std::string("Fatal: ") + text + "\n");
  }
  // A service that shows its boxes takes them alone.
  DialogService_Set(&service);
  testing::internal::CaptureStderr();
  MessageBox_ShowFatal("seen", "Fatal");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // A desktop that could not show the box prints it too.
  NoWindows none;
  // ShowMessage returning false has to lead to the same output as having no service at all.
  DialogService_Set(&none);
  errors.text.clear();
  testing::internal::CaptureStderr();
  MessageBox_ShowFatal("unseen", "Fatal");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Fatal: unseen\n");
  EXPECT_EQ(errors.text, "Fatal: unseen\n");
  // The local service ends with this test body, so the fixture's own is put back before TearDown
  // runs.
  DialogService_Set(&service);
}

using DialogsDeathTest = Dialogs;

// GoogleTest runs suites whose names end in DeathTest ahead of the others, which is why the same
// fixture gets a second name.
TEST_F(DialogsDeathTest, HeadlessOutOfMemoryExitsWithItsMessage) {
  DialogService_Set(nullptr);
  // The call ends its process, so GoogleTest runs it in a child and matches the text against what
  // the child wrote to standard error. With no service set, that is where the message goes.
  EXPECT_EXIT(MemoryManager::OutOfMemory(), testing::ExitedWithCode(255), "Out of Memory!");
}

}  // namespace
