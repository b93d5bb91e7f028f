// The built-ins of the platform-service family. Services this platform lacks keep their argument
// checks and give their neutral value.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "core/Console_Log.h"
#include "core/code/Error_Report.h"
#include "core/Function_Table.h"
#include "core/Memory_Manager.h"
#include "core/values/Number_Convert.h"
#include "core/text/String_UTF8.h"
#include "core/text/Text_Base64.h"
#include "graphics/device/Graphics_Display.h"
#include "library/Digest_MD5.h"
#include "library/Digest_SHA1.h"
#include "library/File_System.h"
#include "library/LoadSave_Files.h"
#include "library/LoadSave_Paths.h"
#include "net/Http_Request.h"
#include "platform/system/System_Platform.h"
#include "platform/window/Window_Platform.h"
#include "input/IO_Input.h"
#include "input/Virtual_Buttons.h"
#include "shell/Window_Main.h"
#include "shell/services/Services_Achievements.h"
#include "shell/services/Services_Language.h"
#include "shell/services/Services_Main.h"
#include "world/gamedata/Game_Header.h"
#include "world/run/Run_Main.h"

namespace {

// Passed to Code_Error_Report when argc is not what a built-in wants. The mouse and GUI size
// built-ins do without it, because they read a missing argument as 0.
constexpr const char* kCountError = "Illegal argument count";
constexpr const char* kTypeError = "Illegal argument type";
// The virtual-key built-ins word their kind error without "type".
constexpr const char* kVirtualKeyTypeError = "Illegal argument";
// Valid slots run from 0 to 4. AdSlot reports a slot number outside that range.
constexpr int kAdSlots = 5;

// Gives each handler the one signature the registration tables expect, so its name can be used
// directly as an Entry routine. The parameters are marked maybe_unused because many handlers read
// only some of them. A template line may stand in front of it, as with CountedZero, and the macro
// is undefined again after the last handler.
#define BUILTIN(name)                                                                                  \
  void name([[maybe_unused]] ScriptValue& result, [[maybe_unused]] CRunInstance* self,                  \
            [[maybe_unused]] CRunInstance* other, [[maybe_unused]] int argc, [[maybe_unused]] ScriptValue* args)

// A result may be set twice (a default first): the earlier value is freed.
void SetReal(ScriptValue& r, double v) {
  // The old value must be released before it is overwritten, or a string set as a default would
  // never be freed. This means result has to hold a valid value on entry. It must also be separate
  // from args, since several built-ins set a default first and read their arguments afterwards.
  ScriptValue_Free(&r);
  r = ScriptValue_Real(v);
}
// Takes a std::string, so callers can pass a literal, a buffer or a digest alike. Only a char
// pointer goes on to ScriptValue_String, so the script's text ends at the first zero byte.
void SetText(ScriptValue& r, const std::string& text) {
  ScriptValue_Free(&r);
  r = ScriptValue_String(text.c_str());
}
// A missing argument counts as 0, which lets the mouse built-ins run with too few arguments. The
// kind is not tested here: the real field is read whatever the argument holds.
int32_t RoundArg(const ScriptValue* args, int argc, int i) { return i < argc ? Convert::RoundToInt32(args[i].real) : 0; }
// Never returns null, so callers can hand the pointer straight to strlen or a path function. The
// pointer belongs to the argument and must not be freed or kept after the built-in returns.
const char* TextOf(const ScriptValue& v) { return v.IsString() && v.text ? v.text : ""; }

// The family's argument check: the count, then each argument's kind against `kinds` ('r' a real,
// 's' a string, any other character unchecked; null checks the count only). A failure is reported
// (not fatal) and the built-in then gives its neutral value.
bool Check(int argc, const ScriptValue* args, int count, const char* kinds = nullptr,
           const char* typeError = kTypeError) {
  // The count comes first because the loop below reads args[i] for each expected argument. With
  // too few arguments those reads would run past the end.
  if (argc != count) {
    Code_Error_Report(kCountError, false);
    return false;
  }
  // Stops at the end of `kinds` as well as at `count`, so a short string leaves the later
  // arguments unchecked. With count 3 and "s", only args[0] is tested. The first mismatch ends the
  // check, so a call gives at most one report.
  for (int i = 0; kinds && i < count && kinds[i]; ++i) {
    if ((kinds[i] == 'r' && !args[i].IsReal()) || (kinds[i] == 's' && !args[i].IsString())) {
      Code_Error_Report(typeError, false);
      return false;
    }
  }
  return true;
}

// Built-ins that check only their count and give 0: their services are absent.
template <int Count>
BUILTIN(CountedZero) {
  // The answer is ignored because nothing follows it: result is left as the caller set it, whether
  // the count was right or not. The 0 the script sees is therefore the value result held on entry.
  Check(argc, args, Count);
}
// Unlike CountedZero, this accepts a wrong count without a report. The count in its table rows is
// the only one stated for these names.
BUILTIN(Zero) {}

// --- Virtual keys ---------------------------------------------------------------------------

BUILTIN(VirtualKeyAdd) {
  // On a bad argument, or when no slot is free, result stays untouched. Handles start at 1, so a
  // script can tell failure from a real key as long as result came in as 0.
  if (!Check(argc, args, 5, "rrrrr", kVirtualKeyTypeError)) return;
  int index = IO_FindFreeVirtualButton();
  if (index < 0) return;
  // A reference into the shared button array, so the writes below take effect in place. The id is
  // not written here because it belongs to the slot, and the handle is made from it.
  VirtualButton& b = IO_VirtualButtons()[index];
  b.x = Convert::TruncToInt32(args[0].real);
  b.y = Convert::TruncToInt32(args[1].real);
  b.width = Convert::TruncToInt32(args[2].real);
  b.height = Convert::TruncToInt32(args[3].real);
  // The edge is added in unsigned arithmetic, which wraps, because signed overflow would be
  // undefined for extreme script values. An x of 10 and a width of 50 give a right edge of 60.
  b.right = static_cast<int32_t>(static_cast<uint32_t>(b.x) + static_cast<uint32_t>(b.width));
  b.bottom = static_cast<int32_t>(static_cast<uint32_t>(b.y) + static_cast<uint32_t>(b.height));
  b.key = Convert::TruncToInt32(args[4].real);
  b.u = b.v = 0;
  b.mouseButton = 0;
  // A plain assignment, so flags left from an earlier use of the slot are dropped. The visible bit
  // is not set, and a new key stays without it until VirtualKeyShow adds it.
  b.flags = kVirtualButtonActive;
  // The handle is the id plus one, and VirtualKeyOf takes the one off again to index the array.
  // This holds only while each button's id equals its position there.
  SetReal(result, b.id + 1);
}

// The record of a handle, or null after reporting a bad one.
VirtualButton* VirtualKeyOf(int argc, const ScriptValue* args) {
  if (!Check(argc, args, 1, "r", kVirtualKeyTypeError)) return nullptr;
  // Undoes the plus one of VirtualKeyAdd: handle 1 is slot 0. Handle 0 becomes -1 and is reported
  // below, as is a handle above kVirtualButtonCount.
  int32_t index = Convert::TruncToInt32(args[0].real) - 1;
  if (index < 0 || index >= kVirtualButtonCount) {
    Code_Error_Report("Illegal virtual key handle", false);
    return nullptr;
  }
  // The range is checked, but not whether the slot is active. A handle whose key was deleted still
  // gives a record, and showing it would set the visible bit alone.
  return &IO_VirtualButtons()[index];
}

// Clears the active and visible bits together. The position, size and key code stay in the record
// until VirtualKeyAdd overwrites them.
BUILTIN(VirtualKeyDelete) {
  if (VirtualButton* b = VirtualKeyOf(argc, args)) b->flags = 0;
}
// Only adds the visible bit, so showing a key twice changes nothing and its active bit is kept.
BUILTIN(VirtualKeyShow) {
  if (VirtualButton* b = VirtualKeyOf(argc, args)) b->flags |= kVirtualButtonVisible;
}
// The mask clears the visible bit and keeps the others, so a hidden key remains active and can be
// shown again with the same handle. The cast brings the int result of ~ to 16 bits.
BUILTIN(VirtualKeyHide) {
  if (VirtualButton* b = VirtualKeyOf(argc, args)) b->flags &= static_cast<int16_t>(~kVirtualButtonVisible);
}

// --- Achievements ---------------------------------------------------------------------------

BUILTIN(AchievementAvailable) {
  // The answer comes from the login flag in the achievement cache, which is read under that
  // cache's lock. A wrong count leaves result alone.
  if (Check(argc, args, 0)) SetReal(result, AchievementCache_LoggedIn() ? 1 : 0);
}
// Posts go to the service only while it is logged in; this platform never logs in.
BUILTIN(AchievementPost) { Check(argc, args, 2, "sr"); }
// Takes two or three arguments, so it cannot use Check, which wants one exact count. Its table
// rows carry -1 for the same reason.
BUILTIN(AchievementMapLeaderboard) {
  if (argc != 2 && argc != 3) Code_Error_Report(kCountError, false);
}
BUILTIN(AcceptChallenge) {
  // The text is set before the check so that a call with a wrong count still gets a string back
  // and not a number.
  SetText(result, "");
  Check(argc, args, 0);
}

// --- Cloud saving ---------------------------------------------------------------------------

bool CloudArguments(int argc, const ScriptValue* args) {
  // Tested first because both argument slots are read below.
  if (argc != 2) {
    Code_Error_Report(kCountError, false);
    return false;
  }
  if (!args[0].IsString() && !args[1].IsString()) {
    Code_Error_Report(kTypeError, false);
    return false;
  }
  return true;
}

// Goes through the steps of an upload as far as this platform can: find the file, read it, hand
// back a request id. A file that is missing or cannot be read is logged to the error console, and
// result is then left untouched, so the script gets no id.
BUILTIN(CloudFileSave) {
  if (!CloudArguments(argc, args)) return;
  const char* name = TextOf(args[0]);
  std::string path;
  // The save area wins over the bundle when both hold the name. Each branch resolves the path with
  // the function that matches the place where the file was found.
  if (LoadSave_ExistsInSaveArea(name)) {
    path = LoadSave_WritePath(name);
  } else if (LoadSave_ExistsInBundle(name)) {
    path = LoadSave_ReadPath(name);
  } else {
    g_pConsoleError->Log("ERROR!!! :: Failed to open file: %s\n", name);
    return;
  }
  int32_t size = 0;
  // The read shows that the file can really be opened, since existing is not enough. The buffer
  // belongs to this function and must go back through MemoryManager.
  uint8_t* bytes = LoadSave_ReadFromDisk(path.c_str(), &size);
  if (!bytes) {
    g_pConsoleError->Log("ERROR!!! :: Failed to open file: %s\n", path.c_str());
    return;
  }
  MemoryManager::Free(bytes);  // the cloud service is absent: nothing takes the bytes
  // A fresh id from the HTTP request counter, though no request is started here. Scripts that
  // store the id keep working, and it does not clash with the ids that counter gives out for other
  // requests.
  SetReal(result, Http_NextRequestId());
}
// Draws an id from the same counter as CloudFileSave, but only after the arguments pass. The
// string itself is not read beyond its kind.
BUILTIN(CloudStringSave) {
  if (CloudArguments(argc, args)) SetReal(result, Http_NextRequestId());
}
// Takes an id without looking at the arguments, so a wrong count is not reported here.
BUILTIN(CloudSynchronise) { SetReal(result, Http_NextRequestId()); }

// --- Web links ------------------------------------------------------------------------------

bool StartsWithNoCase(const char* text, const char* prefix) {
  // Only `text` is lowered, so `prefix` must be written in lower case. A text shorter than the
  // prefix fails at its closing zero, before anything past it is read. The unsigned char cast is
  // needed because tolower is undefined for negative values other than EOF.
  for (; *prefix; ++text, ++prefix) {
    if (std::tolower(static_cast<unsigned char>(*text)) != *prefix) return false;
  }
  return true;
}

// Only web and file addresses are opened: the desktop's opener, with the address as one argument.
void OpenAddress(const char* url) {
  if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https:/") && !StartsWithNoCase(url, "file:/")) {
    return;
  }
  // Done before the opener runs, so that a fullscreen game does not cover the window that comes
  // up.
  Display_LeaveFullscreenForDialog();
  // The directory string is owned here. It has to live until File_ShellOpen returns and is freed
  // straight afterwards.
  char* directory = File_GetCurrentDirectory();
  File_ShellOpen(url, nullptr, directory, false);  // its answer is not the game's
  MemoryManager::Free(directory);
}

