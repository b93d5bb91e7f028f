/*
 * Puts up the game's dialogs through the dialog service, either waiting for the answer or queueing
 * a request and returning its id. A queued request joins the list at g_pQueue and is shown at once
 * if the list was empty. When its dialog closes, Deliver finds the request again by id and stores
 * the answer in it like a received response. DialogCompletion then turns that answer into a map,
 * wipes it, takes the request off the list and opens the next dialog. Working copies of a login's
 * password are overwritten before they are released.
 */
#include "shell/Dialog_InputQuery.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Console_Log.h"
#include "core/Memory_Manager.h"
#include "core/Message_Box.h"
#include "core/text/String_UTF8.h"
#include "graphics/device/Graphics_Display.h"
#include "library/DS_Map.h"

namespace {

constexpr const char* kDefaultCaption = "Quarvel";
// A text carried into or out of a dialog (an entry's default or answer, a login's user name or
// password) holds at most this many bytes; a typed answer at most kTypedCharacters characters.
constexpr size_t kDialogTextBytes = 8193;
constexpr size_t kTypedCharacters = 4096;
// A file chooser's default name and chosen path.
constexpr size_t kFileNameBytes = 259;

// Null until a source is installed; Dialog_Caption uses the default caption meanwhile.
const char* (*g_captionSource)() = nullptr;
DIALOG_REQ_CONTEXT* g_pQueue = nullptr;  // newest first; the tail is on screen

// Passwords and typed secrets must not linger in freed memory.
void SecureClear(void* data, size_t size) {
  // Volatile keeps the compiler from dropping these writes as useless when the memory is freed
  // right afterwards.
  volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) p[i] = 0;
}

// Wipes up to the terminating zero, so the text must still be terminated when it arrives here.
void SecureFree(char* text) {
  if (text) SecureClear(text, std::strlen(text));
  MemoryManager::Free(text);
}

void SecureClear(std::string& text) {
  if (!text.empty()) SecureClear(text.data(), text.size());
  text.clear();
}

// The text, when longer than maxBytes, cut to maxBytes on a whole character.
std::string CutToBytes(const char* text, size_t maxBytes) {
  if (!text) return std::string();
  const size_t length = std::strlen(text);
  return std::string(text, length <= maxBytes ? length : UTF8_WholeLength(text, length, maxBytes));
}

// What an entry gives back: its first kTypedCharacters characters, within kDialogTextBytes.
std::string TypedText(const std::string& typed) {
  size_t end = 0;
  // Only bytes that begin a character are counted; UTF-8 continuation bytes (10xxxxxx) are not.
  // The loop stops on the first byte of character 4097, so the last character kept is whole.
  for (size_t characters = 0; end < typed.size(); ++end) {
    if ((static_cast<uint8_t>(typed[end]) & 0xC0) != 0x80 && characters++ == kTypedCharacters) break;
  }
  // The byte limit can bite before the character limit: 4096 three-byte characters are 12288 bytes
  // and are cut to 8193, which is 2731 characters.
  return CutToBytes(typed.substr(0, end).c_str(), kDialogTextBytes);
}

// The text goes in as an argument and not as the format, so a percent sign in it prints as it
// stands.
void PrintMessage(const char* title, const char* text) {
  std::fprintf(stderr, "%s: %s\n", title, text ? text : "");
  g_pConsoleError->Log("%s: %s\n", title, text ? text : "");
}

void ShowMessageBox(const char* text, const char* caption) {
  const char* title = caption && *caption ? caption : kDefaultCaption;
  // A box nobody sees must still say why a headless run stops (the fatal boxes end the process
  // right after), and so must one the desktop could not show.
  const bool headless = DialogService_IsHeadless();
  // A headless run prints before the service is called, and the next line leaves headless runs
  // out, so one box is not printed twice.
  if (headless) PrintMessage(title, text);
  if (!DialogService_Get()->ShowMessage(title, text) && !headless) PrintMessage(title, text);
}

