# Sourced by ./build-windows and scripts/test-windows: Qt and GoogleTest for
# Windows (mingw-w64), built from Debian's sources once per machine and kept
# outside the clone, like an installed package. Each prefix is named by its
# version and a key over everything that went into it (options, patches,
# toolchain, compiler), so a change builds a new one and an old clone keeps
# finding its own.
#
# ensure_windows_deps sets MINGW_QT_PREFIX and MINGW_GTEST_PREFIX.
# TUVRA_CACHE chooses the cache folder, JOBS the parallel jobs.

WINDOWS_PACKAGES=(cmake ninja-build mingw-w64 g++-mingw-w64-x86-64-posix
  binutils-mingw-w64-x86-64 qt6-base-dev-tools qt6-base-dev googletest
  dpkg-dev xz-utils qt6-translations-l10n)

windows_here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
windows_toolchain="$windows_here/cmake/mingw-w64-x86_64.cmake"

windows_cache_dir() {
  local dir=${TUVRA_CACHE:-/var/cache/tuvra}
  if ! mkdir -p "$dir" 2>/dev/null || [ ! -w "$dir" ]; then
    dir=${XDG_CACHE_HOME:-$HOME/.cache}/tuvra
    mkdir -p "$dir"
  fi
  echo "$dir"
}

windows_compiler_id() {
  x86_64-w64-mingw32-g++-posix -dumpfullversion
  dpkg-query -W -f='${Version}\n' mingw-w64-x86-64-dev g++-mingw-w64-x86-64-posix
}

# The options Qt is configured with; part of the cache key.
windows_qt_options() {
  cat <<EOF
-GNinja
-DCMAKE_BUILD_TYPE=Release
-DBUILD_SHARED_LIBS=OFF
-DQT_HOST_PATH=/usr
-DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
-DQT_QMAKE_TARGET_MKSPEC=win32-g++
-DQT_BUILD_EXAMPLES=OFF
-DQT_BUILD_TESTS=OFF
-DQT_BUILD_BENCHMARKS=OFF
-DFEATURE_sql=OFF
-DFEATURE_network=OFF
-DFEATURE_dbus=OFF
-DFEATURE_opengl=OFF
-DFEATURE_vulkan=OFF
-DFEATURE_tabletevent=OFF
-DFEATURE_printsupport=OFF
-DFEATURE_concurrent=OFF
-DFEATURE_xml=OFF
-DFEATURE_system_zlib=OFF
-DFEATURE_zstd=OFF
EOF
}

# The Debian archives that apt uses (one-line and deb822 sources), as
# one-line deb-src entries.
windows_deb_src() {
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] && awk '$1 == "deb" && /debian/ { $1 = "deb-src"; print }' "$file"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] && awk '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && uris ~ /debian/ && enabled != "no") {
          n = split(uris, u, " "); m = split(suites, s, " ")
          for (i = 1; i <= n; i++) for (j = 1; j <= m; j++)
            print "deb-src " (signed != "" ? "[signed-by=" signed "] " : "") u[i] " " s[j] " " components
        }
        types = uris = suites = components = signed = enabled = ""
      }
      /^[ \t]*$/ { flush(); next }
      /^#/ { next }
      { key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^ +/, "") }
      key == "types" { types = $0 } key == "uris" { uris = $0 } key == "suites" { suites = $0 }
      key == "components" { components = $0 } key == "signed-by" { signed = $0 } key == "enabled" { enabled = $0 }
      END { flush() }' "$file"
  done
}

# Runs a builder once per prefix and machine: the first caller builds under
# the lock, one that comes meanwhile waits and then finds the prefix done.
# The subshell keeps errexit in force inside the builder.
windows_build_once() {
  local prefix=$1 lock=$2; shift 2
  [ -f "$prefix/.complete" ] && return 0
  (
    flock 9
    [ -f "$prefix/.complete" ] && exit 0
    "$@"
    touch "$prefix/.complete"
  ) 9>"$lock"
}

windows_key() {
  { "$@"; } | sha256sum | cut -c1-12
}