// One body serves the plain, ext and full forms, which differ only in Count. The kind string
// covers just the address, so the extra arguments of the longer forms are counted but neither
// checked nor used.
template <int Count>
BUILTIN(UrlOpen) {
  if (Check(argc, args, Count, "s")) OpenAddress(args[0].text ? args[0].text : "");
}
// The same answer for each call: there is no page whose domain could be given, and the arguments
// are not looked at.
BUILTIN(UrlGetDomain) { SetText(result, "localhost"); }

// --- Advertising ----------------------------------------------------------------------------

// The slot argument at index `at`; false after reporting one outside the slots.
bool AdSlot(const ScriptValue* args, int at) {
  // The argument is read as a real without a test, so the caller must have run Check with 'r' at
  // this index first. Slot 4 passes and slot 5 is reported.
  int32_t slot = Convert::TruncToInt32(args[at].real);
  if (slot < 0 || slot >= kAdSlots) {
    Code_Error_Report("Illegal advertising slot number", false);
    return false;
  }
  return true;
}

// Checks only the count and kinds. Unlike AdsMove and AdsDisable, it does not look at a slot
// range.
BUILTIN(NimboEnableAds) { Check(argc, args, 5, "rrrrr"); }
// Three reals are required, but none of them is tested as a slot.
BUILTIN(AdsEnable) { Check(argc, args, 3, "rrr"); }
// The count and kind must pass before AdSlot reads args[0]. The && that Check would need is
// replaced by the if, and the slot answer is dropped because only its report matters here.
BUILTIN(AdsDisable) {
  if (Check(argc, args, 1, "r")) AdSlot(args, 0);
}
// The slot is the third argument, hence index 2. The first two are checked as reals and otherwise
// ignored.
BUILTIN(AdsMove) {
  if (Check(argc, args, 3, "rrr")) AdSlot(args, 2);
}
// Registered for both the width and the height query. A valid slot still leaves result untouched,
// so both give the same neutral value.
BUILTIN(AdsDisplaySize) {
  if (Check(argc, args, 1, "r")) AdSlot(args, 0);
}
// Four strings are required and none is used. Both the Nimbo_ name and the shop_ name lead here.
BUILTIN(ShopLeaveRating) { Check(argc, args, 4, "ssss"); }

