#!/usr/bin/env bash
# Installs the Debian packages the build, the engine and its tests need.
# Idempotent and quiet when everything is already present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config lld
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsdl2-dev libgl-dev libgl1-mesa-dri libegl-mesa0 libpng-dev libjpeg-dev libgif-dev zlib1g-dev
  libjson-c-dev libopenal-dev libalut-dev libvorbisidec-dev libogg-dev libmpg123-dev
  libbox2d-dev libcurl4-openssl-dev libffi-dev libgtk-3-dev glslang-dev spirv-tools spirv-cross
  libspirv-cross-c-shared-dev libfreetype-dev libfontconfig-dev libcdio-dev fonts-dejavu-core xvfb python3 openssl
  # The virtual machine's benchmark runs Lua 5.4 and LuaJIT inside its own process.
  liblua5.4-dev libluajit-5.1-dev
  # libX11 with its keyboard extension (NumLock, the layout and the pointer on the X server).
  libx11-dev
  # Opened by name when first used rather than linked (src/platform/library/Library_Dependency.h).
  libgtk-3-0 libcurl4 libspirv-cross-c-shared0 libfreetype6 libfontconfig1 libcdio19
  # The Wayland client library, which asks the compositor whether it offers a seat before SDL's
  # Wayland driver is tried: the headers, and the library it opens when first used.
  libwayland-dev libwayland-client0
  # A window manager that frames its windows, for the tests of full screen beside a dock.
  metacity
  # A tiling manager, one with a panel and title bars, and openbox: each holds and places a window
  # its own way, and the window-placement tests run the game under every one.
  i3-wm awesome openbox
  # The managers of the GNOME and KDE desktops on X, which most players run, with KDE's own window
  # frames: the placement tests run under them too. kwin brings about 130 packages (29 MB to fetch,
  # 175 MB installed, about 30 s to install here), far within a CI run's time.
  mutter kwin-x11 kwin-style-breeze
  # Two more the placement tests run under: twm, the classic manager that frames windows with title
  # bars and announces nothing of itself, and evilwm, a minimal one with no title bars, only a
  # thin border.
  twm evilwm
  # Eight more the placement tests run under, each holding and placing windows its own way: xfwm4
  # and marco (the Xfce and MATE desktops' managers), fluxbox, icewm, fvwm3 and jwm (stacking ones
  # that frame their windows), and bspwm and herbstluftwm (tiling ones).
  xfwm4 marco fluxbox icewm fvwm3 jwm bspwm herbstluftwm
  # Three more: lwm (a minimal one with a title frame), xmonad (tiling, a 1 px border drawn on the
  # window itself, nothing announced of itself) and spectrwm (tiling, which floats a window of fixed
  # size and makes none of the moves it is asked for).
  lwm xmonad spectrwm
  # marco reads its settings' schemas from here and does not start without them.
  mate-settings-daemon-common
  # dbus-run-session: xfwm4 and marco each run on a message bus of the test's own.
  dbus
  # The desktop's opener (xdg-open), which execute_shell and the web-link built-ins start.
  xdg-utils
  # The keyboard and pointer tests change the layout of a private X server and type and move the
  # pointer through XTest, as remote desktops and automation tools do.
  x11-xkb-utils xdotool
  # RandR, through which the display-settings layer changes the X display's mode: the headers, and
  # the library it opens when first used.
  libxrandr-dev libxrandr2
  # The input extension's event records, in which the window reads the pointer where the X server
  # puts it; and RECORD (libXtst), through which the tests count the requests sent to the server.
  libxi-dev libxtst-dev
  # A sound server of the tests' own, killed under a running game to take its audio output away.
  pulseaudio
  # Headless Wayland compositors for the tests of Wayland sessions: weston (no seat, with XWayland)
  # and sway (a seat, tiling).
  weston xwayland sway
  # mkfs.btrfs: the file-writer tests make a small copy-on-write file system (btrfs on a loop
  # device, in a private mount namespace) to fill up under the save area.
  btrfs-progs
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
