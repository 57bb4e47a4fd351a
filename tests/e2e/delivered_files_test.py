#!/usr/bin/env python3
"""The delivered program files start as the builder ("MZP") and hold no upper-case
section marker anywhere, so the program never takes its own bytes for a section.

They import only libraries the system never takes from the program's folder: those on
its list of known libraries, which it loads from the system folder only, and the common
controls, which the program's manifest binds to the system's side-by-side copy. A setup
starts from a Downloads folder, where anyone may have put a library of another name."""
import sys

import pefile

KNOWN_LIBRARIES = {
    "advapi32.dll", "clbcatq.dll", "combase.dll", "comdlg32.dll", "gdi32.dll", "gdiplus.dll",
    "imagehlp.dll", "imm32.dll", "kernel32.dll", "msctf.dll", "msvcrt.dll", "normaliz.dll",
    "nsi.dll", "ole32.dll", "oleaut32.dll", "psapi.dll", "rpcrt4.dll", "sechost.dll",
    "setupapi.dll", "shcore.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "wldap32.dll",
    "ws2_32.dll",
}
MANIFEST_BOUND = {"comctl32.dll": b"Microsoft.Windows.Common-Controls"}
RT_MANIFEST = 24


def manifest_of(pe):
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return b""
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id != RT_MANIFEST:
            continue
        for name in kind.directory.entries:
            for language in name.directory.entries:
                data = language.data.struct
                return pe.get_data(data.OffsetToData, data.Size)
    return b""


failures = []
for path in sys.argv[1:]:
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(b"MZP"):
        failures.append(f"{path}: starts with {data[:3]!r}")
    for marker in (b"SO!#", b"EO!#"):
        at = data.find(marker)
        if at >= 0:
            failures.append(f"{path}: holds {marker!r} at {at}")
    pe = pefile.PE(data=data)
    manifest = manifest_of(pe)
    imported = [entry.dll.decode().lower() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])]
    imported += [entry.dll.decode().lower() for entry in getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])]
    for library in imported:
        if library in KNOWN_LIBRARIES:
            continue
        if library in MANIFEST_BOUND and MANIFEST_BOUND[library] in manifest:
            continue
        failures.append(f"{path}: imports {library}, which the system may take from the program's folder")
print("\n".join(failures) or f"checked {len(sys.argv) - 1} files")
sys.exit(1 if failures else 0)