ensure_windows_qt() {
  local cache; cache=$(windows_cache_dir)
  local version; version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev-tools)
  local upstream=${version%%+*}
  local patches=("$windows_here"/scripts/qt-patches/*.patch)
  local key; key=$(windows_key eval 'echo "$version"; windows_qt_options; cat "${patches[@]}" "$windows_toolchain"; windows_compiler_id')
  MINGW_QT_PREFIX="$cache/qt-$upstream-mingw-$key"
  windows_build_once "$MINGW_QT_PREFIX" "$cache/qt.lock" build_windows_qt "$cache" "$key" "$version"
}

build_windows_qt() {
  local cache=$1 key=$2 version=$3
  local patches=("$windows_here"/scripts/qt-patches/*.patch)
  echo "== Qt $version for mingw: building once into $MINGW_QT_PREFIX"
  local started=$SECONDS
  local src="$cache/src" work="$cache/build-qt-$key"
  mkdir -p "$src/apt/lists/partial" "$src/apt/parts"
  if [ ! -f "$src/qt6-base_$version.dsc" ]; then
    # A private source list: apt's own Debian archives and suites as deb-src,
    # leaving /etc/apt alone.
    windows_deb_src >"$src/apt/sources.list"
    [ -s "$src/apt/sources.list" ] || { echo "no Debian archive in apt's sources" >&2; return 1; }
    local apt_opts=(-o "Dir::Etc::SourceList=$src/apt/sources.list"
      -o "Dir::Etc::SourceParts=$src/apt/parts" -o "Dir::State::Lists=$src/apt/lists")
    apt-get "${apt_opts[@]}" update -qq
    (cd "$src" && apt-get "${apt_opts[@]}" source --download-only -qq "qt6-base=$version")
  fi
  rm -rf "$work" "$MINGW_QT_PREFIX"
  mkdir -p "$work"
  dpkg-source --no-check -x "$src/qt6-base_$version.dsc" "$work/qtbase" >"$work/unpack.log" 2>&1 \
    || { tail -20 "$work/unpack.log"; return 1; }
  local patch
  for patch in "${patches[@]}"; do
    patch -d "$work/qtbase" -p1 --forward --quiet <"$patch"
  done
  local options; mapfile -t options < <(windows_qt_options)
  cmake -S "$work/qtbase" -B "$work/build" "${options[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$windows_toolchain" \
    -DCMAKE_INSTALL_PREFIX="$MINGW_QT_PREFIX" >"$work/configure.log" 2>&1 \
    || { tail -40 "$work/configure.log"; return 1; }
  cmake --build "$work/build" -j"${JOBS:-$(nproc)}" >"$work/build.log" 2>&1 \
    || { grep -m5 -B2 -A10 'error' "$work/build.log"; return 1; }
  cmake --install "$work/build" >"$work/install.log" 2>&1 || { tail -20 "$work/install.log"; return 1; }
  rm -rf "$work"
  echo "== Qt for mingw built in $((SECONDS - started)) s"
}

ensure_windows_gtest() {
  local cache; cache=$(windows_cache_dir)
  local version; version=$(dpkg-query -W -f='${Version}' googletest)
  local key; key=$(windows_key eval 'echo "$version"; cat "$windows_toolchain"; windows_compiler_id')
  MINGW_GTEST_PREFIX="$cache/googletest-${version%%-*}-mingw-$key"
  windows_build_once "$MINGW_GTEST_PREFIX" "$cache/googletest.lock" build_windows_gtest "$cache" "$key" "$version"
}

build_windows_gtest() {
  local cache=$1 key=$2 version=$3
  echo "== GoogleTest $version for mingw: building once into $MINGW_GTEST_PREFIX"
  local work="$cache/build-googletest-$key"
  rm -rf "$work" "$MINGW_GTEST_PREFIX"
  cmake -S /usr/src/googletest -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$windows_toolchain" -Dgtest_disable_pthreads=OFF \
    -DCMAKE_INSTALL_PREFIX="$MINGW_GTEST_PREFIX" >"$cache/googletest.log" 2>&1 \
    && cmake --build "$work" -j"${JOBS:-$(nproc)}" >>"$cache/googletest.log" 2>&1 \
    && cmake --install "$work" >>"$cache/googletest.log" 2>&1 \
    || { tail -30 "$cache/googletest.log"; return 1; }
  rm -rf "$work"
}

ensure_windows_deps() {
  ensure_windows_gtest
  ensure_windows_qt
}
