// The runner: loads a game file named on the command line or "data.win" beside the program.
#include "core/Console_Log.h"

int main(int, char**) {
  g_pConsoleOutput->Log("Runner starting\n");
  return 0;
}
