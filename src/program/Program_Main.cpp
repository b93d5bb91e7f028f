#include "program/Program_Main.h"
#include "program/Program_Modules.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/Function_Sound.h"
#include "audio/Sound_Main.h"
#include "core/compiler/Code_Check.h"
#include "core/compiler/Code_Constant.h"
#include "core/code/Code_Object.h"
#include "core/code/Script_Main.h"
#include "core/vm/Code_VM.h"
#include "core/Console_Log.h"
#include "core/Memory_Manager.h"
#include "core/code/Error_Report.h"
#include "core/Function_Math.h"
#include "core/Function_Table.h"
#include "core/text/Text_Crc32.h"
#include "core/variables/Variable_Access.h"
#include "graphics/sprites/Background_Main.h"
#include "graphics/debug/Debug_Overlay.h"
#include "graphics/device/Colour_Draw.h"
#include "graphics/text/Font_Main.h"
#include "builtins/Function_Graphics.h"
#include "graphics/device/Graphics_Display.h"
#include "graphics/device/Graphics_Frame.h"
#include "graphics/sprites/Sprite_Main.h"
#include "graphics/particles/Function_Particle.h"
#include "graphics/particles/Particle_Main.h"
#include "graphics/d3d/Function_D3D.h"
#include "graphics/vertex/Vertex_Buffer.h"
#include "graphics/vertex/Vertex_Format.h"
#include "graphics/shaders/Function_Shader.h"
#include "library/File_System.h"
#include "library/Function_Buffer.h"
#include "library/Function_Data_Structures.h"
#include "library/Function_File.h"
#include "builtins/Function_Misc.h"
#include "builtins/actions/Function_Action.h"
#include "builtins/resources/Function_Resource.h"
#include "library/LoadSave_Paths.h"
#include "physics/Function_Physics.h"
#include "platform/dialog/Dialog_Service.h"
#include "platform/files/Platform_Files.h"
#include "platform/shader/Shader_Compiler.h"
#include "platform/system/System_Exit.h"
#include "platform/window/Window_Events.h"
#include "platform/window/Window_Platform.h"
#include "net/dplay/Function_DPlay.h"
#include "net/http/Http_Client.h"
#include "net/manager/Function_Networking.h"
#include "net/manager/Networking_Manager.h"
#include "net/steam/Function_Steam.h"
#include "net/steam/Steam_Main.h"
#include "shell/Function_Dialog.h"
#include "shell/Function_Input.h"
#include "shell/Gamepad_Pads.h"
#include "shell/HighScore_Table.h"
#include "input/IO_Input.h"
#include "settings/Settings_CommandLine.h"
#include "settings/Settings_Paths.h"
#include "shell/Window_Main.h"
#include "shell/debugger/Debug_Form.h"
#include "shell/debugger/Debug_Net.h"
#include "shell/services/Services_Main.h"
#include "world/builtins/Function_Game.h"
#include "world/gamedata/Game_Header.h"
#include "world/gamedata/Game_Load.h"
#include "world/saves/Game_Save.h"
#include "world/motion/Motion_Grid.h"
#include "world/objects/Object_Lists.h"
#include "world/objects/Object_Main.h"
#include "world/motion/Path_Main.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Run_Global.h"
#include "world/run/Run_Hooks.h"
#include "world/run/Run_Main.h"
#include "world/rooms/Transition_Registry.h"
#include "world/variables/Variable_BuiltIn.h"
#include "world/run/World_Directory.h"

