# Sourced by ./run and ./test: installs the Debian packages that are missing.
# Usage: ensure_packages PKG...   (returns non-zero when apt fails; callers
# may test it, so nothing here relies on errexit)

ensure_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      sudo=(sudo)
    else
      echo "Missing packages: ${missing[*]}; run this as root or install sudo." >&2
      return 1
    fi
  fi
  echo "Installing: ${missing[*]}"
  # Wait for another apt or dpkg run to finish rather than fail at once.
  local apt=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
  "${sudo[@]}" "${apt[@]}" update -qq || return 1
  "${sudo[@]}" "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
}

# What building the program needs.
# (gettext: msgfmt, for tuvra-cli's catalogues.)
BUILD_PACKAGES=(cmake make g++ gettext qt6-base-dev libgl-dev qt6-translations-l10n)
# Fonts with Cyrillic letters, DejaVu Sans Condensed among them, so the
# Russian texts render and keep within their places on a bare machine.
FONT_PACKAGES=(fonts-dejavu-core fonts-dejavu-extra)
# What the program needs at run time beyond Qt's own libraries: the
# Wayland platform, so that it runs natively on a Wayland desktop.
RUNTIME_PACKAGES=(qt6-wayland)
# The tests of the real program on desktops: headless Wayland compositors
# (sway, weston), typing and pictures there (wtype, grim), the X11 liveness
# probe and the window manager's close (python3-xlib, with the system's
# python3) and comparing pictures (imagemagick).
DESKTOP_TEST_PACKAGES=(sway weston grim wtype python3 python3-xlib imagemagick)
# What checking the Debian package needs (dpkg-shlibdeps comes with
# dpkg-dev, which lintian pulls in).
PACKAGING_PACKAGES=(dpkg-dev file lintian desktop-file-utils appstream)
# The command line's tests: promtool (prometheus) checks the metrics text.
CLI_TEST_PACKAGES=(prometheus)
