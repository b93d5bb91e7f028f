/*
 * Connects the game's modules to each other by handing them callbacks, so that the run loop, the
 * loader, the display and the dialogs reach one another through tables of hooks. Main_Init calls
 * Main_WireModules once the modules' own initialisation is done; it fills most tables itself and
 * leaves the rest to the helpers above it. Nearly all of this only stores functions: they run
 * later, during loading and the main loop, and the lambdas capture nothing but read globals such
 * as g_Window, g_Display and g_Run when called. The run and loader tables are filled in several
 * places, each later one reading the current table, adding its members and setting it again, so
 * the order of these steps matters.
 */
#include "program/Program_Modules.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "audio/Audio_Main.h"
#include "audio/Audio_Module.h"
#include "audio/Audio_Sound.h"
#include "audio/Sound_Main.h"
#include "core/code/Code_Compiled.h"
#include "core/compiler/Code_Constant.h"
#include "core/vm/Code_Debug.h"
#include "core/vm/Code_VM.h"
#include "core/code/Error_Report.h"
#include "core/Function_Table.h"
#include "core/Message_Box.h"
#include "core/code/Script_Main.h"
#include "graphics/sprites/Background_Class.h"
#include "graphics/sprites/Background_Main.h"
#include "graphics/debug/Debug_Overlay.h"
#include "graphics/text/Font_Main.h"
#include "graphics/text/Text_Layout.h"
#include "graphics/device/Batch_Vertex.h"
#include "graphics/device/Graphics_Display.h"
#include "graphics/device/Graphics_Frame.h"
#include "graphics/device/Matrix_Transform.h"
#include "graphics/sprites/Sprite_Class.h"
#include "graphics/sprites/Sprite_Main.h"
#include "graphics/device/Texture_Slots.h"
#include "graphics/particles/Particle_Main.h"
#include "library/File_System.h"
#include "builtins/extensions/Extension_Main.h"
#include "builtins/extensions/External_Calls.h"
#include "graphics/shaders/Shader_Main.h"
#include "graphics/d3d/D3D_Lights.h"
#include "net/Http_Request.h"
#include "net/http/Http_Client.h"
#include "net/http/Http_Hooks.h"
#include "net/manager/Networking_Manager.h"
#include "net/steam/Steam_Main.h"
#include "platform/system/System_Exit.h"
#include "platform/window/Window_Platform.h"
#include "shell/Dialog_InputQuery.h"
#include "shell/Error_Dialog.h"
#include "shell/Error_Dialog_Names.h"
#include "shell/Gamepad_Pads.h"
#include "shell/HighScore_Table.h"
#include "input/IO_Input.h"
#include "settings/Settings_CommandLine.h"
#include "program/Program_Main.h"
#include "input/Virtual_Buttons.h"
#include "shell/Window_Main.h"
#include "shell/services/Services_Main.h"
#include "world/gamedata/Chunk_Block.h"
#include "world/gamedata/Chunk_Readers.h"
#include "world/gamedata/Game_Load.h"
#include "world/gamedata/Game_Options.h"
#include "world/objects/Object_Class.h"
#include "world/objects/Object_Main.h"
#include "world/motion/Path_Main.h"
#include "world/rooms/Room_Class.h"
#include "world/rooms/Room_Draw.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Run_Global.h"
#include "world/run/Run_Hooks.h"
#include "world/run/Run_Main.h"
#include "world/run/Run_Step.h"
#include "world/timelines/Timeline_Main.h"
#include "world/variables/Variable_BuiltIn.h"

