#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and runs with. Idempotent and quiet;
# works as root or through sudo.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential g++ cmake ninja-build ccache lld pkg-config python3 python3-numpy clang libclang-rt-14-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev libtbb-dev valgrind pngcheck libmimalloc-dev libjemalloc-dev
  libsquish-dev libbullet-dev libcgal-dev python3-shapely python3-networkx python3-websockets
  # a test command still running at its limit has its stacks printed (scripts/test-bin/timeout)
  gdb
  # LLVM's obj2yaml: an outside reader of the crash reports' minidumps
  llvm
  # the transport game's test runs its two players in a network namespace of their own
  iproute2
  # the start-up benchmark's anchor: an equivalent project run by the Godot 3 server
  godot3-server
  # shader language front end: scanner and grammar generated at build time
  flex bison
  # engine dependencies
  # (dpkg-dev: dpkg-source unpacks Debian's Box2D source package, which the build compiles itself)
  dpkg-dev
  # (openssl: the VR tests sign their runtime plug-in with chains it makes)
  zlib1g-dev libssl-dev openssl libcurl4-openssl-dev libwebsockets-dev libpng-dev libjpeg62-turbo-dev libjpeg-turbo-progs
  libdw-dev libunwind-dev libfreetype-dev libfontconfig-dev fontconfig fonts-liberation2 fonts-dejavu-core libharfbuzz-dev libogg-dev libvorbis-dev libtheora-dev liblz4-dev lz4 lzma-dev
  xz-utils rapidjson-dev libglew-dev libstb-dev libglu1-mesa-dev libglm-dev
  # managed runtime
  libmono-2.0-dev mono-mcs mono-runtime libmono-system-core4.0-cil
  # GL through Mesa, X11 windows, Xvfb for window tests, openbox for the tests under a window manager that frames windows
  libgl-dev libegl-dev libgles-dev libgl1-mesa-dri libegl-mesa0 libx11-dev libxrandr-dev
  libxext-dev libxcursor-dev libxi-dev libxtst-dev xvfb x11-utils x11-xserver-utils
  libxkbcommon-dev x11-xkb-utils xkb-data libx11-data openbox
  # audio: SDL2's devices under the audio kit, sox as the tests' reference, OpenAL Soft as the mixer benchmark's anchor,
  # libsndfile as the IMA ADPCM decode benchmark's anchor, libmpg123 for MPEG sample data, libopenmpt for tracker modules
  libsdl2-dev sox libsox-fmt-all libopenal-dev libsndfile1-dev libmpg123-dev libopenmpt-dev vorbis-tools
  # game pads without a HID node (the kernel's xpad driver) through their event devices: libevdev,
  # opened at run time by the pad layer (Platform/XInput)
  libevdev-dev
  # speech: PocketSphinx and its English model under the speech kit; flite speaks the speech tests'
  # sentences (espeak-ng's formant voices are not heard as English words by that model)
  libpocketsphinx-dev pocketsphinx-en-us flite
  # the GLSL reference compiler that checks generated shaders
  glslang-tools
  # the shader assembler's references: vendor-compiled containers in the vkd3d demos, vkd3d's
  # translator and the SPIR-V validator that check the assembled programs
  vkd3d-demos vkd3d-compiler spirv-tools
  # Direct3D 12: vkd3d's library and declarations over Vulkan, lavapipe as the software Vulkan device
  libvkd3d-dev libvkd3d-headers libvulkan-dev mesa-vulkan-drivers
  # the GL device's draws per frame that the Direct3D 11 demo run is compared with
  apitrace
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Box2D is built from Debian's own source package (Runtime/Physics2D/Box2D/Library fetches it with
# `apt-get source` at configure time): that needs a deb-src entry for the release's main archive.
# One is added, from the mirror the machine's own entries name, unless one is configured already.
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
if [ -n "$codename" ] && ! apt-get indextargets --format '$(TARGET_OF) $(RELEASE) $(COMPONENT)' 2>/dev/null |
    grep -qx "deb-src $codename main"; then
  site=$(apt-get indextargets --format '$(TARGET_OF) $(RELEASE) $(COMPONENT) $(SITE)' 2>/dev/null |
    awk -v r="$codename" '$1 == "deb" && $2 == r && $3 == "main" { print $4; exit }')
  site="${site:-http://deb.debian.org/debian}"
  {
    echo "Types: deb-src"
    echo "URIs: $site"
    echo "Suites: $codename"
    echo "Components: main"
    if [ -f /usr/share/keyrings/debian-archive-keyring.gpg ]; then
      echo "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
    fi
  } | $SUDO tee /etc/apt/sources.list.d/qorva-deb-src.sources >/dev/null
  echo "install-deps: added the deb-src entry of $codename main ($site)"
fi
# The source index is fetched once (and again if the entry was just added). Offline, the build still
# configures from a source package it cached before.
if ! apt-get source --print-uris -qq box2d >/dev/null 2>&1; then
  $SUDO apt-get update -qq || echo "install-deps: could not update the package lists; Box2D's source package must be in the build's cache"
fi
