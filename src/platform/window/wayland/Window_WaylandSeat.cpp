// libwayland-client is opened only when the video layer is about to try its Wayland driver:
// headless runs never load it here.
#include "platform/window/wayland/Window_WaylandSeat.h"

#include <wayland-client.h>

#include <cstring>

#include "platform/library/Library_Dependency.h"

namespace {

// The list is expanded twice, for the members of WaylandFunctions and for resolving them, so a
// symbol used through g_wl has to be named here.
#define WAYLAND_SEAT_FUNCTIONS(X)                                                                              \
  X(wl_display_connect) X(wl_display_disconnect) X(wl_display_roundtrip) X(wl_proxy_marshal_flags) \
  X(wl_proxy_add_listener) X(wl_proxy_destroy) X(wl_proxy_get_version) X(wl_registry_interface)

struct WaylandFunctions {
  WAYLAND_SEAT_FUNCTIONS(PLATFORM_DEPENDENCY_MEMBER)
};

WaylandFunctions g_wl;

bool LoadWayland() {
  static PlatformLibrary::Dependency library("libwayland-client.so.0");
  // Tried once per process: a failed load is remembered too, and later probes return Unreachable
  // without trying again.
  static const bool ok = library.Load() && PLATFORM_DEPENDENCY_RESOLVE_ALL(library, g_wl, WAYLAND_SEAT_FUNCTIONS);
  return ok;
}

void OnGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
  if (std::strcmp(interface, "wl_seat") == 0) *static_cast<bool*>(data) = true;
}

// libwayland aborts when an event arrives for a null listener entry, so the removal event needs a
// handler even though it changes nothing.
void OnGlobalRemoved(void*, wl_registry*, uint32_t) {}

}  // namespace

WaylandSeat WaylandSeat_Probe() {
  if (!LoadWayland()) return WaylandSeat::Unreachable;
  wl_display* display = g_wl.wl_display_connect(nullptr);
  if (!display) return WaylandSeat::Unreachable;
  // wl_display_get_registry, through the library's table rather than the header's inline call.
  auto* proxy = reinterpret_cast<wl_proxy*>(display);
  wl_proxy* registry = g_wl.wl_proxy_marshal_flags(proxy, WL_DISPLAY_GET_REGISTRY, g_wl.wl_registry_interface,
                                                   g_wl.wl_proxy_get_version(proxy), 0, nullptr);
  bool seat = false;
  static const wl_registry_listener listener = {OnGlobal, OnGlobalRemoved};
  // The order matters: the listener is attached before the roundtrip, which sends the registry
  // request and dispatches the announced globals to OnGlobal before it returns. Only then does a
  // false `seat` mean that none was offered.
  const bool answered = registry &&
                        g_wl.wl_proxy_add_listener(registry, reinterpret_cast<void (**)(void)>(
                                                                 const_cast<wl_registry_listener*>(&listener)),
                                                   &seat) == 0 &&
                        g_wl.wl_display_roundtrip(display) >= 0;
  if (registry) g_wl.wl_proxy_destroy(registry);
  g_wl.wl_display_disconnect(display);
  // A failure at any step leaves `seat` false as well, so it is told apart here from a compositor
  // without a seat.
  if (!answered) return WaylandSeat::Unreachable;
  return seat ? WaylandSeat::Offered : WaylandSeat::Missing;
}
