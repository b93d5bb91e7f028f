// The runner: loads a game file named on the command line or "data.win" beside the program.
#include "program/Program_Main.h"

int main(int argc, char** argv) { return Main_Run(argc, argv); }
