"""ChangeIconGroup over PE files that nobody here wrote, each checked by pefile: refused and
byte for byte untouched, or changed with everything outside the resources kept
(outside_resources.py), a valid checksum, every other resource byte-identical and the new
main icon group. A sample of 64-bit console programs must give the same output under
wine64 before and after.

Usage: corpus_oracle.py CHANGE_ICON WORK_DIR < list of files
Prints counts and every failure; exits non-zero when anything failed.
"""
import collections
import os
import shutil
import subprocess
import sys

import pefile

import icon_oracle
from outside_resources import RESOURCE, changed_outside_resources

RT_ICON, RT_GROUP_ICON = 3, 14
# Console programs of the Wine packages, with arguments that make them print and end.
WINE_SAMPLE = {
    "hostname.exe": [], "cmd.exe": ["/c", "echo", "same"], "reg.exe": ["/?"],
    "where.exe": ["/?"], "xcopy.exe": ["/?"], "findstr.exe": ["/?"], "whoami.exe": [],
    "attrib.exe": ["/?"], "sc.exe": [], "net.exe": ["help"], "ipconfig.exe": ["/?"],
    "expand.exe": [], "fc.exe": ["/?"], "find.exe": ["/?"], "more.com": ["/?"],
}


def parsed(data):
    pe = pefile.PE(data=data, fast_load=True)
    pe.parse_data_directories(
        directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    return pe


def key(entry):
    return entry.name.string.decode(errors="replace") if entry.name else entry.id


def resources(pe):
    found = {}
    root = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for t in root.entries if root else []:
        for n in t.directory.entries:
            for language in n.directory.entries:
                s = language.data.struct
                found[(key(t), key(n), language.id)] = pe.get_data(s.OffsetToData, s.Size)
    return found


def without_main_icon(found):
    """The resources apart from the language-neutral MAINICON group and its images."""
    group = found.get((RT_GROUP_ICON, "MAINICON", 0), b"")
    count = int.from_bytes(group[4:6], "little") if len(group) >= 6 else 0
    ids = {int.from_bytes(group[6 + 14 * i + 12: 6 + 14 * i + 14], "little")
           for i in range(count) if len(group) >= 6 + 14 * (i + 1)}
    return {k: v for k, v in found.items()
            if k != (RT_GROUP_ICON, "MAINICON", 0) and not (k[0] == RT_ICON and k[1] in ids
                                                          and k[2] == 0)}


def refusal_reason(data):
    try:
        pe = pefile.PE(data=data, fast_load=True)
    except pefile.PEFormatError:
        return "not a PE file"
    rva = pe.OPTIONAL_HEADER.DATA_DIRECTORY[RESOURCE].VirtualAddress
    section = next((s for s in pe.sections if rva and s.VirtualAddress == rva), None)
    if section is None:
        return "no resource section"
    end = rva + (section.Misc_VirtualSize or section.SizeOfRawData)
    others = [d for k, d in enumerate(pe.OPTIONAL_HEADER.DATA_DIRECTORY)
              if k not in (2, 4) and d.Size and rva <= d.VirtualAddress < end]
    if others or rva <= pe.OPTIONAL_HEADER.AddressOfEntryPoint < end:
        return "resource section shared with other data"
    return "other"


def check_changed(before, after, icon):
    problem = changed_outside_resources(before, after)
    if problem:
        return problem
    old, new = parsed(before), parsed(after)
    if not new.verify_checksum():
        return "checksum not valid"
    if without_main_icon(resources(old)) != without_main_icon(resources(new)):
        return "other resources changed"
    try:
        icon_oracle.check_main_icon(new, icon)
    except (AssertionError, KeyError) as e:
        return f"main icon group: {e}"
    return None


def run_under_wine(name, args, folder):
    # Output through a file: Wine's helper processes would keep a pipe open.
    log = os.path.join(folder, "out.txt")
    with open(log, "wb") as out:
        status = subprocess.run([os.environ["WINE"], os.path.join(folder, name)] + args,
                                stdout=out, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                                cwd=folder, timeout=60).returncode
    with open(log, "rb") as f:
        return status, f.read()


def main():
    tool, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    icon_oracle.make_files(work)
    icon = os.path.join(work, "new.ico")
    counts, failures, samples = collections.Counter(), [], []
    for path in (line.strip() for line in sys.stdin if line.strip()):
        before = open(path, "rb").read()
        target = os.path.join(work, "target" + os.path.splitext(path)[1])
        with open(target, "wb") as f:
            f.write(before)
        status = subprocess.run([tool, target, "MAINICON", icon]).returncode
        after = open(target, "rb").read()
        if status != 0:
            reason = refusal_reason(before)
            counts["refused: " + reason] += 1
            if after != before:
                failures.append((path, "refused, but the file changed"))
            elif reason == "other":
                print("refused for another reason:", path)
            continue
        counts["changed"] += 1
        try:
            problem = check_changed(before, after, icon)
        except Exception as e:  # a file pefile cannot read back is a failure too
            problem = f"cannot be read back: {e!r}"
        if problem:
            failures.append((path, problem))
        name = os.path.basename(path)
        if name in WINE_SAMPLE and parsed(before).FILE_HEADER.Machine == 0x8664:
            samples.append((name, before, after))

    for name, before, after in samples:
        # The same path for both, in case a program prints its own.
        folder = os.path.join(work, "run")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        outputs = []
        for data in (before, after):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
            outputs.append(run_under_wine(name, WINE_SAMPLE[name], folder))
        counts["same output under wine64"] += outputs[0] == outputs[1]
        if outputs[0] != outputs[1]:
            failures.append((name, f"output under wine64 differs: {outputs}"))

    for what, count in sorted(counts.items()):
        print(f"{count:6d}  {what}")
    print(f"{len(samples):6d}  64-bit programs run under wine64:",
          " ".join(name for name, _, _ in samples))
    for path, problem in failures:
        print("FAILED:", path, "-", problem)
    print(f"{len(failures):6d}  failures")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