namespace {

// Sprites and backgrounds: their chunks, textures, and the drawing room drawing asks for.
void WireGraphicsResources() {
  Sprite_InstallModule();
  Font_InstallModule();
  Shader_InstallModule();
  // Shaders receive the lights as the 3D built-ins set them.
  Shader_SetLightSource([](ShaderLights* out) {
    // Each copy takes its length from the destination, so the matching array in g_Lights must be
    // at least as long and hold its elements in the same layout. Changing an array on one side
    // means changing it on the other.
    std::memcpy(out->direction, g_Lights.direction, sizeof out->direction);
    std::memcpy(out->positionRange, g_Lights.posRange, sizeof out->positionRange);
    std::memcpy(out->colour, g_Lights.colour, sizeof out->colour);
    std::memcpy(out->enabled, g_Lights.enabled, sizeof out->enabled);
    out->ambient = static_cast<uint32_t>(g_Lights.ambient);
    out->lighting = g_Lights.lighting != 0;
  });
  // Starts from the loader hooks already set, because Main_WireModules has put initFunctions,
  // showFatalError and others there. Starting from a new GameLoadHooks would lose them.
  GameLoadHooks load = GameLoad_Hooks();
  load.loadTexturePage = [](const uint8_t* data, uint32_t length, int flags) {
    // The hook receives the page data as const while the loader's parameter is not, hence the
    // cast. The texture's number goes back to the loader as a signed value.
    return static_cast<int32_t>(Texture_LoadPage(const_cast<uint8_t*>(data), length, static_cast<uint32_t>(flags)));
  };
  load.loadPageEntries = TexturePage_LoadEntries;
  GameLoad_SetHooks(load);

  RoomDrawHooks draw;
  draw.spriteExists = [](int32_t sprite) { return Sprite_IndexValid(sprite); };
  // The sprite is looked up again at each draw instead of a pointer being kept, so an index
  // without a sprite draws nothing. The other sprite and background hooks below work the same way.
  draw.spriteDrawPlain = [](int32_t sprite, int32_t frame, float x, float y) {
    if (CSprite* s = Sprite_Lookup(sprite)) s->DrawPlain(frame, x, y);
  };
  // The frame may have a fraction and is rounded down, not towards zero: 2.7 draws frame 2, and
  // -0.5 gives -1 where a plain cast would give 0.
  draw.spriteDrawTransformed = [](int32_t sprite, float frame, float x, float y, float xscale, float yscale,
                                  float angle, uint32_t blend, float alpha) {
    if (CSprite* s = Sprite_Lookup(sprite))
      s->DrawTransformed(static_cast<int>(std::floor(frame)), x, y, xscale, yscale, angle, blend, alpha);
  };
  // Backgrounds follow the sprites' pattern: an existence test for the room code, and draw calls
  // that do nothing when the lookup fails.
  draw.backgroundExists = [](int32_t background) { return Background_IndexValid(background); };
  draw.backgroundDrawTiled = [](int32_t background, float x, float y, float xscale, float yscale, bool htiled,
                                bool vtiled, float left, float top, float width, float height, uint32_t blend,
                                float alpha) {
    if (CBackgroundImage* b = Background_Lookup(background))
      b->DrawTiled(x, y, xscale, yscale, htiled, vtiled, left, top, width, height, blend, alpha);
  };
  draw.backgroundDrawPart = [](int32_t background, float left, float top, float width, float height, float x,
                               float y, float xscale, float yscale, uint32_t blend, float alpha) {
    if (CBackgroundImage* b = Background_Lookup(background))
      b->DrawPart(left, top, width, height, x, y, xscale, yscale, blend, alpha);
  };
  draw.guiSize = Services_GuiSize;
  // Read at each call, so a switch of the 3D mode during the game takes effect on the next
  // question.
  draw.is3DMode = [] { return g_Graphics3DMode; };
  Room_SetDrawHooks(draw);
  Particle_InstallModule();

  // Adds to the table that Main_WireModules and WireExtensions have filled by now; a new RunHooks
  // here would drop the frame, input and extension hooks.
  RunHooks run = Run_Hooks();
  // Both outputs are written in every case: an index without a sprite gives 0 by 0, so the caller
  // needs no check of its own before reading them.
  run.spriteSize = [](int32_t sprite, int32_t* width, int32_t* height) {
    CSprite* s = Sprite_Lookup(sprite);
    *width = s ? s->width : 0;
    *height = s ? s->height : 0;
  };
  Run_SetHooks(run);
}

// Extensions: their chunk, their prepare step, their calls and their game start and end.
void WireExtensions() {
  // The chunk reader takes in the extension data while the game file is read; the prepare step
  // registered next is a separate, later stage.
  Chunk_SetReader("EXTN", Extension_Load);
  Game_SetPrepareStep(PrepareStep::Extensions, Extension_Prepare);
  VMExtensionHooks calls;
  calls.callDLL = [](int32_t index, int argc, ScriptValue* args, ScriptValue* result) {
    Extension_CallDLL(index, argc, args, result);
  };
  calls.callFunction = Extension_CallFunction;
  VM_SetExtensionHooks(calls);
  // Reads the run table back and adds two members, so this must come after Main_WireModules has
  // set its own table.
  RunHooks run = Run_Hooks();
  run.extensionRunInit = Extension_RunInitFunctions;
  run.extensionRunFinal = Extension_RunFinalFunctions;
  Run_SetHooks(run);
  // Copied once, at wiring time. It holds the player's choice because Main_Open parses the command
  // line before it calls Main_Init; a later change of the option would not reach the external
  // calls.
  DLL_SetCallsDisabled(g_CommandLine.checkExternalCalls);
}

// The high-score table draws with the current font and colour and adds the game's score.
void WireHighScores() {
  HighScoreHooks scores;
  scores.drawText = [](float x, float y, const char* text) { Text_Draw(x, y, text, -1, -1); };
  scores.textWidth = [](const char* text) { return static_cast<float>(Text_StringWidth(text, -1, -1)); };
  // The score is read when the table asks for it, not when the hook is installed, so it is the
  // score at that moment.
  scores.currentScore = [] { return g_Run.score; };
  Score_SetHooks(scores);
}

// Virtual buttons are laid out in the GUI size and drawn as white rectangles over the frame, in
// back-buffer pixels.
void WireVirtualButtons() {
  VirtualButtonHooks buttons;
  // The buttons get two sizes: this one in output pixels, where the rectangles are drawn, and
  // guiSize below, in which they are laid out. The two can differ, so neither can stand in for the
  // other.
  buttons.backBufferSize = [](int32_t* width, int32_t* height) {
    *width = g_Display.outputWidth;
    *height = g_Display.outputHeight;
  };
  buttons.guiSize = [](int32_t* width, int32_t* height) {
    *width = Services_GuiWidth();
    *height = Services_GuiHeight();
    return true;
  };
  buttons.beginOverlay = Graphics_BeginScreenOverlay;
  buttons.allocTriangles = [](int count) { return Graphics_AllocVerts(GpuPrim::TriangleList, nullptr, 24, count); };
  buttons.endOverlay = Graphics_EndScreenOverlay;
  IO_SetVirtualButtonHooks(buttons);
}

void WireWorldBuiltins() {
  Run_InstallRoomSlots();
  // Only osVersion is replaced; the other built-in variable hooks keep what they held before.
  BuiltinVariableHooks variables = Variable_BuiltInHooks();
  variables.osVersion = Services_OsVersion;
  Variable_SetBuiltInHooks(variables);
  VM_SetPhysicsStateSource(Variable_PhysicsDebugState);
}

// The data library's HTTP built-ins and image loads from URLs start their requests here; the
// networking manager performs its events through the run loop.
void WireNetworking() {
  NetworkingHooks net;
  // The same setter is given to the HTTP collection in processAsync, so script code finds the
  // results of networking and HTTP events through one mechanism.
  net.setAsyncLoad = Variable_SetAsyncLoad;
  net.performEvent = Event_DoNetworking;
  Networking_SetHooks(net);

  Http_InstallRequestHooks();
}

}  // namespace

