/*
 * Checks the text, the side effects and the exit status of error reporting. The fixture swaps the
 * process-wide hooks and the error console for recorders; a test then raises an error and compares
 * what reached the console, the dialog and the quit and room-change hooks. The saved hooks and
 * console go back after each test, because the recording console dies with the fixture. Errors
 * that end the process run in a child, whose console writes to standard error for the parent to
 * match.
 */
#include "core/code/Error_Report.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "core/code/Code_Object.h"
#include "core/Console_Log.h"
#include "core/variables/Variable_Access.h"
#include "core/variables/Variable_List.h"
#include "core/variables/Variable_Names.h"

namespace {

class CaptureConsole : public tagIConsole {
 public:
  void Log(const char* format, ...) override {
    // A line is cut at 8191 characters, so the tests with longer reports look at the dialog and
    // the last shown text instead.
    char line[8192];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    text += line;
  }
  std::string text;
};

// The hook lambdas capture nothing, so they record here and not in the fixture. abortChoice runs
// the other way: a test sets it and the dialog hook returns it as the answer. A roomChange of -1
// means none was asked for.
struct Seen {
  std::vector<std::string> dialogs;
  std::vector<bool> allowIgnore;
  bool abortChoice = false;
  int32_t roomChange = -1;
  int quits = 0;
  int inputClears = 0;
} g_seen;

// Sends the error console to standard error, where a death test can see it.
class StderrConsole : public tagIConsole {
 public:
  void Log(const char* format, ...) override {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
  }
};

const std::string kHashes = std::string(92, '#') + "\n";
const std::string kDashes = std::string(92, '-') + "\n";

class ErrorReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedHooks = Code_Error_Hooks();
    savedVM = Code_Error_VMHooks();
    Code_Error_ResetState();
    g_seen = Seen{};
    ErrorReportHooks hooks;
    hooks.eventLongName = [](int32_t type, int32_t number) -> const char* {
      static char name[64];
      // The leading space in the step name is why reports read "of  Step Event0" with two spaces.
      // The buffer is static because the pointer is used after the call returns, and the next call
      // overwrites it.
      std::snprintf(name, sizeof name, type == 3 ? " Step Event%d" : "<Unknown Event>", number);
      return name;
    };
    hooks.objectName = [](int32_t index) -> const char* { return index == 4 ? "obj_player" : nullptr; };
    hooks.timelineName = [](int32_t) -> const char* { return "tl_intro"; };
    hooks.showDialog = [](const char* text, bool allowIgnore) {
      g_seen.dialogs.push_back(text);
      g_seen.allowIgnore.push_back(allowIgnore);
      return g_seen.abortChoice;
    };
    hooks.clearInput = [] { ++g_seen.inputClears; };
    hooks.setRoomChange = [](int32_t code) { g_seen.roomChange = code; };
    hooks.postQuit = [] { ++g_seen.quits; };
    Code_Error_SetHooks(hooks);
    Code_Error_SetVMHooks({});
    g_CurrentEvent = CurrentEventContext{};
    g_CurrentEvent.eventType = 3;
    g_CurrentEvent.objectIndex = 4;
    // Stored from 0 but printed from 1, so reports say "action number 1".
    g_CurrentEvent.actionNumber = 0;
    saved = g_pConsoleError;
    g_pConsoleError = &console;
    Variable_CreateGlobals();
  }
  void TearDown() override {
    // Has to happen before the fixture goes away, since g_pConsoleError points at its console
    // member.
    g_pConsoleError = saved;
    Code_Error_SetHooks(savedHooks);
    Code_Error_SetVMHooks(savedVM);
    Code_Error_ResetState();
    g_CurrentEvent = CurrentEventContext{};
  }
  CaptureConsole console;
  tagIConsole* saved = nullptr;
  ErrorReportHooks savedHooks;
  VMReportHooks savedVM;
};