// The received length may include the closing zero, as InputQuery_Complete stores it, or leave it
// out, as InputQuery_CompleteLogin does. Stopping at the first zero within that length gives the
// same text for both.
std::string AnswerText(const HTTP_REQ_CONTEXT* request) {
  if (request->m_bytesReceived <= 0 || request->m_response.empty()) return std::string();
  size_t length = std::min(static_cast<size_t>(request->m_bytesReceived), request->m_response.size());
  const char* data = reinterpret_cast<const char*>(request->m_response.data());
  return std::string(data, strnlen(data, length));
}

// Builds the map for async_load; each kind's map carries the id and a status. The pairs point into
// the local strings, so those must stay unchanged until DS_MapCreateFromPairs has returned.
int32_t MakeResultMap(DIALOG_REQ_CONTEXT* request) {
  std::string text = AnswerText(request);
  double id = request->m_id;
  double status = request->m_status;
  switch (request->m_kind) {
    case kDialogInput: {
      // atof reads a leading number and gives 0 when there is none: "12 apples" has the value 12,
      // "apples" the value 0.
      DSMapPair pairs[] = {{"id", id, nullptr},
                           {"result", 0, text.c_str()},
                           {"value", std::atof(text.c_str()), nullptr},
                           {"status", 1, nullptr}};
      return DS_MapCreateFromPairs(4, pairs);
    }
    case kDialogQuestion: {
      DSMapPair pairs[] = {{"id", id, nullptr},
                           {"result", 0, text.c_str()},
                           {"value", status != 0 ? 1.0 : 0.0, nullptr},
                           {"status", status, nullptr}};
      return DS_MapCreateFromPairs(4, pairs);
    }
    case kDialogLogin: {
      // The password follows the user name's terminating zero.
      std::string password;
      // For "ann" and "pw" the response is "ann", 0, "pw", 0, seven bytes in all. The text is
      // "ann", userEnd is 4, and the password is read from the three bytes left. A cancelled login
      // holds a single zero, so userEnd 1 is not below the size and the password stays empty.
      size_t userEnd = text.size() + 1;
      if (userEnd < request->m_response.size()) {
        const char* rest = reinterpret_cast<const char*>(request->m_response.data()) + userEnd;
        password.assign(rest, strnlen(rest, request->m_response.size() - userEnd));
      }
      DSMapPair pairs[] = {{"id", id, nullptr},
                           {"username", 0, text.c_str()},
                           {"password", 0, password.c_str()},
                           {"status", status, nullptr}};
      int32_t map = DS_MapCreateFromPairs(4, pairs);
      // Wiped only now, because the pairs above point into both strings.
      SecureClear(password);
      SecureClear(text);
      return map;
    }
    case kDialogMessage:
    default: {
      DSMapPair pairs[] = {{"id", id, nullptr}, {"status", status, nullptr}};
      return DS_MapCreateFromPairs(2, pairs);
    }
  }
}

// The cast holds because this function is given only to requests built by the DIALOG_REQ_CONTEXT
// constructor. The order matters: the map reads the response, so it is made before the wipe, and
// InputQuery_Finish comes last because it may open the next dialog.
int DialogCompletion(HTTP_REQ_CONTEXT* request, void*, int32_t* asyncLoad) {
  auto* dialog = static_cast<DIALOG_REQ_CONTEXT*>(request);
  *asyncLoad = MakeResultMap(dialog);
  if (!dialog->m_response.empty()) SecureClear(dialog->m_response.data(), dialog->m_response.size());
  InputQuery_Finish(dialog);
  return kDialogAsyncEvent;
}

void StoreAnswer(HTTP_REQ_CONTEXT* request, int32_t status, const std::string& data, int32_t length) {
  request->m_state = kRequestStateComplete;
  request->m_status = status;
  request->m_response.assign(data.begin(), data.end());
  // This zero is not counted by the caller's data, and it keeps the response from being empty even
  // when the answer is.
  request->m_response.push_back(0);
  request->m_bytesReceived = length;
}

