/*
 * Keeps one replaceable drive pointer, looked up afresh on each Current call.
 */
#include "platform/cd/CD_Drive.h"

namespace CDDrive {
namespace {
Drive* g_installed = nullptr;
}

Drive& Current() { return g_installed ? *g_installed : SystemDrive(); }
void Install(Drive* drive) { g_installed = drive; }

}  // namespace CDDrive