TEST_F(ErrorReportTest, CompileErrorsKeepTheFirstAndCountLinesWithoutCarriageReturns) {
  CCode program("abc\r\ndefgh\r\n", false);
  Code_Error_Compile(&program, 9, "bad");
  EXPECT_STREQ(Code_Error_LastText(), "Error in code at line 2:\n   defgh\r\n\nat position 5: bad");
  Code_Error_Compile(&program, 0, "second");
  EXPECT_STREQ(Code_Error_LastText(), "Error in code at line 2:\n   defgh\r\n\nat position 5: bad");

  Code_Error_ClearAbort();
  CCode expression("a +", true);
  // The text has 3 characters, so 99 becomes 3, printed as position 4.
  Code_Error_Compile(&expression, 99, "end");  // clamped to the text
  EXPECT_STREQ(Code_Error_LastText(), "Error in expression: a +\n position 4: end");
}

TEST_F(ErrorReportTest, RunTimeReportLayout) {
  Code_Error_Report("Division by zero", false);
  const std::string report = kHashes +
                             "ERROR in\naction number 1\nof  Step Event0\nfor object obj_player:\n\n\n"
                             "Division by zero\n" +
                             kHashes;
  EXPECT_EQ(console.text, "ERROR!!! :: " + report + "\n");
  ASSERT_EQ(g_seen.dialogs.size(), 1u);
  EXPECT_TRUE(g_seen.allowIgnore[0]);
  EXPECT_EQ(g_seen.inputClears, 1);
  EXPECT_STREQ(Code_Error_LastShown(), report.c_str());
  EXPECT_TRUE(Code_Error_Shown());
  EXPECT_FALSE(Code_Error_Stopped());
  EXPECT_EQ(g_seen.roomChange, -1);
}

// The event type picks the header. A timeline gives its step and name in place of the event and
// object; a shader gives its stage and name without an action number, and its message is followed
// by one more line feed.
TEST_F(ErrorReportTest, HeadersForTimelinesShadersAndFatalErrors) {
  struct {
    int32_t type;
    bool fatal;
    bool fragment;
    const char* header;
  } cases[] = {
      {kEventContextTimeline, false, false, "ERROR in\naction number 3\nat time step7\nof time line tl_intro:\n\n\nboom"},
      {kEventContextShader, true, true, "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_glow\n\n\nboom\n"},
      {kEventContextShader, true, false, "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_glow\n\n\nboom\n"},
      {3, true, false, "FATAL ERROR in\naction number 3\nof  Step Event7\nfor object obj_player:\n\n\nboom"},
      {0, false, false, "ERROR in\naction number 3\nof <Unknown Event>\nfor object obj_player:\n\n\nboom"},
  };
  Code_Error_SetDialogOn(false);
  for (auto& c : cases) {
    Code_Error_ResetState();
    Code_Error_SetDialogOn(false);
    console.text.clear();
    g_CurrentEvent.eventType = c.type;
    g_CurrentEvent.eventNumber = 7;
    g_CurrentEvent.actionNumber = 2;
    g_CurrentEvent.shaderName = "sh_glow";
    g_CurrentEvent.shaderIsFragment = c.fragment;
    Code_Error_Report("boom", c.fatal);
    EXPECT_EQ(console.text, "ERROR!!! :: " + kHashes + c.header + "\n" + kHashes + "\n") << c.header;
  }
}

// The place goes inside the closing hash rule and the call stack after it. The variables follow
// the finished report, locals before globals, each written as name(id) = value.
TEST_F(ErrorReportTest, VirtualMachineRunsAddTheirPlaceCallStackAndVariables) {
  VMReportHooks vm;
  vm.activeRun = [](const char** name, int* line, const char** source) {
    *name = "Script.move";
    *line = 3;
    *source = "x += 1";
    return true;
  };
  vm.writeCallStack = [](tagIConsole* report) {
    report->Log("%s", kDashes.c_str());
    report->Log("stack frame is\n%s (line %d)\n", "Script.move", 0);
  };
  // Static because the hook captures nothing yet returns its address. It outlives the test for
  // that reason and is cleared at the end.
  static CVariableList locals;
  int32_t id = Code_Variable_AddName("report_local");
  ScriptValue v = ScriptValue_Real(4);
  locals.SetValue(id, -1, &v);
  vm.activeLocals = [] { return &locals; };
  Code_Error_SetVMHooks(vm);
  int32_t g = Code_Variable_AddName("report_global");
  Variable_WriteGlobal(g, -1, &v);
  Code_Error_SetDialogOn(false);

  Code_Error_Report("oops", false);
  const std::string report = kHashes +
                             "ERROR in\naction number 1\nof  Step Event0\nfor object obj_player:\n\n\noops\n" +
                             " at Script.move (line 3) - x += 1\n" + kHashes + kDashes +
                             "stack frame is\nScript.move (line 0)\n";
  EXPECT_EQ(console.text, "ERROR!!! :: " + report + "\n" + kDashes + "Local Variables : \nreport_local(" +
                              std::to_string(id) + ") = 4\n" + kDashes + "Global Variables : \nreport_global(" +
                              std::to_string(g) + ") = 4\n");
  locals.Clear();
}