// What a closed modeless dialog hands to its request.
void Deliver(DialogRequestKind kind, int32_t id, const DialogAnswer& answer) {
  switch (kind) {
    case kDialogInput:
      // A cancelled entry hands on empty text, whatever had been typed.
      InputQuery_Complete(id, answer.ok ? 1 : 0, answer.ok ? TypedText(answer.text).c_str() : "");
      break;
    case kDialogQuestion:
      InputQuery_Complete(id, answer.ok ? 1 : 0, answer.ok ? "1" : "");
      break;
    case kDialogMessage:
      InputQuery_Complete(id, 1, "OK");
      break;
    case kDialogLogin:
      InputQuery_CompleteLogin(id, answer.ok, answer.text, answer.password);
      break;
  }
}

DialogKind ServiceKind(DialogRequestKind kind) {
  switch (kind) {
    case kDialogInput:
      return DialogKind::Input;
    case kDialogQuestion:
      return DialogKind::Question;
    case kDialogLogin:
      return DialogKind::Login;
    case kDialogMessage:
    default:
      return DialogKind::Message;
  }
}

// Links the new request in at the head and shows it only if nothing was queued before. Otherwise
// it waits until InputQuery_Finish has removed the ones ahead of it. The meaning of the three
// texts depends on the kind; see the constructor.
int32_t Queue(DialogRequestKind kind, const char* first, const char* second, const char* third) {
  Display_LeaveFullscreenForDialog();
  bool wasEmpty = g_pQueue == nullptr;
  auto* request = new DIALOG_REQ_CONTEXT(kind, first, second, third);
  request->m_pNextDialog = g_pQueue;
  g_pQueue = request;
  // Taken before the dialog opens, so the return value does not depend on the request afterwards.
  int32_t id = request->m_id;
  if (wasEmpty) InputQuery_ShowNext();
  return id;
}

bool ChooseFile(bool save, const char* filter, const char* name, const char* folder, const char* title,
                std::string* path) {
  FileDialogRequest request;
  request.filters = Dialog_ParseFilter(filter);
  request.defaultName = CutToBytes(name, kFileNameBytes);
  request.folder = folder ? folder : "";
  request.title = title ? title : "";
  if (save) request.defaultExtension = Dialog_DefaultExtension(filter);
  IDialogService* service = DialogService_Get();
  DialogAnswer answer = save ? service->ChooseSaveFile(request) : service->ChooseOpenFile(request);
  // Cancelling and an empty path both count as nothing chosen, and *path keeps its old value.
  if (!answer.ok || answer.text.empty()) return false;
  // A path cut short would name another file: a longer one is refused, and the game is told
  // nothing was chosen.
  if (answer.text.size() > kFileNameBytes) {
    g_pConsoleOutput->Log("The chosen path is longer than %zu bytes; no file was chosen\n", kFileNameBytes);
    return false;
  }
  if (path) *path = answer.text;
  return true;
}

}  // namespace

// For a login, first is the user name and second the password. For the other kinds they are the
// caption and the prompt or message, and third is an entry's default text. The request owns its
// copies and frees them in the destructor.
DIALOG_REQ_CONTEXT::DIALOG_REQ_CONTEXT(DialogRequestKind kind, const char* first, const char* second,
                                       const char* third)
    : HTTP_REQ_CONTEXT(nullptr, 0, DialogCompletion, nullptr, nullptr),
      m_pFirst(MemoryManager_StrDup(first)),
      m_pSecond(MemoryManager_StrDup(second)),
      m_pThird(MemoryManager_StrDup(third)),
      m_kind(kind) {}

DIALOG_REQ_CONTEXT::~DIALOG_REQ_CONTEXT() {
  MemoryManager::Free(m_pFirst);
  SecureFree(m_pSecond);  // a login's default password
  MemoryManager::Free(m_pThird);
  // A request destroyed before DialogCompletion ran can still hold a typed answer here.
  if (!m_response.empty()) SecureClear(m_response.data(), m_response.size());
  // A request deleted before it was collected leaves the queue too.
  for (DIALOG_REQ_CONTEXT** link = &g_pQueue; *link; link = &(*link)->m_pNextDialog) {
    // A request that InputQuery_Finish has already taken off is not found, and the list stays as
    // it is.
    if (*link == this) {
      *link = m_pNextDialog;
      break;
    }
  }
}

