/*
 * Turns event codes and key codes into readable text, in a long and a short form. The two event
 * routines switch on the event type and pass the number to a helper for keys, mouse, other or
 * async events, which looks in a fixed table first and then, where it has them, in numbered
 * ranges. Composed texts go into static buffers and fixed ones are returned as literals, so the
 * caller never frees a result. The event routines write to buffers of their own, apart from those
 * of the helpers, so a helper's result can be formatted into them. Nothing here locks, so calls
 * must not run on two threads at once.
 */
#include "shell/Error_Dialog_Names.h"

#include <cstdio>

#include "core/code/Error_Report.h"

namespace {

char g_eventName[512];
char g_keyName[64];
char g_shortName[512];
// Shared by the mouse and the other-event names: a numbered name from either routine replaces the
// last one from both, so copy the first before asking for the second.
char g_listName[64];

struct Named {
  int32_t number;
  const char* text;
};

const Named kKeys[] = {{0, "<no key>"},    {1, "<any key>"},  {8, "<Backspace>"}, {9, "<Tab>"},
                       {13, "<Enter>"},    {16, "<Shift>"},   {17, "<Ctrl>"},     {18, "<Alt>"},
                       {27, "<Escape>"},   {32, "<Space>"},   {33, "<Page Up>"},  {34, "<Page Down>"},
                       {35, "<End>"},      {36, "<Home>"},    {37, "<Left>"},     {38, "<Up>"},
                       {39, "<Right>"},    {40, "<Down>"},    {45, "<Insert>"},   {46, "<Delete>"},
                       {106, "Keypad *"},  {107, "Keypad +"}, {109, "Keypad -"},  {110, "Keypad ."},
                       {111, "Keypad /"}};

const Named kMouse[] = {{0, "Left Button"},         {1, "Right Button"},          {2, "Middle Button"},
                        {3, "No Button"},           {4, "Left Pressed"},          {5, "Right Pressed"},
                        {6, "Middle Pressed"},      {7, "Left Released"},         {8, "Right Released"},
                        {9, "Middle Released"},     {10, "Mouse Enter"},          {11, "Mouse Leave"},
                        {16, "Joystick 1 Left"},    {17, "Joystick 1 Right"},     {18, "Joystick 1 Up"},
                        {19, "Joystick 1 Down"},    {31, "Joystick 2 Left"},      {32, "Joystick 2 Right"},
                        {33, "Joystick 2 Up"},      {34, "Joystick 2 Down"},      {50, "Glob Left Button"},
                        {51, "Glob Right Button"},  {52, "Glob Middle Button"},   {53, "Glob Left Pressed"},
                        {54, "Glob Right Pressed"}, {55, "Glob Middle Pressed"},  {56, "Glob Left Released"},
                        {57, "Glob Right Released"}, {58, "Glob Middle Released"}, {60, "Mouse Wheel Up"},
                        {61, "Mouse Wheel Down"}};

const Named kOther[] = {{0, "Outside Room"}, {1, "Intersect Boundary"}, {2, "Game Start"},   {3, "Game End"},
                        {4, "Room Start"},   {5, "Room End"},           {6, "No More Lives"}, {7, "Animation End"},
                        {8, "End Of Path"},  {9, "No More Health"},     {30, "Close Button"}};

const Named kAsync[] = {{60, "Image Loaded"}, {61, "Sound Loaded"}, {62, "HTTP"},      {63, "Dialog"},
                        {67, "Cloud"},        {68, "Networking"},   {69, "Steam"}};

// Taking the array by reference lets the compiler deduce N, so a new row needs no change here.
// Null tells the caller to go on to its numbered ranges or its fallback text.
template <size_t N>
const char* Find(const Named (&table)[N], int32_t number) {
  for (const Named& n : table)
    if (n.number == number) return n.text;
  return nullptr;
}

const char* ObjectName(int32_t index) {
  const ErrorReportHooks& hooks = Code_Error_Hooks();
  // The hook is optional and may itself answer null; both cases end in the same placeholder, so
  // the "%s" formats that use this result never receive a null pointer.
  const char* name = hooks.objectName ? hooks.objectName(index) : nullptr;
  return name ? name : "<undefined>";
}

}  // namespace

const char* Key_GetName(int32_t key) {
  if (const char* fixed = Find(kKeys, key)) return fixed;
  // Digits and capital letters are their own character codes, so 65 gives "A-key". Lower-case
  // codes are not letters here: 97 falls in the keypad range below and gives "Keypad-1".
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) {
    std::snprintf(g_keyName, sizeof g_keyName, "%c-key", static_cast<char>(key));
  } else if (key >= 96 && key <= 105) {
    std::snprintf(g_keyName, sizeof g_keyName, "Keypad-%d", key - 96);
  } else if (key >= 112 && key <= 123) {
    // Codes 112 to 123 become F1 to F12: 112 - 111 is 1 and 123 - 111 is 12.
    std::snprintf(g_keyName, sizeof g_keyName, "F%d", key - 111);
  } else {
    return "<unknown>";
  }
  return g_keyName;
}