namespace {

constexpr uint32_t kInfoRoaming = 0x2000;
constexpr int kStandardSeed = 2101988;

char g_commandLine[kCommandLineCapacity];
std::string g_saveDirectory;
bool g_saveDirectoryKnown = false;

void Log(const char* text) { g_pConsoleOutput->Log("%s", text); }

// Asked while shaders compile during loading, outside the message pump: quitting then ends the
// compile under way and skips the others.
bool QuitRequested() { return PlatformSystem::TerminationRequested() || Window_QuitPending(); }

// What must not outlive the process however it ends: the display's mode from before the game
// changed it, the run's temporary folder, and the half-written files of writes the game has not
// finished (a fatal error's exit has closed and put in place the game's files before this runs).
// All are done already after an orderly shutdown.
void ExitCleanup() {
  Display_RestoreMode();
  File_Quit();
  PlatformFiles::DropUnfinishedWrites();
}

std::string ProgramFolder() {
  std::string path = Win32_GetProgramPath();
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool IsPlainFile(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;  // links are skipped
  return (st.st_mode & S_IWUSR) != 0;  // read-only files are left alone
}

// The folders of a name read with "@" as the separator; false when a part is empty, "." or "..".
bool SplitAtName(const std::string& name, std::vector<std::string>* parts) {
  size_t start = 0;
  while (true) {
    size_t at = name.find('@', start);
    std::string part = name.substr(start, at == std::string::npos ? std::string::npos : at - start);
    if (part.empty() || part == "." || part == "..") return false;
    parts->push_back(part);
    if (at == std::string::npos) return true;
    start = at + 1;
  }
}

// Moves folder/a@b@c to folder/a/b/c, creating the folders; an existing file is never replaced.
void MoveAtFile(const std::string& folder, const std::string& name) {
  std::vector<std::string> parts;
  if (!SplitAtName(name, &parts)) return;
  std::string target = folder;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    target += "/" + parts[i];
    mkdir(target.c_str(), 0755);  // an existing folder is fine
  }
  target += "/" + parts.back();
  renameat2(AT_FDCWD, (folder + "/" + name).c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
}

// The game's folder and the save area for the file-path sandbox; the save area is known once the
// header has named the game.
void SetFileAreas() {
  LoadSave_SetGameDirectory(Win32_GetGameDirectory());
  if (const char* save = Win32_GetSaveDirectory()) LoadSave_SetSaveDirectory(std::string(save, std::strlen(save) - 1).c_str());
}

// A relative game file name names a file in the working folder; the game folder, working_directory
// and the file sandbox need that folder as an absolute path (a bare name would otherwise have no
// folder at all). The folder is resolved as the system resolves it, ".." after a linked folder
// included; the file's own name is kept as given.
std::string AbsoluteGameDataPath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  size_t slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  char resolved[PATH_MAX];
  if (realpath(folder.c_str(), resolved)) return std::string(resolved) + (resolved[1] ? "/" : "") + name;
  std::string current = PlatformFiles::CurrentDirectory();
  return current.empty() ? path : current + "/" + path;
}

// The replacements that an earlier run, killed while it wrote, left in the save area.
void RemoveStaleWrites() {
  if (const char* save = Win32_GetSaveDirectory()) PlatformFiles::RemoveStaleWrites(save);
}

// Said once at start, so that a player whose saves go nowhere learns why.
void ReportMissingSaveFolder() {
  const char* save = Win32_GetSaveDirectory();
  if (!save) {
    Log("No save folder: the user has no home folder; the game cannot save files\n");
  } else if (!PlatformFiles::DirectoryCanBeMade(save)) {
    std::string folder(save, std::strlen(save) - 1);  // without the closing separator
    g_pConsoleOutput->Log("No save folder: %s cannot be made; the game cannot save files\n", folder.c_str());
  }
}

}  // namespace

void Main_BuildCommandLine(int argc, char** argv, char* out, unsigned capacity) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    if (i > 0) line += ' ';
    std::string arg = argv[i] ? argv[i] : "";
    bool quote = arg.empty() || arg.find_first_of(" \t") != std::string::npos;
    line += quote ? "\"" + arg + "\"" : arg;
  }
  size_t n = std::min<size_t>(line.size(), capacity - 1);
  std::memcpy(out, line.data(), n);
  out[n] = '\0';
}

const char* Win32_GetSaveDirectory() {
  if (!g_saveDirectoryKnown) {
    bool roaming = g_GameHeader.present && (g_GameHeader.infoFlags & kInfoRoaming);
    g_saveDirectory = LoadSave_SaveDirectoryFor(g_GameHeader.gameName.c_str(), roaming);
    g_saveDirectoryKnown = !g_saveDirectory.empty();
    if (g_saveDirectoryKnown) g_saveDirectory += "/";
  }
  return g_saveDirectoryKnown ? g_saveDirectory.c_str() : nullptr;
}

void Main_ExpandAtFiles() {
  std::string folder = ProgramFolder();
  if (folder.empty()) return;
  folder.pop_back();  // the closing separator
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.find('@') != std::string::npos && name[0] != '.' && IsPlainFile(folder + "/" + name)) {
      names.push_back(name);
    }
  }
  closedir(dir);
  for (const std::string& name : names) MoveAtFile(folder, name);
}