TEST_F(ErrorReportTest, WithoutTheDialogAnErrorIsOnlyLogged) {
  Code_Error_SetDialogOn(false);
  Code_Error_Show("careful", false);
  EXPECT_TRUE(g_seen.dialogs.empty());
  EXPECT_EQ(console.text, "ERROR!!! :: careful\n");
  EXPECT_FALSE(Code_Error_Stopped());
  EXPECT_EQ(g_seen.quits, 0);
}

// An error raised as non-fatal still ends the game if the option is set or the dialog answers
// abort. Ending asks for room change -400 and posts a quit; a later error opens no dialog and
// leaves the last shown text as it was.
TEST_F(ErrorReportTest, FatalityFromTheOptionOrTheAbortChoiceEndsTheGameOnce) {
  Code_Error_SetAbortOnAll(true);
  Code_Error_Show("first", false);
  EXPECT_FALSE(g_seen.allowIgnore[0]);
  EXPECT_TRUE(Code_Error_Stopped());
  EXPECT_EQ(g_seen.roomChange, -400);
  EXPECT_EQ(g_seen.quits, 1);
  Code_Error_Show("after the end", false);  // nothing more is shown
  EXPECT_EQ(g_seen.dialogs.size(), 1u);
  EXPECT_STREQ(Code_Error_LastShown(), "first");

  Code_Error_ResetState();
  g_seen = Seen{};
  // Set after g_seen is replaced, which would wipe it. The reset above also drops the abort-on-all
  // option, or the dialog would not allow ignoring.
  g_seen.abortChoice = true;
  Code_Error_Show("ignorable", false);
  EXPECT_TRUE(g_seen.allowIgnore[0]);
  EXPECT_TRUE(Code_Error_Stopped());
  EXPECT_EQ(g_seen.roomChange, -400);
}

// A CR LF or LF CR pair counts as one break and two line feeds as two, and a last line without a
// break gets one. The tab after d becomes seven spaces.
TEST_F(ErrorReportTest, DialogTextEndsEveryLineWithCarriageReturnLineFeed) {
  Code_Error_FormatReport("a\r\nb\n\rc\n\nd\te", true);
  ASSERT_EQ(g_seen.dialogs.size(), 1u);
  EXPECT_EQ(g_seen.dialogs[0], "\r\n" + std::string(43, '_') + "\r\na\r\nb\r\nc\r\n\r\nd       e\r\n");
}

// Whether every character of the text is whole (one to four bytes, each lead followed by its
// continuation bytes).
bool WholeCharacters(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // A need of 0 marks a byte from 0x80 to 0xBF, which continues a character but cannot start
    // one.
    const size_t need = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (need == 0 || i + need > text.size()) return false;
    for (size_t k = 1; k < need; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += need;
  }
  return true;
}

std::string TwoByteCharacters(size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += "\xc3\xa9";
  return text;
}