// Runs before the window, the game data and the header exist, since Main_StartUp comes after
// Main_Init. Code added here may therefore store functions that use them, but must not use them
// directly. The command line has been parsed already and can be read.
void Main_WireModules() {
  RunHooks run;
  run.pumpMessages = Win32_ProcessMessages;
  run.waitMessages = Window_WaitMessages;
  run.clearInput = IO_Clear;
  run.setCursor = Window_SetCursor;
  // With no window the game counts as active, so the time before the window is made, or after it
  // is gone, is not mistaken for the player having switched away.
  run.windowIsActive = [] { return g_Window.active || !g_Window.window; };
  run.windowIsVisible = [] { return true; };
  run.mouseRoomPosition = [](int32_t* x, int32_t* y) {
    *x = Window_ViewsMouseGetX(0);
    *y = Window_ViewsMouseGetY(0);
  };
  // Only clears the flag. Main_Run tests it after the frame under way and its message pump have
  // finished, then shuts down in order through Main_Close.
  run.postQuit = [] { g_Running = 0; };
  run.soundTick = Sound_Tick;
  run.beginFrame = [] { Graphics_BeginFrame(); };
  run.endFrame = [](bool present) { Graphics_EndFrame(present); };
  run.resetDevice = [] { Graphics::ResetDevice(); };
  run.roomDraw = Room_Draw;
  run.drawVirtualButtons = IO_DrawVirtualButtons;
  run.clearVirtualButtons = IO_ClearVirtualButtons;
  run.servicesTick = Services_Tick;
  run.networkingUpdate = Networking_Update;
  run.steamUpdate = Steam_Update;
  // The run loop passes in the function that performs an async event, so this module needs no
  // knowledge of how events reach instances. HTTP_Poll comes before the collection so that a
  // request finishing in this poll can be reported in the same pass instead of waiting for the
  // next one.
  run.processAsync = [](void (*performAsync)(int32_t)) {
    Services_RunScriptCallbacks();
    HttpCollectHooks hooks;
    hooks.setAsyncLoad = Variable_SetAsyncLoad;
    hooks.performAsyncEvent = performAsync;
    HTTP_Poll();
    Http_CollectComplete(hooks);
  };
  run.setupWindowForViews = Room_SetupWindowForViews;
  // Sets the base of the run table. WireExtensions and WireGraphicsResources extend it further
  // down, so this call has to stay ahead of both.
  Run_SetHooks(run);

  DisplayHooks display;
  display.initDevice = [](uint32_t width, uint32_t height, uint32_t flags) {
    // The window handle is read at the time of the call. Main_StartUp creates the window before it
    // calls Runner_InitDisplay, and gives up if that fails, so the handle is there by then.
    return GR_D3D_Init(g_Window.window, static_cast<int>(width), static_cast<int>(height), flags);
  };
  display.initSpriteTextures = Sprite_InitTextures;
  display.initBackgroundTextures = Background_InitTextures;
  display.initFontTextures = Font_InitTextures;
  display.colourDepth = Display_ColourDepth;
  display.changeMode = [](int width, int height, int frequency, int depth) {
    Display_ChangeMode(width, height, frequency, depth);
  };
  // Only the answer 1 counts as yes; any other result of the question is taken as no.
  display.askYesNo = [](const char* text) { return InputQuery_ShowQuestion("", text) == 1; };
  GameLoad_SetDisplayHooks(display);
  // Describes the current room and its view 0 for the default projection. Without a current room
  // the reference goes back as constructed. The enabled and visible flags are passed beside the
  // sizes, so the receiver decides whether the view or the whole room applies.
  Graphics_SetProjectionReferenceSource([] {
    ProjectionReference reference;
    if (CRunRoom* room = Room_Current()) {
      const RoomView& view = room->m_views[0];
      reference.hasRoom = true;
      reference.roomWidth = room->m_width;
      reference.roomHeight = room->m_height;
      reference.viewsEnabled = room->m_viewsEnabled != 0;
      reference.view0Visible = view.visible != 0;
      reference.portWidth = static_cast<float>(view.portWidth);
      reference.portHeight = static_cast<float>(view.portHeight);
      reference.viewWidth = static_cast<float>(view.viewWidth);
      reference.viewHeight = static_cast<float>(view.viewHeight);
    }
    return reference;
  });

  Chunk_SetReader("SCPT", [](ChunkBlock& block, const ChunkPayload& chunk) {
    // A null payload makes the reader return false without calling Script_LoadChunk. The start and
    // size of the whole block go along with the chunk's own bytes, and the last argument is worked
    // out when the chunk is read, not when the reader is registered.
    const uint8_t* payload = block.Bytes(chunk.span.offset, chunk.span.length);
    const uint8_t* base = block.Bytes(0, block.Size());
    return payload && Script_LoadChunk(payload, chunk.span.length, base, block.Size(),
                                       GameData_HasCode() || Code_Compiled_IsNative());
  });
  Game_SetPrepareStep(PrepareStep::Scripts, Script_Prepare);
  FunctionLookupHooks lookup;
  lookup.scriptIndexOf = Script_IndexOf;
  lookup.extensionFindFunction = Extension_FindFunction;
  lookup.extensionArgCount = Extension_GetArgCount;
  Code_Function_SetLookupHooks(lookup);
  WireExtensions();
  // These finders turn a resource's name into its index for the constant resolver, which Main_Init
  // has handed to the compiler just before. Scripts use the same Script_IndexOf as the function
  // lookup above, so a script's name gives the same index as a constant and as a call.
  Code_Constant_SetResourceFinder(ConstantResource::Object, Object_Find);
  Code_Constant_SetResourceFinder(ConstantResource::Sound, Sound_Find);
  Code_Constant_SetResourceFinder(ConstantResource::Audio, Audio_FindSound);
  Code_Constant_SetResourceFinder(ConstantResource::Path, Path_Find);
  Code_Constant_SetResourceFinder(ConstantResource::TimeLine, TimeLine_Find);
  Code_Constant_SetResourceFinder(ConstantResource::Script, Script_IndexOf);
  Code_Constant_SetResourceFinder(ConstantResource::Room, Room_Find);
  VM_SetMessagePump(Win32_ProcessMessages);
  // A game waiting for a program it started keeps its window answering, and stops waiting when
  // the system asks it to stop.
  File_SetWaitPump([] {
    Win32_ProcessMessages();
    return !PlatformSystem::TerminationRequested();
  });

  Audio_InstallLoaderHooks();
  // Without a current room the speed is 0, so the audio side must be able to take 0 and not divide
  // by it unchecked.
  Audio_SetRoomSpeedHook([] { return Room_Current() ? Room_Current()->m_speed : 0; });

  ErrorReportHooks errors = Code_Error_Hooks();
  errors.clearInput = IO_Clear;
  errors.leaveFullscreen = Display_LeaveFullscreenForDialog;
  errors.setRoomChange = [](int32_t code) { g_Run.roomChangeCode = code; };
  errors.postQuit = [] { g_Running = 0; };
  Code_Error_SetHooks(errors);

  GameLoadHooks load = GameLoad_Hooks();
  // The loader runs InitQVSFunctions, not Main_Init, because its first step sets the save area.
  // Win32_GetSaveDirectory keeps the first folder it finds, built from the header's game name, so
  // asking before the header is read would fix the wrong folder for the whole run.
  load.initFunctions = InitQVSFunctions;
  load.readVirtualButtons = IO_ReadVirtualButtonsIni;
  // A name the code links to that nothing defines is a fatal error the player is shown.
  load.showFatalError = [](const char* text) { Code_Error_Show(text, true); };
  // No game data and no path: the player is asked for the game file. Choosing none ends the
  // process at once: nothing was started that a shutdown would have to stop.
  load.chooseGameFile = [] {
    std::string path;
    if (!Interaction_OpenFileDialog("All Files (*.*)|*.*", "", "", "", &path)) std::exit(1);
    return path;
  };
  GameLoad_SetHooks(load);

  InputHooks input;
  input.getCursorPos = [](int32_t* x, int32_t* y) {
    // Starting at 0 gives the caller a defined position even if the query leaves the values
    // untouched.
    int cx = 0, cy = 0;
    Window_GetCursorPosition(&cx, &cy);
    *x = cx;
    *y = cy;
  };
  input.pollGamepads = XInput_PollPads;
  input.freeGamepads = XInput_FreePads;
  input.updateVirtualButtons = IO_UpdateVirtualButtons;
  input.initVirtualButtons = IO_InitVirtualButtons;
  IO_SetHooks(input);

  WindowHooks window;
  window.dialogPump = Dialog_PumpModeless;
  window.letterboxOffset = Display_LetterboxOffset;
  window.pauseEvent = Services_RaisePauseEvent;
  Window_SetHooks(window);

  Dialog_Startup();
  // Message boxes and the error report share this function, so both leave fullscreen in the same
  // way before a dialog appears.
  MessageBox_SetLeaveFullscreen(Display_LeaveFullscreenForDialog);
  Dialog_SetCaptionSource(Window_GetCaption);
  ErrorDialog_Install();
  ErrorDialog_SetPumpHook(Win32_ProcessMessages);
  Object_SetEventNameHook(Event_GetShortName);

  // The game's window colour is the window's.
  OptionHooks options;
  options.setWindowColour = Window_SetColour;
  Option_SetHooks(options);

  // A non-zero "Debug" key of options.ini works like "-debug".
  OptionsIniHooks ini;
  // Overwrites the overlay flags that Main_Open took from the command line: on gives 2 and off
  // gives 0, whatever was there before.
  ini.setDebugMode = [](bool on) {
    g_CommandLine.debugMode = on;
    DebugOverlay_Flags = on ? 2 : 0;
  };
  ini.setTraceMode = [](bool on) {
    g_CommandLine.traceMode = on;
    // Main_Open has already given the VM the command line's trace mode, so changing the stored
    // option alone would have no effect; the VM has to be told again.
    VM_SetTrace(on);
  };
  Option_SetIniHooks(ini);

  // These helpers come last because WireGraphicsResources extends the run and loader tables set
  // above.
  WireGraphicsResources();
  WireHighScores();
  WireVirtualButtons();
  WireWorldBuiltins();
  WireNetworking();
}