// --- Device queries -------------------------------------------------------------------------

BUILTIN(GetTimer) {
  // Script numbers are doubles, so the time is converted. Whole numbers stay exact in a double up
  // to 2 to the power 53.
  if (Check(argc, args, 0)) SetReal(result, static_cast<double>(Timer_GetTime()));
}
BUILTIN(GetDevice) {
  // The -1 is given only when the count is right. After a reported error the script gets whatever
  // result held on entry.
  if (Check(argc, args, 0)) SetReal(result, -1);
}
BUILTIN(OsGetConfig) {
  // The configuration name comes from the loaded game header, so the answer depends on the game
  // data and not on the machine.
  if (Check(argc, args, 0)) SetText(result, g_GameHeader.configName);
}
// Asks the language service on each call and keeps no copy here. The count is not checked.
BUILTIN(OsGetLanguage) { SetText(result, Services_UserLanguageCode()); }

// Screen density: 96 when the display does not say.
double Dpi(bool horizontal) {
  float x = 0, y = 0;
  // Both axes must be positive before either is used. If the display gives 120 across and 0 down,
  // both built-ins answer 96, so a script never mixes a measured axis with a default one.
  if (!Window_GetDisplayDpi(&x, &y) || x <= 0 || y <= 0) return 96;
  return horizontal ? x : y;
}
// Queries the display anew on each call, so a changed display is picked up without a cached value
// to refresh.
BUILTIN(DisplayDpiX) { SetReal(result, Dpi(true)); }
BUILTIN(DisplayDpiY) { SetReal(result, Dpi(false)); }

// A missing width or height becomes 0 and is passed on like that, with no report. What a zero size
// means is left to Services_SetGuiSize.
BUILTIN(DisplaySetGuiSize) {
  int32_t width = argc > 0 ? Convert::TruncToInt32(args[0].real) : 0;
  int32_t height = argc > 1 ? Convert::TruncToInt32(args[1].real) : 0;
  Services_SetGuiSize(width, height);
}
// Reads back through the same service that DisplaySetGuiSize writes to, so no size is stored in
// this group.
BUILTIN(DisplayGuiWidth) { SetReal(result, Services_GuiWidth()); }
BUILTIN(DisplayGuiHeight) { SetReal(result, Services_GuiHeight()); }
// Always 1 for a call with the right count.
BUILTIN(CodeIsCompiled) {
  if (Check(argc, args, 0)) SetReal(result, 1);
}
// Shared by the names that ask for a picture or an image. They get -1, where the other absent
// services leave result as it was.
BUILTIN(NoPicture) {
  if (Check(argc, args, 0)) SetReal(result, -1);
}

