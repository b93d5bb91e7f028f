// Where the build put the programs and the library that tests start or load. They are defined in
// one small source the build writes, so that no test file depends on where the build folder is.
#pragma once

namespace testsupport {

extern const char* const kRunnerProgram;
extern const char* const kGameProgram;
extern const char* const kExternalTestLibrary;

}  // namespace testsupport
