# Sourced by the whole-run benchmarks under wine64, from the project's root, with the extra
# win64 targets a benchmark needs as arguments: installs what is missing, builds the program,
# bench_driver, file_limit and those targets, and provides the 200 files of 512 MiB in
# build/bench-data/files (made once), a wine prefix of the benchmarks' own with its display,
# and `windows_path`, `bench_driver MODE ARGUMENTS...` and `nsis_project`.
scripts/install-deps.sh
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j 2 --target kolvane-installer bench_driver file_limit "$@"
data=$PWD/build/bench-data
files=$data/files
bench/bench-files.sh "$files"

windows_path() { echo "Z:$(realpath "$1" | tr / '\\')"; }
export KOLVANE_WINE_ROOT=${KOLVANE_BENCH_WINE_ROOT:-$PWD/build/bench-wine}
tests/wine/fixture.sh setup >/dev/null
trap 'tests/wine/fixture.sh cleanup' EXIT HUP INT PIPE TERM
mkdir -p "$data/work" "$data/shots"
export KOLVANE_PROGRAM=$(windows_path build/win64/src/app/kolvane-installer.exe)
export KOLVANE_E2E_WORK=$(windows_path "$data/work")
export KOLVANE_SCREENSHOTS=$(windows_path "$data/shots")
limit=$(windows_path build/win64/bench/file_limit.exe)
icon=$(windows_path tests/fixtures/pictures/setup.ico)
bench_driver() { tests/wine/run.sh build/win64/bench/bench_driver.exe "$@"; }

# The NSIS project of a folder: the same files, a desktop link, an uninstaller and its entry
# in the list of installed programs, compressed as COMPRESSION says ('SetCompress off', or
# 'SetCompressor /SOLID lzma').
nsis_project() {  # nsis_project FOLDER SETUP COMPRESSION
    local key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Bench' names
    names=$(cd "$1" && ls)
    printf 'Unicode true\nTarget amd64-unicode\n%s\nName "Bench"\n' "$3"
    printf 'OutFile "%s"\nInstallDir "$PROGRAMFILES64\\Bench"\nRequestExecutionLevel admin\n' "$2"
    printf 'Page directory\nPage instfiles\nUninstPage uninstConfirm\nUninstPage instfiles\n'
    printf 'Section\n  SetOutPath "$INSTDIR"\n'
    for name in $names; do printf '  File "%s/%s"\n' "$1" "$name"; done
    printf '  WriteUninstaller "$INSTDIR\\Uninstall.exe"\n'
    printf '  CreateShortCut "$DESKTOP\\Bench.lnk" "$INSTDIR\\%s"\n' "$(echo "$names" | head -1)"
    printf '  WriteRegStr HKLM "%s" "DisplayName" "Bench 1"\n' "$key"
    printf '  WriteRegStr HKLM "%s" "UninstallString" "$INSTDIR\\Uninstall.exe"\n' "$key"
    printf 'SectionEnd\nSection "Uninstall"\n'
    for name in $names; do printf '  Delete "$INSTDIR\\%s"\n' "$name"; done
    printf '  Delete "$DESKTOP\\Bench.lnk"\n  DeleteRegKey HKLM "%s"\n' "$key"
    printf '  Delete "$INSTDIR\\Uninstall.exe"\nSectionEnd\n'
}

# The project script of the files of FOLDERS, as kolvane-compile reads it (drive Z: is /), at
# VERSION (1 by default); no folder gives a project without files.
project() {  # project [FOLDER...]   (VERSION=... project ... for another version)
    local count=0 folder name
    for folder in "$@"; do count=$((count + $(ls "$folder" | grep -c ''))); done
    printf 'Project=Bench\r\nFolder=Z:\\tmp\r\nProduct=Bench\r\nVersion=%s\r\nManuf=M\r\n' "${VERSION:-1}"
    printf 'CountFiles=%s\r\n' "$count"
    for folder in "$@"; do
        for name in $(cd "$folder" && ls); do
            printf 'Z:%s\\%s\r\n' "$(echo "$folder" | tr / '\\')" "$name"
        done
    done
    printf 'ShortCut=\r\nstart=0\r\ndesktop=1\r\nstartup=0\r\nIcon=\r\nImageSetup=\r\nImageSmall=\r\n'
    printf 'License=\r\nDestination=C:\\Bench\\\r\nSize=1 bytes\r\n'
    printf 'GUID={00000000-0000-0000-0000-00000000BE4C}\r\nFormat=\r\n'
}