// mouse_check_button's rule for one mouse device: 0 no button, -1 any button, 1-3 that button.
template <uint8_t (*State)(int button, int device)>
BUILTIN(DeviceMouseCheck) {
  // A missing device reads as device 0 and a missing button as 0, which asks for "no button". The
  // State template argument picks the test, so the down, pressed and released built-ins share this
  // one rule.
  int32_t device = RoundArg(args, argc, 0);
  int32_t button = RoundArg(args, argc, 1);
  bool any = false;
  // Once one button is found, the || stops State from being called for the rest. With only button
  // 2 down, `any` is true: asking for 0 gives 0, -1 gives 1, 2 gives 1 and 3 gives 0.
  for (int b = 1; b <= kMouseButtons; ++b) any = any || State(b, device) != 0;
  // Stays false for a number outside the rule, such as 4 or -2, so an unknown button answers 0
  // without an error.
  bool answer = false;
  if (button == 0) {
    answer = !any;
  } else if (button == -1) {
    answer = any;
  } else if (button >= 1 && button <= kMouseButtons) {
    answer = State(button, device) != 0;
  }
  SetReal(result, answer ? 1 : 0);
}
// Goes through the window's view functions, while the raw pair below reads the input layer
// directly. The two can therefore differ for the same device. A missing device number means device
// 0.
BUILTIN(DeviceMouseX) { SetReal(result, Window_ViewsMouseGetX(RoundArg(args, argc, 0))); }
BUILTIN(DeviceMouseY) { SetReal(result, Window_ViewsMouseGetY(RoundArg(args, argc, 0))); }
// The position as the input layer holds it, with no view applied here.
BUILTIN(DeviceMouseRawX) { SetReal(result, IO_GetMouseX(RoundArg(args, argc, 0))); }
BUILTIN(DeviceMouseRawY) { SetReal(result, IO_GetMouseY(RoundArg(args, argc, 0))); }

// --- Social networks ------------------------------------------------------------------------

BUILTIN(FacebookStatus) { SetText(result, "IDLE"); }
// The default text goes in before the count check, so the user id and access token are strings
// even after a reported error.
BUILTIN(FacebookEmptyText) {
  SetText(result, "");
  Check(argc, args, 0);
}

// --- Window and pause -----------------------------------------------------------------------

BUILTIN(OsIsPaused) {
  // Turns the service's pause state into 1 or 0, and leaves result alone when the count is wrong.
  if (Check(argc, args, 0)) SetReal(result, Services_Paused() ? 1 : 0);
}
// Used for window_has_focus, which therefore answers 1 whether the window has the focus or not.
BUILTIN(One) { SetReal(result, 1); }

// --- Base64 and digests ---------------------------------------------------------------------

bool OneString(int argc, const ScriptValue* args) { return argc == 1 && args[0].IsString(); }

// Sets the default text first and then returns quietly on a bad call. This family uses OneString,
// which reports nothing, in place of Check.
BUILTIN(Base64Encode) {
  SetText(result, "");
  if (!OneString(argc, args)) return;
  const char* text = TextOf(args[0]);
  int32_t n = static_cast<int32_t>(std::strlen(text));
  // The buffer is later read as a C string, so Base64_EncodedSize has to count the closing zero as
  // well as the characters.
  std::vector<char> encoded(static_cast<size_t>(Base64_EncodedSize(n)), '\0');
  Base64_Encode(reinterpret_cast<const uint8_t*>(text), n, encoded.data());
  SetText(result, encoded.data());
}

BUILTIN(Base64Decode) {
  SetText(result, "");
  if (!OneString(argc, args)) return;
  const char* text = TextOf(args[0]);
  // Four characters decode to three bytes, and the extra four leave room for an unfinished last
  // group and a closing zero. Eight characters give 8 / 4 * 3 + 4 = 10, of which at most six are
  // data.
  int32_t size = static_cast<int32_t>(std::strlen(text) / 4 * 3 + 4);
  // Filled with zeros so that the text taken from it below ends even where the decoder wrote
  // nothing.
  std::vector<uint8_t> decoded(static_cast<size_t>(size), 0);
  Base64_Decode(text, size, decoded.data(), true);
  SetText(result, reinterpret_cast<const char*>(decoded.data()));  // ends at the first zero byte
}

// The context must go through Begin, Add and End before ToText can print the digest. The buffer
// holds 32 hex digits and a closing zero, and the returned string is a copy, so it outlives the
// buffer.
std::string Md5Text(const uint8_t* bytes, size_t length) {
  MD5Context md5;
  md5.Begin();
  // The length is narrowed to 32 bits, so the input has to be shorter than 4 GiB.
  md5.Add(bytes, static_cast<uint32_t>(length));
  md5.End();
  char text[33];
  md5.ToText(text);
  return text;
}

// Follows the same order of calls as Md5Text, with 40 hex digits and a closing zero. End can fail
// here, and ToText is then skipped because there is no digest to print.
std::string Sha1Text(const uint8_t* bytes, size_t length) {
  SHA1Context sha1;
  sha1.Begin();
  sha1.Add(bytes, static_cast<uint32_t>(length));
  if (!sha1.End()) return "";
  char text[41];
  sha1.ToText(text);
  return text;
}