void Dialog_Startup() {
  // When no desktop service can be made, the service already in place stays in use.
  if (IDialogService* desktop = DialogService_CreateDesktop()) DialogService_Set(desktop);
  Dialog_InstallMessageBox();
}

// ShowMessageBox asks for the current service at each call, so changing the service later does not
// need another install.
void Dialog_InstallMessageBox() { MessageBox_SetHandler(ShowMessageBox); }

void Dialog_SetCaptionSource(const char* (*source)()) { g_captionSource = source; }

const char* Dialog_Caption() {
  // The source is asked each time, so a changed window caption shows up in the next dialog.
  const char* caption = g_captionSource ? g_captionSource() : nullptr;
  return caption && *caption ? caption : kDefaultCaption;
}

void Dialog_PumpModeless() { DialogService_Get()->Pump(); }

// Waits for the answer. When the user cancels, *result is left untouched; result may be null if
// only the yes or no matters.
bool InputQuery_ShowInput(const char* caption, const char* prompt, const char* defaultText, std::string* result) {
  Display_LeaveFullscreenForDialog();
  const std::string shown = CutToBytes(defaultText, kDialogTextBytes);
  DialogAnswer answer = DialogService_Get()->AskInput(caption, prompt, shown.c_str());
  if (!answer.ok) return false;
  if (result) *result = TypedText(answer.text);
  return true;
}

int InputQuery_ShowQuestion(const char* caption, const char* prompt) {
  Display_LeaveFullscreenForDialog();
  return DialogService_Get()->AskQuestion(caption, prompt) ? 1 : 0;
}

int32_t InputQuery_QueueInput(const char* caption, const char* prompt, const char* defaultText) {
  return Queue(kDialogInput, caption, prompt, defaultText);
}

int32_t InputQuery_QueueQuestion(const char* caption, const char* prompt) {
  return Queue(kDialogQuestion, caption, prompt, nullptr);
}

int32_t InputQuery_QueueMessage(const char* caption, const char* message) {
  return Queue(kDialogMessage, caption, message, nullptr);
}

int32_t InputQuery_QueueLogin(const char* userName, const char* password) {
  return Queue(kDialogLogin, userName, password, nullptr);
}

// New requests go in at the head, so the tail is the oldest. The request stays in the list while
// its dialog is up; that is what makes Queue see a list in use and hold further dialogs back. The
// answer comes later through the callback.
void InputQuery_ShowNext() {
  DIALOG_REQ_CONTEXT* oldest = g_pQueue;
  while (oldest && oldest->m_pNextDialog) oldest = oldest->m_pNextDialog;
  if (!oldest) return;
  int32_t id = oldest->m_id;
  DialogRequestKind kind = oldest->m_kind;
  bool opened;
  if (kind == kDialogLogin) {
    const std::string userName = CutToBytes(oldest->m_pFirst, kDialogTextBytes);
    std::string password = CutToBytes(oldest->m_pSecond, kDialogTextBytes);
    // The callback keeps the id and not the pointer: if the request is gone by the time the dialog
    // closes, the lookup finds nothing and the answer is dropped.
    opened = DialogService_Get()->OpenModeless(DialogKind::Login, "Login", userName.c_str(), nullptr,
                                               password.c_str(),
                                               [id](const DialogAnswer& a) { Deliver(kDialogLogin, id, a); });
    SecureClear(password);
  } else {
    // Only an entry's default goes into the dialog's text buffer; captions and prompts are whole.
    const std::string shown = CutToBytes(oldest->m_pThird, kDialogTextBytes);
    // A missing default is passed on as null and not as empty text, since CutToBytes turns both
    // into an empty string.
    opened = DialogService_Get()->OpenModeless(ServiceKind(kind), oldest->m_pFirst, oldest->m_pSecond,
                                               oldest->m_pThird ? shown.c_str() : nullptr, nullptr,
                                               [id, kind](const DialogAnswer& a) { Deliver(kind, id, a); });
  }
  // Nobody saw it, so nobody answered it: the request stays queued and unanswered, and the
  // requests behind it wait.
  if (!opened) g_pConsoleOutput->Log("The dialog of request %d could not be shown; it stays unanswered\n", id);
}