const char* Mouse_GetEventName(int32_t number) {
  if (const char* fixed = Find(kMouse, number)) return fixed;
  // Each joystick has eight numbered buttons, 21 to 28 for the first and 36 to 43 for the second.
  // Their directions are in the table, which has already been searched, and 0 marks a number that
  // belongs to neither.
  int joystick = number >= 21 && number <= 28 ? 1 : number >= 36 && number <= 43 ? 2 : 0;
  if (joystick == 0) return "<unknown>";
  // The base is one below the first code, so buttons count from 1: 21 - 20 is button 1, and 43 -
  // 35 is button 8 of the second joystick.
  int button = number - (joystick == 1 ? 20 : 35);
  std::snprintf(g_listName, sizeof g_listName, "Joystick %d Button %d", joystick, button);
  return g_listName;
}

const char* Other_GetEventName(int32_t number) {
  if (const char* fixed = Find(kOther, number)) return fixed;
  // These three ranges count from 0, unlike the joystick buttons: 10 is "User Defined 0" and 25 is
  // "User Defined 15". The gaps between them, such as 26 to 29, end as unknown, except for 30,
  // which the table holds.
  if (number >= 10 && number <= 25) {
    std::snprintf(g_listName, sizeof g_listName, "User Defined %d", number - 10);
  } else if (number >= 40 && number <= 47) {
    std::snprintf(g_listName, sizeof g_listName, "Outside View %d", number - 40);
  } else if (number >= 50 && number <= 57) {
    std::snprintf(g_listName, sizeof g_listName, "Boundary View %d", number - 50);
  } else {
    return "<unknown>";
  }
  return g_listName;
}

const char* Async_GetEventName(int32_t number) {
  const char* fixed = Find(kAsync, number);
  return fixed ? fixed : "<unknown>";
}

const char* Step_GetKindName(int32_t number) {
  // Any number but 1 and 2 gives an empty text, which leaves the short name as plain "Step".
  return number == 1 ? "Begin" : number == 2 ? "End" : "";
}

const char* Event_GetLongName(int32_t eventType, int32_t number) {
  // Cases with a fixed text return a literal and leave the buffer alone. The rest write through
  // snprintf, which cuts a long object name to fit and still ends the text with a zero.
  char* out = g_eventName;
  size_t size = sizeof g_eventName;
  switch (eventType) {
    case 0:
      return "Create Event";
    case 1:
      return "Destroy Event";
    case 2:
      std::snprintf(out, size, "Alarm Event for alarm %d", number);
      break;
    case 3:
      std::snprintf(out, size, " Step Event%d", number);
      break;
    case 4:
      std::snprintf(out, size, " Step Event%s", ObjectName(number));
      break;
    case 5:
      std::snprintf(out, size, "Keyboard Event for %s Key", Key_GetName(number));
      break;
    case 6:
      std::snprintf(out, size, "Mouse Event for %s", Mouse_GetEventName(number));
      break;
    case 7:
      // Type 7 covers two families split at 60: lower numbers are looked up as other events, 60
      // and up as async ones. The short form must split at the same place.
      if (number < 60) std::snprintf(out, size, "Other Event: %s", Other_GetEventName(number));
      else std::snprintf(out, size, "Web Event: %s", Async_GetEventName(number));
      break;
    case 8:
      return "Draw Event";
    case 9:
      std::snprintf(out, size, "Key Press Event for %s Key", Key_GetName(number));
      break;
    case 10:
      std::snprintf(out, size, "Key Release Event for %s Key", Key_GetName(number));
      break;
    default:
      return "<Unknown Event>";
  }
  return out;
}

const char* Event_GetShortName(int32_t eventType, int32_t number) {
  char* out = g_shortName;
  size_t size = sizeof g_shortName;
  switch (eventType) {
    case 0:
      return "Create";
    case 1:
      return "Destroy";
    case 2:
      std::snprintf(out, size, "Alarm %d", number);
      break;
    case 3:
      std::snprintf(out, size, "%sStep", Step_GetKindName(number));
      break;
    case 4:
      // For this type the number is an object index, and the short name is just that object's
      // name.
      std::snprintf(out, size, "%s", ObjectName(number));
      break;
    case 5:
      std::snprintf(out, size, "%s", Key_GetName(number));
      break;
    case 6:
      std::snprintf(out, size, "%s", Mouse_GetEventName(number));
      break;
    case 7:
      std::snprintf(out, size, "%s", number > 59 ? Async_GetEventName(number) : Other_GetEventName(number));
      break;
    case 8:
      return "Draw";
    case 9:
      std::snprintf(out, size, "press %s", Key_GetName(number));
      break;
    case 10:
      std::snprintf(out, size, "release %s", Key_GetName(number));
      break;
    default:
      return "<Unknown Event>";
  }
  return out;
}