// The text's characters as 16-bit little-endian units.
std::vector<uint8_t> Utf16Bytes(const char* text) {
  std::vector<uint8_t> out;
  const char* cursor = text;
  while (*cursor) {
    // Moves the cursor past the whole character, which may take several bytes. This step is what
    // makes the loop reach the closing zero.
    uint32_t c = UTF8_DecodeChar(&cursor);
    // The low byte goes first. The letter A gives 41 00 in hex, and U+20AC gives AC 20. Only the
    // low 16 bits of a character are kept.
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>((c >> 8) & 0xFF));
  }
  return out;
}

// A file of the save area when it is there, else of the game's folder; false when neither.
bool ReadNamedFile(const char* name, std::vector<uint8_t>* out) {
  int32_t size = 0;
  uint8_t* bytes = nullptr;
  // The first place that has the file decides. If the save area copy exists but cannot be read,
  // the bundle is not tried and the function returns false.
  if (LoadSave_ExistsInSaveArea(name)) {
    bytes = LoadSave_ReadFromSaveArea(name, &size);
  } else if (LoadSave_ExistsInBundle(name)) {
    bytes = LoadSave_ReadFromBundle(name, &size);
  }
  if (!bytes) return false;
  // Copies the bytes, so the loader's buffer can be freed at once and the caller only has a vector
  // to manage. A buffer with size 0 leaves an empty vector and still counts as success.
  out->assign(bytes, bytes + size);
  MemoryManager::Free(bytes);
  return true;
}

using DigestOf = std::string (*)(const uint8_t* bytes, size_t length);

// Hashes the text's bytes just as they are stored, without the closing zero. The digest function
// is a template argument, so MD5 and SHA-1 share the argument handling.
template <DigestOf Digest>
BUILTIN(DigestUtf8) {
  SetText(result, "");
  if (!OneString(argc, args)) return;
  const char* text = TextOf(args[0]);
  SetText(result, Digest(reinterpret_cast<const uint8_t*>(text), std::strlen(text)));
}

// Hashes the 16-bit form, so its digest differs from DigestUtf8 even for plain letters: A is one
// byte there and two here.
template <DigestOf Digest>
BUILTIN(DigestUnicode) {
  SetText(result, "");
  if (!OneString(argc, args)) return;
  std::vector<uint8_t> units = Utf16Bytes(TextOf(args[0]));
  SetText(result, Digest(units.data(), units.size()));
}

// The default text stays in place when the argument is wrong or the file is not found, and neither
// case is reported. The file's raw bytes are hashed, with no change to line ends or encoding.
template <DigestOf Digest>
BUILTIN(DigestFile) {
  SetText(result, "");
  std::vector<uint8_t> bytes;
  if (OneString(argc, args) && ReadNamedFile(TextOf(args[0]), &bytes)) {
    SetText(result, Digest(bytes.data(), bytes.size()));
  }
}

// --- Network, analytics, phone tiles, haptics -----------------------------------------------

BUILTIN(OsIsNetworkConnected) { SetReal(result, PlatformSystem::NetworkConnected() ? 1 : 0); }
// Also stands in for the cairnlog names, which take none, one or two arguments. None of these
// counts is checked here.
BUILTIN(EmptyText) { SetText(result, ""); }

BUILTIN(AnalyticsEventExt) {
  SetText(result, "");
  if (argc < 1 || !args[0].IsString()) return;
  // Walks the name and value pairs after the event name, two at a time. With five arguments it
  // checks 1 with 2 and 3 with 4. The test on i + 1 keeps args[i + 1] in range, so a last argument
  // without a partner is not looked at.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!args[i].IsString() || !args[i + 1].IsReal()) {
      Code_Error_Show("malformed analytics parameter must be string, number pair", false);
      return;
    }
  }
}

// Ends in its own line break, as the usage texts do, so the two can be logged with the same "%s".
constexpr const char* kPhoneNotSupported = "Windows Phone functionality not supported on this platform\n";

// The single-argument tile built-ins: the not-supported line, or the line naming their form.
template <const char* Usage, char Kind>
BUILTIN(PhoneTile) {
  // argc is tested first so that args[0] is not read in a call without arguments. Kind 's' asks
  // for a string and any other letter for a real. A wrong call is only logged, not reported as a
  // script error.
  bool right = argc == 1 && (Kind == 's' ? args[0].IsString() : args[0].IsReal());
  g_pConsoleOutput->Log("%s", right ? kPhoneNotSupported : Usage);
}

// Builds named arrays because a template argument cannot be a string literal, while a constexpr
// array at namespace scope can be one. The literals are joined at compile time: the first use
// becomes "incorrect arguments to winphone_tile_title( title )" and a line break.
#define PHONE_USAGE(name, text) constexpr char name[] = "incorrect arguments to " text " )\n";
PHONE_USAGE(kTileTitle, "winphone_tile_title( title")
PHONE_USAGE(kTileCount, "winphone_tile_count( count")
PHONE_USAGE(kTileBackTitle, "winphone_tile_back_title( title")
PHONE_USAGE(kTileBackContent, "winphone_tile_back_content( content")
PHONE_USAGE(kTileBackContentWide, "winphone_tile_back_content_wide( content")
PHONE_USAGE(kTileFrontImage, "winphone_tile_front_image( filename")
PHONE_USAGE(kTileFrontImageSmall, "winphone_tile_front_image_small( filename")
PHONE_USAGE(kTileFrontImageWide, "winphone_tile_front_image_wide( filename")
PHONE_USAGE(kTileBackImage, "winphone_tile_back_image( filename")
PHONE_USAGE(kTileBackImageWide, "winphone_tile_back_image_wide( filename")
PHONE_USAGE(kTileBackgroundColor, "winphone_tile_background_color( color")
PHONE_USAGE(kTileIconImage, "winphone_tile_icon_image( filename")
PHONE_USAGE(kTileSmallIconImage, "winphone_tile_small_icon_image( filename")
PHONE_USAGE(kTileSmallBackgroundImage, "winphone_tile_small_background_image( filename")
#undef PHONE_USAGE