void InputQuery_Finish(DIALOG_REQ_CONTEXT* request) {
  // link points at the pointer that leads to each request, so the head and a later request are
  // unlinked by the same assignment.
  for (DIALOG_REQ_CONTEXT** link = &g_pQueue; *link; link = &(*link)->m_pNextDialog) {
    if ((*link)->m_id == request->m_id) {
      *link = (*link)->m_pNextDialog;
      request->m_pNextDialog = nullptr;
      break;
    }
  }
  // Must follow the unlinking: with the answered request still at the tail, its dialog would open
  // a second time.
  InputQuery_ShowNext();
}

void InputQuery_Complete(int32_t id, int32_t status, const char* text) {
  HTTP_REQ_CONTEXT* request = Http_FindRequest(id);
  if (!request) return;
  std::string data = text ? text : "";
  // The length counts the closing zero: "42" is stored as three bytes with length 3. Null text is
  // stored as an empty answer of length 1.
  StoreAnswer(request, status, data, static_cast<int32_t>(data.size()) + 1);
}

void InputQuery_CompleteLogin(int32_t id, bool ok, const std::string& userName, const std::string& password) {
  HTTP_REQ_CONTEXT* request = Http_FindRequest(id);
  if (!request) return;
  std::string data;
  if (ok) {
    data = userName;
    data += '\0';
    data += password;
  }
  // Only the user name's length is given as received, so AnswerText stops there and MakeResultMap
  // looks for the password behind it. An empty user name gives 0, and its password is still found
  // from byte 1.
  StoreAnswer(request, ok ? 1 : 0, data, static_cast<int32_t>(ok ? userName.size() : 0));
  SecureClear(data);
}

// The loop relies on each removal destroying the request, whose destructor moves g_pQueue on to
// the next one.
void InputQuery_ClearQueue() {
  while (g_pQueue) Http_RemoveRequest(g_pQueue);
}

std::vector<FileFilter> Dialog_ParseFilter(const char* filter) {
  std::vector<FileFilter> filters;
  if (!filter) return filters;
  std::vector<std::string> parts;
  const char* start = filter;
  for (const char* p = filter;; ++p) {
    // The closing zero ends the last part just as a bar does, so the part is stored before the
    // loop is left.
    if (*p == '|' || *p == '\0') {
      parts.emplace_back(start, p);
      if (*p == '\0') break;
      start = p + 1;
    }
  }
  // Parts are taken in pairs and an odd one at the end is dropped: "Text|*.txt|All" gives one
  // filter, and a text without a bar gives none.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) filters.push_back({parts[i], parts[i + 1]});
  return filters;
}

// The search starts behind the first bar, so a dot in the description does not count: "Ver.
// 1|*.sav|All|*.*" gives "sav". Without a bar, or a dot after it, the result is empty.
std::string Dialog_DefaultExtension(const char* filter) {
  if (!filter) return std::string();
  const char* bar = std::strchr(filter, '|');
  if (!bar) return std::string();
  const char* dot = std::strchr(bar + 1, '.');
  if (!dot) return std::string();
  const char* end = std::strchr(dot + 1, '|');
  return end ? std::string(dot + 1, end) : std::string(dot + 1);
}

bool Interaction_OpenFileDialog(const char* filter, const char* name, const char* folder, const char* title,
                                std::string* path) {
  return ChooseFile(false, filter, name, folder, title, path);
}

bool Interaction_SaveFileDialog(const char* filter, const char* name, const char* folder, const char* title,
                                std::string* path) {
  return ChooseFile(true, filter, name, folder, title, path);
}