// A report cut to its buffer, whichever byte the cut falls on, ends on a whole character.
TEST_F(ErrorReportTest, ReportsCutToTheirBuffersEndOnAWholeCharacter) {
  // The extra byte moves the characters from even to odd offsets, so a cut at a fixed byte splits
  // one in one of the two runs.
  for (const char* lead : {"", "x"}) {
    Code_Error_ResetState();
    g_seen = Seen{};
    Code_Error_Report((lead + TwoByteCharacters(20000)).c_str(), false);
    ASSERT_EQ(g_seen.dialogs.size(), 1u);
    EXPECT_LT(g_seen.dialogs[0].size(), 40000u);  // cut
    EXPECT_TRUE(WholeCharacters(g_seen.dialogs[0])) << "after \"" << lead << "\"";
    EXPECT_TRUE(WholeCharacters(Code_Error_LastShown()));
  }
  // Tabs widen the dialog's text beyond its working buffer, which cuts among the characters after
  // them: on either byte of one, by the number of tabs.
  for (int tabs : {100, 101}) {
    g_seen = Seen{};
    Code_Error_FormatReport((std::string(tabs, '\t') + TwoByteCharacters(100)).c_str(), true);
    ASSERT_EQ(g_seen.dialogs.size(), 1u);
    // 47 is the rule above the text: 43 underscores with a 2-byte line break on either side. For
    // 100 tabs the text is 300 bytes, so the limit is 2 * 300 + 256 = 856.
    const size_t rule = 47, limit = 2 * (tabs + 200) + 256;
    EXPECT_GE(g_seen.dialogs[0].size(), rule + limit - 1);  // cut, at most a byte short of its buffer
    EXPECT_LE(g_seen.dialogs[0].size(), rule + limit);
    EXPECT_TRUE(WholeCharacters(g_seen.dialogs[0])) << tabs << " tabs";
  }
}

// The child gives its verdict on standard error from inside the dialog hook, since anything it
// stored in g_seen would be lost to the parent. 600 characters make 1200 bytes, enough to force
// the cut.
TEST_F(ErrorReportTest, AVirtualMachineErrorCutTo1024BytesEndsOnAWholeCharacter) {
  static StderrConsole toStderr;
  for (const char* lead : {"", "x"}) {
    EXPECT_EXIT(
        {
          g_pConsoleError = &toStderr;
          ErrorReportHooks hooks = Code_Error_Hooks();
          hooks.showDialog = [](const char* text, bool) {
            std::fprintf(stderr, WholeCharacters(text) ? "whole\n" : "broken\n");
            return false;
          };
          Code_Error_SetHooks(hooks);
          VM_NativeError("%s%s", lead, TwoByteCharacters(600).c_str());
        },
        ::testing::ExitedWithCode(255), "whole") << "after \"" << lead << "\"";
  }
}

// While the debugger evaluates, both calls return instead of exiting. They set the abort flag and
// log nothing, and VM_Error also stops the run through its hook.
TEST_F(ErrorReportTest, DebuggerEvaluationOnlyAborts) {
  Code_Error_SetDebuggerEvaluating(true);
  static bool stopped;
  stopped = false;
  VMReportHooks vm;
  vm.stopRun = [](VMExecState*) { stopped = true; };
  Code_Error_SetVMHooks(vm);
  VM_NativeError("invalid type for %s", "*=");
  EXPECT_TRUE(Code_Error_Aborted());
  Code_Error_ClearAbort();
  VM_Error(nullptr, "Pop :: Execution Error");
  EXPECT_TRUE(Code_Error_Aborted());
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(console.text.empty());
}

// An exit code of -1 reaches the parent as its low 8 bits, 255. In the pattern, #{92} matches the
// rule of 92 hashes, and the asterisk is escaped to match itself.
TEST_F(ErrorReportTest, FatalRunTimeErrorsExitWithMinusOne) {
  static StderrConsole toStderr;
  EXPECT_EXIT(
      {
        g_pConsoleError = &toStderr;
        VM_NativeError("invalid type for %s", "*=");
      },
      ::testing::ExitedWithCode(255), "ERROR!!! :: #{92}\nFATAL ERROR in\naction number 1\nof  Step Event0\n"
                                      "for object obj_player:\n\n\ninvalid type for \\*=\n#{92}");
  EXPECT_EXIT(
      {
        g_pConsoleError = &toStderr;
        VM_Error(nullptr, "Push :: Execution Error - Variable Get %d", 5);
      },
      ::testing::ExitedWithCode(255), "Variable Get 5");
  EXPECT_EQ(g_seen.quits, 0);  // only the children ended
}

}  // namespace