BUILTIN(PhoneTileWideContent) {
  if (argc == 2 && (args[0].IsString() || args[1].IsReal())) {
    g_pConsoleOutput->Log("%s", kPhoneNotSupported);
    return;
  }
  // Logs the expected form and then also reports an error, which PhoneTile does not do. If the
  // count was 2 the kinds must have been wrong, so the report names the type, and otherwise the
  // count.
  g_pConsoleOutput->Log("incorrect arguments to winphone_tile_wide_content( content, index )\n");
  Code_Error_Report(argc == 2 ? kTypeError : kCountError, false);
}

BUILTIN(PhoneTileCycleImages) {
  // Accepts one to nine names and tests the kind of the first only. The lower bound also protects
  // the read of args[0].
  if (argc >= 1 && argc <= 9 && args[0].IsString()) {
    g_pConsoleOutput->Log("%s", kPhoneNotSupported);
    return;
  }
  g_pConsoleOutput->Log("incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n");
  Code_Error_Report(kCountError, false);
}

BUILTIN(ImmersionPlayEffect) {
  // An effect is never played: a call with at least one argument passes without a word, and result
  // is not set.
  if (argc < 1) Code_Error_Show("Too few arguments to immersion_play()", false);
}

// One routine serves each name in Services_Win8Init. It logs on each call and neither reads the
// arguments nor sets result.
BUILTIN(Win8NotSupported) { g_pConsoleOutput->Log("Windows8 functionality not supported\n"); }

#undef BUILTIN

// One row of a registration table. The argc value goes to Code_Function_Register, and -1 marks the
// routines that accept a varying number and look at argc themselves.
struct Entry {
  const char* name;
  BuiltinRoutine routine;
  int argc;
};

}  // namespace

