#!/usr/bin/env bash
# Installs everything a fresh Debian 12 machine lacks to build and test the project.
# Runs apt-get only when a package is missing, and fetches the compression library's
# source only when it is not unpacked yet, so repeated calls cost nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    cmake g++ clang libclang-rt-14-dev make
    mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
    libgtest-dev libgmock-dev libbenchmark-dev googletest
    wine64 fonts-wine xvfb xauth imagemagick x11-utils
    python3 python3-pefile python3-yaml icoutils nsis binutils osslsigncode openssl time dpkg-dev
    zstd locales
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq \
        "${missing[@]}" >/dev/null
fi

# The Linux locales Wine needs to run a program in another language and code page: without
# them Wine switches the language but garbles every non-ASCII command-line argument.
wanted_locales=(de_DE.UTF-8 ja_JP.UTF-8 ar_EG.UTF-8)
missing_locales=()
for wanted in "${wanted_locales[@]}"; do
    locale -a 2>/dev/null | grep -qix "${wanted/UTF-8/utf8}" || missing_locales+=("$wanted")
done
if ((${#missing_locales[@]})); then
    echo "Generating locales: ${missing_locales[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    for wanted in "${missing_locales[@]}"; do
        grep -qx "$wanted UTF-8" /etc/locale.gen ||
            echo "$wanted UTF-8" | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
    done
    "${sudo_cmd[@]}" locale-gen >/dev/null
fi

# The compression library, built by CMake from Debian's source package (no Windows build of
# it is packaged): a pinned version, unpacked once under the build tree (cmake/Zstd.cmake).
zstd_source=libzstd
zstd_version=1.5.4+dfsg2-5
zstd_dir=build/deps/libzstd-${zstd_version%-*}
if [ ! -f "$zstd_dir/lib/zstd.h" ]; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    versions=$(apt-cache showsrc "$zstd_source" 2>/dev/null || true)
    if ! grep -qx "Version: $zstd_version" <<<"$versions"; then
        # The source entries of the suites the machine already uses.
        echo "Enabling Debian's source packages"
        if [ -f /etc/apt/sources.list.d/debian.sources ]; then
            sed 's/^Types: .*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
                "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/kolvane-src.sources >/dev/null
        else
            grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
                "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/kolvane-src.list >/dev/null
        fi
        "${sudo_cmd[@]}" apt-get update -qq
    fi
    echo "Fetching the source of $zstd_source $zstd_version"
    rm -rf build/deps/fetch
    mkdir -p build/deps/fetch
    (cd build/deps/fetch && apt-get source -qq "$zstd_source=$zstd_version" >/dev/null)
    mv "build/deps/fetch/$(basename "$zstd_dir")" "$zstd_dir"
    rm -rf build/deps/fetch
fi