bool Main_Init() {
  Crc32_InitTable();
  File_Init();
  Draw_Init();
  Code_Constant_SetServicesRegistrar(Services_RegisterConstants);
  Code_Constant_InitBuiltIns(g_CommandLine.steam);
  Window_InitViewMappings();
  Run_InitGlobals();
  Sound_InitPlatform();
  Variable_BuiltIn_Init();
  World_Init();
  Path_Init();
  Score_Reset();
  Run_ClearPending();
  VM_InstallHooks();
  Code_Compile_SetConstantResolver(Code_Constant_Resolve);
  Main_WireModules();
  Win32_ProcessMessages();
  return true;
}

void InitQVSFunctions() {
  struct Family {
    const char* label;
    void (*init)();
  };
  // The high-score table and the services read their files from the save area, which the header
  // has just named.
  SetFileAreas();
  const Family families[] = {
      {"HighScore..", Score_Load},
      {"Game..", Function_Game_Init},
      {"Math..", Function_Math_Init},
      {"Graphic..", Graphics_RegisterFunctions},
      {"Action..", Function_Action_Init},
      {"File..", Function_File_Init},
      {"Resource..", Function_Resource_Init},
      {"Interaction..",
       [] {
         Function_Interaction_Init();
         Function_Dialog_Init();
         Function_HighScore_Init();
       }},
      {"3D..", D3D_RegisterFunctions},
      {"Particle..", Particle_RegisterFunctions},
      {"Misc..", Function_Misc_Init},
      {"DS..", Function_Data_Structures_Init},
      {"Sound..", Function_Sound_Init},
      {"DPlay..", Function_DPlay_Init},
      {"Physics..", Function_Physics_Init},
      {"Gamepad..", Function_Gamepad_Init},
      {"Buffers..",
       [] {
         Function_Buffer_Init();
         VertexBuffer_RegisterFunctions();
       }},
      {"Networking..", Function_Networking_Init},
      {"Shaders..",
       [] {
         Shader_RegisterFunctions();
         VertexFormat_RegisterFunctions();
         Function_Steam_Init();
       }},
      {"Nimbo..", Services_Init},
  };
  for (const Family& family : families) {
    Log(family.label);
    if (family.init) family.init();
  }
  Log("Fini\n");
}

// Only a game built for debugging has a debug server; it listens on the loopback address unless
// the command line names another.
void StartDebugServer() {
  if (g_GameHeader.debugFlag != 0 || DebugNet_ServerRunning()) return;
  Log("Start Server\n");
  if (!DebugNet_StartServer(g_CommandLine.debugAddress, g_CommandLine.debugPort))
    g_pConsoleOutput->Log("The debug server could not be started on port %d\n", g_CommandLine.debugPort);
}

bool Main_StartUp() {
  if (!RunnerLoadGame()) {
    Log("No game data could be read\n");
    return false;
  }
  // The file actually loaded (the program itself when it carries the game, or the chosen file)
  // is the game data path, so the game folder is the folder of the game that runs.
  g_GameDataPath = AbsoluteGameDataPath(GameData_Path());
  Variable_TakeWorkingDirectory(g_GameDataPath.c_str());
  Log("Get Resolution\n");
  if (!Runner_ReadHeaderChunks()) {
    g_pConsoleOutput->Log("%s\n", GameData_LastError().c_str());
    return false;
  }
  SetFileAreas();
  ReportMissingSaveFolder();
  RemoveStaleWrites();
  if (g_GameHeader.displayName.size()) Window_SetCaption(g_GameHeader.displayName.c_str(), true);
  Log("Create Window\n");
  bool windowMade = Window_Create(static_cast<int>(g_GameHeader.windowWidth),
                                  static_cast<int>(g_GameHeader.windowHeight), g_GameHeader.infoFlags);
  Log("Init Graphics\n");
  if (!windowMade) {
    // Without a window nothing can be drawn: say why, rather than ask about colour modes of a
    // display that is not there.
    std::string why = Window_StartError();
    Common_ShowMessageBox(("The game's window could not be opened" + (why.empty() ? "" : ": " + why) + ".").c_str());
  }
  if (!windowMade || !Runner_InitDisplay()) {
    Log("Graphics could not be started\n");
    return false;
  }
  Log("IO Init\n");
  IO_Init();
  Log("Process Messages\n");
  Win32_ProcessMessages();
  Log("Splash!\n");
  Log("Start Frame\n");
  if (Run_Hooks().beginFrame) Run_Hooks().beginFrame();
  Log("Part Create Textures\n");
  Particle_CreateTextures();
  Log("Debug Init Remote Interface\n");
  DebugNet_Init();
  DebugForm_Install();
  Log("VM Init\n");
  VM_Init();
  StartDebugServer();
  Log("Create Score Form\n");
  Log("Create Load Form\n");
  Log("Create Error Form\n");
  Log("Do The Work\n");
  return PrepareGame();
}