// Gives the script names their routines. Many routines stand under an old Nimbo_ name and a newer
// one, so a change to a handler affects both. When the count a routine checks changes, the argc in
// each row that names it has to change too, because the two are kept separately.
void Services_RegisterBuiltins() {
  static const Entry kEntries[] = {
      {"Nimbo_AddVirtualKey", VirtualKeyAdd, 5},
      {"Nimbo_DeleteVirtualKey", VirtualKeyDelete, 1},
      {"Nimbo_ShowVirtualKey", VirtualKeyShow, 1},
      {"Nimbo_HideVirtualKey", VirtualKeyHide, 1},
      {"virtual_key_add", VirtualKeyAdd, 5},
      {"virtual_key_delete", VirtualKeyDelete, 1},
      {"virtual_key_show", VirtualKeyShow, 1},
      {"virtual_key_hide", VirtualKeyHide, 1},
      {"Nimbo_LoginAchievements", CountedZero<0>, 0},
      {"Nimbo_LogoutAchievements", CountedZero<0>, 0},
      {"Nimbo_PostAchievement", AchievementPost, 2},
      {"Nimbo_PostScore", AchievementPost, 2},
      {"Nimbo_AchievementsAvailable", AchievementAvailable, 0},
      {"achievement_available", AchievementAvailable, 0},
      {"achievement_post_score", AchievementPost, 2},
      {"achievement_post", AchievementPost, 2},
      {"achievement_login", CountedZero<0>, 0},
      {"achievement_logout", CountedZero<0>, 0},
      {"achievement_reset", Zero, 0},
      {"achievement_show_achievements", Zero, 0},
      {"achievement_show_leaderboards", Zero, 0},
      {"achievement_load_friends", Zero, 0},
      {"achievement_load_leaderboard", Zero, 4},
      {"achievement_get_pic", Zero, 1},
      {"achievement_load_progress", Zero, 0},
      {"achievement_send_challenge", Zero, 5},
      {"achievement_get_challenges", Zero, 0},
      {"achievement_show_challenge_notifications", Zero, 3},
      {"cloud_file_save", CloudFileSave, 2},
      {"cloud_string_save", CloudStringSave, 2},
      {"cloud_synchronise", CloudSynchronise, 0},
      {"Nimbo_OpenURL", UrlOpen<1>, 1},
      {"Nimbo_OpenURL_ext", UrlOpen<2>, 2},
      {"Nimbo_OpenURL_full", UrlOpen<3>, 3},
      {"url_open", UrlOpen<1>, 1},
      {"url_open_ext", UrlOpen<2>, 2},
      {"url_open_full", UrlOpen<3>, 3},
      {"url_get_domain", UrlGetDomain, 1},
      {"Nimbo_EnableAds", NimboEnableAds, 5},
      {"Nimbo_DisableAds", AdsDisable, 0},
      {"Nimbo_LeaveRating", ShopLeaveRating, 4},
      {"ads_enable", AdsEnable, 3},
      {"ads_disable", AdsDisable, 1},
      {"ads_event", CountedZero<1>, 1},
      {"ads_event_preload", CountedZero<1>, 1},
      {"ads_get_display_width", AdsDisplaySize, 1},
      {"ads_get_display_height", AdsDisplaySize, 1},
      {"ads_move", AdsMove, 3},
      {"ads_interstitial_available", Zero, 0},
      {"ads_interstitial_display", Zero, 0},
      {"ads_engagement_available", Zero, 1},
      {"ads_engagement_launch", Zero, 1},
      {"ads_engagement_active", Zero, 1},
      {"ads_setup", Zero, 2},
      {"ads_set_reward_callback", Zero, 1},
      {"playhaven_add_notification_badge", Zero, 5},
      {"playhaven_hide_notification_badge", Zero, 0},
      {"playhaven_update_notification_badge", Zero, 0},
      {"playhaven_position_notification_badge", Zero, 4},
      {"pocketchange_display_reward", Zero, 0},
      {"pocketchange_display_shop", Zero, 0},
      {"clickable_add", Zero, 6},
      {"clickable_add_ext", Zero, 8},
      {"clickable_change", Zero, 4},
      {"clickable_change_ext", Zero, 5},
      {"clickable_delete", Zero, 1},
      {"shop_leave_rating", ShopLeaveRating, 4},
      {"Nimbo_GetTimer", GetTimer, 0},
      {"Nimbo_GetPlatform", CountedZero<0>, 0},
      {"Nimbo_GetDevice", GetDevice, 0},
      {"Nimbo_GetCPUDetails", CountedZero<0>, 0},
      {"Nimbo_GetConfig", OsGetConfig, 0},
      {"get_timer", GetTimer, 0},
      {"os_get_config", OsGetConfig, 0},
      {"os_get_language", OsGetLanguage, 0},
      {"display_get_dpi_x", DisplayDpiX, 0},
      {"display_get_dpi_y", DisplayDpiY, 0},
      {"display_set_gui_size", DisplaySetGuiSize, 2},
      {"display_get_gui_width", DisplayGuiWidth, 0},
      {"display_get_gui_height", DisplayGuiHeight, 0},
      {"code_is_compiled", CodeIsCompiled, 0},
      {"Nimbo_SelectPicture", NoPicture, 0},
      {"Nimbo_GetPictureSprite", NoPicture, 0},
      {"device_ios_get_imagename", NoPicture, 0},
      {"device_ios_get_image", NoPicture, 0},
      {"Nimbo_OF_StartDashboard", CountedZero<0>, 0},
      {"Nimbo_OF_AddAchievement", CountedZero<2>, 2},
      {"Nimbo_OF_AddLeaderboard", AchievementMapLeaderboard, -1},
      {"Nimbo_OF_SendChallenge", CountedZero<3>, 3},
      {"Nimbo_OF_SendInvite", CountedZero<1>, 1},
      {"Nimbo_OF_SendSocial", CountedZero<3>, 3},
      {"Nimbo_OF_SetURL", CountedZero<1>, 1},
      {"Nimbo_OF_AcceptChallenge", AcceptChallenge, 0},
      {"Nimbo_OF_IsOnline", CountedZero<0>, 0},
      {"Nimbo_OF_SendChallengeResult", CountedZero<2>, 2},
      {"openfeint_start", CountedZero<0>, 0},
      {"achievement_map_achievement", CountedZero<2>, 2},
      {"achievement_map_leaderboard", AchievementMapLeaderboard, -1},
      {"openfeint_send_challenge", CountedZero<3>, 3},
      {"openfeint_send_invite", CountedZero<1>, 1},
      {"openfeint_send_social", CountedZero<3>, 3},
      {"openfeint_set_url", CountedZero<1>, 1},
      {"openfeint_accept_challenge", AcceptChallenge, 0},
      {"achievement_login_status", CountedZero<0>, 0},
      {"openfeint_send_result", CountedZero<2>, 2},
      {"Nimbo_MouseCheckButton", DeviceMouseCheck<IO_MouseButtonDown>, 2},
      {"Nimbo_MouseCheckButtonPressed", DeviceMouseCheck<IO_MouseButtonPressed>, 2},
      {"Nimbo_MouseCheckButtonReleased", DeviceMouseCheck<IO_MouseButtonReleased>, 2},
      {"Nimbo_MouseX", DeviceMouseX, 1},
      {"Nimbo_MouseY", DeviceMouseY, 1},
      {"Nimbo_MouseXRaw", DeviceMouseRawX, 1},
      {"Nimbo_MouseYRaw", DeviceMouseRawY, 1},
      {"Nimbo_GetTiltX", CountedZero<0>, 0},
      {"Nimbo_GetTiltY", CountedZero<0>, 0},
      {"Nimbo_GetTiltZ", CountedZero<0>, 0},
      {"Nimbo_IsKeypadOpen", Zero, 0},
      {"device_mouse_check_button", DeviceMouseCheck<IO_MouseButtonDown>, 2},
      {"device_mouse_check_button_pressed", DeviceMouseCheck<IO_MouseButtonPressed>, 2},
      {"device_mouse_check_button_released", DeviceMouseCheck<IO_MouseButtonReleased>, 2},
      {"device_mouse_x", DeviceMouseX, 1},
      {"device_mouse_y", DeviceMouseY, 1},
      {"device_mouse_raw_x", DeviceMouseRawX, 1},
      {"device_mouse_raw_y", DeviceMouseRawY, 1},
      {"device_get_tilt_x", CountedZero<0>, 0},
      {"device_get_tilt_y", CountedZero<0>, 0},
      {"device_get_tilt_z", CountedZero<0>, 0},
      {"device_is_keypad_open", Zero, 0},
      {"facebook_init", Zero, 0},
      {"facebook_login", CountedZero<1>, 1},
      {"facebook_status", FacebookStatus, 0},
      {"facebook_graph_request", CountedZero<4>, 4},
      {"facebook_dialog", CountedZero<3>, 3},
      {"facebook_logout", CountedZero<0>, 0},
      {"facebook_user_id", FacebookEmptyText, 0},
      {"facebook_accesstoken", FacebookEmptyText, 0},
      {"facebook_launch_offerwall", Zero, 1},
      {"facebook_post_message", CountedZero<7>, 7},
      {"facebook_send_invite", CountedZero<5>, 5},
      {"Nimbo_OSPauseEvent", OsIsPaused, 0},
      {"os_is_paused", OsIsPaused, 0},
      {"window_has_focus", One, 0},
      {"base64_encode", Base64Encode, 1},
      {"base64_decode", Base64Decode, 1},
      {"md5_string_unicode", DigestUnicode<Md5Text>, 1},
      {"md5_string_utf8", DigestUtf8<Md5Text>, 1},
      {"md5_file", DigestFile<Md5Text>, 1},
      {"sha1_string_unicode", DigestUnicode<Sha1Text>, 1},
      {"sha1_string_utf8", DigestUtf8<Sha1Text>, 1},
      {"sha1_file", DigestFile<Sha1Text>, 1},
      {"os_is_network_connected", OsIsNetworkConnected, 0},
      {"os_powersave_enable", Zero, 1},
      {"os_lock_orientation", Zero, 1},
      {"analytics_event", EmptyText, 1},
      {"analytics_event_ext", AnalyticsEventExt, -1},
      {"winphone_tile_title", PhoneTile<kTileTitle, 's'>, 1},
      {"winphone_tile_count", PhoneTile<kTileCount, 'r'>, 1},
      {"winphone_tile_back_title", PhoneTile<kTileBackTitle, 's'>, 1},
      {"winphone_tile_back_content", PhoneTile<kTileBackContent, 's'>, 1},
      {"winphone_tile_back_content_wide", PhoneTile<kTileBackContentWide, 's'>, 1},
      {"winphone_tile_front_image", PhoneTile<kTileFrontImage, 's'>, 1},
      {"winphone_tile_front_image_small", PhoneTile<kTileFrontImageSmall, 's'>, 1},
      {"winphone_tile_front_image_wide", PhoneTile<kTileFrontImageWide, 's'>, 1},
      {"winphone_tile_back_image", PhoneTile<kTileBackImage, 's'>, 1},
      {"winphone_tile_back_image_wide", PhoneTile<kTileBackImageWide, 's'>, 1},
      {"winphone_tile_background_color", PhoneTile<kTileBackgroundColor, 'r'>, 1},
      {"winphone_tile_icon_image", PhoneTile<kTileIconImage, 's'>, 1},
      {"winphone_tile_small_icon_image", PhoneTile<kTileSmallIconImage, 's'>, 1},
      {"winphone_tile_wide_content", PhoneTileWideContent, 2},
      {"winphone_tile_cycle_images", PhoneTileCycleImages, -1},
      {"winphone_tile_small_background_image", PhoneTile<kTileSmallBackgroundImage, 's'>, 1},
      {"cairnlogLogin", EmptyText, 2},
      {"cairnlogSave", EmptyText, 2},
      {"cairnlogLoad", EmptyText, 1},
      {"cairnlogIsLoggedIn", EmptyText, 0},
      {"cairnlogIsLoaded", EmptyText, 0},
      {"immersion_play_effect", ImmersionPlayEffect, -1},
      {"immersion_stop", Zero, 0},
  };
  // Registers in table order, one call per row. The names are literals and stay valid for the
  // whole run.
  for (const Entry& e : kEntries) Code_Function_Register(e.name, e.routine, e.argc);
}

