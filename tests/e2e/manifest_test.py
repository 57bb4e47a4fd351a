#!/usr/bin/env python3
"""The manifest that the delivered program files carry, read back from their resources with
pefile: what Windows needs to know before the program's first line runs."""
import sys
import xml.etree.ElementTree as ET

import pefile

RT_MANIFEST = 24
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPAT = "{urn:schemas-microsoft-com:compatibility.v1}"
SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
SUPPORTED_OS = {
    "Windows 7": "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
    "Windows 8": "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    "Windows 8.1": "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
    "Windows 10 and 11": "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
}


def manifests(path):
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    resources = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for kind in resources.entries if resources else []:
        if kind.id != RT_MANIFEST:
            continue
        for name in kind.directory.entries:
            for language in name.directory.entries:
                data = language.data.struct
                yield name.id, pe.get_data(data.OffsetToData, data.Size)


def problems(path):
    found = list(manifests(path))
    if [name for name, _ in found] != [1]:
        return [f"manifest resources {[name for name, _ in found]}, expected one with id 1"]
    root = ET.fromstring(found[0][1])
    text = lambda p: [e.text.strip() for e in root.iterfind(p)]
    attributes = lambda p, a: [e.get(a) for e in root.iterfind(p)]
    settings = f"{ASM_V3}application/{ASM_V3}windowsSettings/"
    expected = [
        ("execution level", attributes(f".//{ASM_V3}requestedExecutionLevel", "level"), ["asInvoker"]),
        ("common controls", attributes(f"{ASM_V1}dependency//{ASM_V1}assemblyIdentity", "name"),
         ["Microsoft.Windows.Common-Controls"]),
        ("common controls version", attributes(f"{ASM_V1}dependency//{ASM_V1}assemblyIdentity", "version"),
         ["6.0.0.0"]),
        ("supported systems", attributes(f"{COMPAT}compatibility/{COMPAT}application/{COMPAT}supportedOS", "Id"),
         list(SUPPORTED_OS.values())),
        # Per monitor (v2) where known, else the whole system's scale.
        ("DPI awareness", [v.replace(" ", "").lower() for v in text(settings + f"{SETTINGS_2016}dpiAwareness")],
         ["permonitorv2,system"]),
        ("DPI awareness before Windows 10", text(settings + f"{SETTINGS_2005}dpiAware"), ["true"]),
        ("long paths", text(settings + f"{SETTINGS_2016}longPathAware"), ["true"]),
    ]
    return [f"{what}: {seen}, expected {wanted}" for what, seen, wanted in expected if seen != wanted]


failures = [f"{path}: {p}" for path in sys.argv[1:] for p in problems(path)]
print("\n".join(failures) or f"checked the manifests of {len(sys.argv) - 1} files")
sys.exit(1 if failures else 0)