bool PrepareGame() {
  std::srand(kStandardSeed);
  if (!LoadGameData()) {
    g_pConsoleOutput->Log("%s\n", GameData_LastError().c_str());
    Log("Failed to load the game\n");
    return false;
  }
  Variable_CreateGlobals();
  Log("PrepareGame()\n");
  if (!Runner_PrepareModules()) return false;
  Log("Run_Start\n");
  Run_Start();
  return true;
}

void Main_StopInputAndSound() {
  IO_Shutdown();
  Sound_QuitHardware();
}

void Main_Shutdown() {
  Services_Shutdown();
  DebugNet_StopServer();
  Steam_Shutdown();
  Http_Shutdown();
  Score_SaveOnExit();
  Code_Constant_Free();
  Code_Function_Free();
  Code_FreeScriptArguments();
  Run_SetCurrentRoom(nullptr);
  MotionGrid_FreeAll();
  GameSave_ClearQueue();
  Room_FreeAll();
  Instance_FreeAll();
  Run_FreeCarriedInstances();
  Object_FreeEventLists();
  Object_FreeAll();
  Particle_Shutdown();
  File_Quit();
  Script_Shutdown();
  Variable_FreeAll();
  Function_File_Quit();
  Transition_FreeAll();
  Sound_Free();
  DPlay_Free();
  Font_FreeAll();
  Font_FreeDefault();
  Sprite_ShutdownHook();
  Sprite_FreeAll();
  Background_FreeAll();
  VertexBuffer_DeleteAll();
  Graphics_ShutdownDevice();
  Window_Destroy();
  Sound_WaitHardwareClosed();
  // Last, with the window gone: peers may take some seconds more over what the game sent them.
  Networking_Shutdown();
}

void Main_InstallExitCleanup() {
  PlatformSystem::InstallExitCleanup(ExitCleanup);
  MemoryManager::SetExitCleanup(PlatformSystem::RunExitCleanup);
  DialogService_SetStopNotice(PlatformSystem::TerminationNotice());
  ShaderCompiler_SetStopCheck(QuitRequested);
}

bool Main_Open(int argc, char** argv, bool* started) {
  // Before the exit cleanup takes over the signals that end the process: a write past the file
  // size limit is then a failed write, reported as a full disk is.
  PlatformFiles::FailWritesPastSizeLimit();
  Main_InstallExitCleanup();
  Main_BuildCommandLine(argc, argv, g_commandLine, sizeof g_commandLine);
  Main_ExpandAtFiles();
  std::string dataWin = ProgramFolder() + "data.win";
  if (FILE* f = std::fopen(dataWin.c_str(), "rbe")) {
    std::fclose(f);
    g_GameDataPath = dataWin;
  }
  Main_ParseCommandLine(g_commandLine);
  g_GameDataPath = AbsoluteGameDataPath(g_GameDataPath);
  Console_SetOutputLogFile(g_CommandLine.debugOutputEnabled ? g_CommandLine.debugOutputFile : "");
  Console_SetErrorLogFile(g_CommandLine.outputLogEnabled ? g_CommandLine.outputLogFile : "");
  Code_SetVirtualMachineOn(g_CommandLine.runOnVM);
  VM_SetTrace(g_CommandLine.traceMode);
  DebugOverlay_Flags = static_cast<uint32_t>(g_CommandLine.debugOverlayFlags);
  Code_Error_SetDialogOn(!g_CommandLine.errorDialogOff);
  Option_SetInAWindow(g_CommandLine.inAWindow);
  GameData_SetPath(g_GameDataPath);
  GameData_SetProgramPath(Win32_GetProgramPath());
  if (!Main_Init()) return false;
  *started = Main_StartUp();
  return true;
}

void Main_Close() {
  Run_StopGame();
  Main_StopInputAndSound();
  Main_Shutdown();
}

int Main_Run(int argc, char** argv) {
  bool started = false;
  if (!Main_Open(argc, argv, &started)) return 0;
  // A start-up that fails still shuts down in order, then reports failure to the caller.
  while (g_Running == 1) {
    Run_Frame();
    Win32_ProcessMessages();
    // A termination request from the system ends the loop like closing the window.
    if (PlatformSystem::TerminationRequested()) g_Running = 0;
  }
  Main_Close();
  return started ? 0 : 1;
}
