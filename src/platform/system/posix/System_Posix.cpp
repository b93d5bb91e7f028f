// The system queries over POSIX and Linux interfaces.
#include <ifaddrs.h>
#include <malloc.h>
#include <net/if.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/utsname.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/system/System_Platform.h"

namespace PlatformSystem {

bool KernelVersion(int32_t* major, int32_t* minor) {
  utsname name {};
  if (uname(&name) != 0) return false;
  char* end = nullptr;
  long first = std::strtol(name.release, &end, 10);
  if (end == name.release || *end != '.') return false;
  long second = std::strtol(end + 1, nullptr, 10);
  *major = static_cast<int32_t>(first);
  *minor = static_cast<int32_t>(second);
  return true;
}

std::string UserLanguage() {
  const char* locale = nullptr;
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) {
      locale = value;
      break;
    }
  }
  if (!locale) return "";
  std::string language;
  for (const char* p = locale; std::isalpha(static_cast<unsigned char>(*p)); ++p) {
    language += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  }
  if (language == "c" || language == "posix") return "";
  return language;
}

bool NetworkConnected() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool connected = false;
  for (ifaddrs* entry = list; entry && !connected; entry = entry->ifa_next) {
    if (!entry->ifa_addr || (entry->ifa_flags & IFF_LOOPBACK) || !(entry->ifa_flags & IFF_UP)) continue;
    int family = entry->ifa_addr->sa_family;
    connected = family == AF_INET || family == AF_INET6;
  }
  freeifaddrs(list);
  return connected;
}

bool SetProcessPriority(Priority priority) {
  int nice = 0;
  switch (priority) {
    case Priority::Idle: nice = 19; break;
    case Priority::Lowest: nice = 10; break;
    case Priority::BelowNormal: nice = 5; break;
    case Priority::Normal: nice = 0; break;
    case Priority::AboveNormal: nice = -5; break;
    case Priority::Highest: nice = -10; break;
  }
  return setpriority(PRIO_PROCESS, 0, nice) == 0;
}

void ReturnLargeBlocksWhenFreed() {
#ifdef M_MMAP_THRESHOLD
  // Setting the threshold also stops the allocator from raising it (and the trim threshold) by
  // itself; the heap's free top is kept up to a few megabytes, or a block that comes and goes
  // there (a string built step by step) would be trimmed and faulted in again every time.
  mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 4 * 1024 * 1024);
  // A software rasteriser copies its state for every draw that changes texture or blending into
  // blocks it frees when the frame's draws are done: tens of megabytes a frame at the top of the
  // heap. Trimmed back to a few megabytes, that top was faulted in again page by page every frame
  // (three quarters of a particle-heavy frame's CPU time); growing the heap by a large pad and
  // keeping that much of its free top costs no resident memory until it is written.
  mallopt(M_TOP_PAD, 64 * 1024 * 1024);
#endif
}

}  // namespace PlatformSystem
