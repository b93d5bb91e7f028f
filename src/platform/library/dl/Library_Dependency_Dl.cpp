#include <dlfcn.h>

#include "core/Console_Log.h"
#include "platform/library/Library_Dependency.h"

namespace PlatformLibrary {

bool Dependency::Load() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_handle) return true;
  // Never closed: toolkits such as GTK cannot be unloaded once started.
  m_handle = dlopen(m_fileName, RTLD_NOW | RTLD_LOCAL);
  if (!m_handle) {
    const char* why = dlerror();
    if (!m_reported)
      g_pConsoleError->Log("The library %s could not be loaded: %s\n", m_fileName, why ? why : "unknown reason");
    m_reported = true;
  }
  return m_handle != nullptr;
}

void* Dependency::Find(const char* name) const {
  if (!m_handle) return nullptr;
  // Also found in the libraries it depends on (GLib's functions through GTK's).
  void* function = dlsym(m_handle, name);
  if (!function) g_pConsoleError->Log("The library %s has no function %s\n", m_fileName, name);
  return function;
}

}  // namespace PlatformLibrary