// Kept apart from Services_RegisterBuiltins, so these names exist for scripts only if this
// function is called as well. A name added here needs only its count, since the shared routine
// ignores its arguments.
void Services_Win8Init() {
  static const Entry kEntries[] = {
      {"win8_livetile_tile_notification", Win8NotSupported, 4},
      {"win8_livetile_tile_clear", Win8NotSupported, 0},
      {"win8_livetile_badge_notification", Win8NotSupported, 1},
      {"win8_livetile_badge_clear", Win8NotSupported, 0},
      {"win8_livetile_queue_enable", Win8NotSupported, 1},
      {"win8_appbar_enable", Win8NotSupported, 1},
      {"win8_appbar_add_element", Win8NotSupported, 6},
      {"win8_appbar_remove_element", Win8NotSupported, 1},
      {"win8_share_image", Win8NotSupported, 3},
      {"win8_share_screenshot", Win8NotSupported, 2},
      {"win8_share_file", Win8NotSupported, 3},
      {"win8_share_url", Win8NotSupported, 3},
      {"win8_share_text", Win8NotSupported, 3},
      {"win8_settingscharm_add_entry", Win8NotSupported, 2},
      {"win8_settingscharm_add_html_entry", Win8NotSupported, 3},
      {"win8_settingscharm_remove_entry", Win8NotSupported, 1},
      {"win8_search_enable", Win8NotSupported, 1},
      {"win8_search_disable", Win8NotSupported, 0},
      {"win8_search_add_suggestions", Win8NotSupported, 1},
      {"win8_device_touchscreen_available", Win8NotSupported, 0},
      {"win8_secondarytile_pin", Win8NotSupported, 8},
      {"win8_secondarytile_delete", Win8NotSupported, 1},
      {"win8_secondarytile_badge_notification", Win8NotSupported, 2},
      {"win8_livetile_notification_begin", Win8NotSupported, 1},
      {"win8_livetile_notification_secondary_begin", Win8NotSupported, 2},
      {"win8_livetile_notification_expiry", Win8NotSupported, 1},
      {"win8_livetile_notification_tag", Win8NotSupported, 1},
      {"win8_livetile_notification_text_add", Win8NotSupported, 1},
      {"win8_livetile_notification_image_add", Win8NotSupported, 1},
      {"win8_livetile_notification_end", Win8NotSupported, 0},
  };
  for (const Entry& e : kEntries) Code_Function_Register(e.name, e.routine, e.argc);
}
