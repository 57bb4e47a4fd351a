#!/usr/bin/env python3
"""Signed setups: a setup signed after compiling still installs and passes its own check,
and what the program writes from a signed image carries no stale signature.

usage: signed_setup_test.py COMPILE_TOOL PROGRAM_FILE
Runs under the test run's wine prefix (tests/wine/env.sh); skips (77) without
osslsigncode or openssl."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import pefile

TOOL, PROGRAM = None, None
SECURITY = pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]
GUID = "{5A1F0C2E-3B4D-4E6F-8A9B-0C1D2E3F4A5B}"


def windows_path(path):
    return "Z:" + os.path.realpath(path).replace("/", "\\")


def security_directory(path):
    pe = pefile.PE(path, fast_load=True)
    entry = pe.OPTIONAL_HEADER.DATA_DIRECTORY[SECURITY]
    return entry.VirtualAddress, entry.Size, pe.verify_checksum()


class SignedSetup(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kolvane-signed-", dir=os.environ.get("KOLVANE_WINE_ROOT"))
        self.run_checked(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                          "-subj", "/CN=Kolvane test author", "-keyout", self.path("key.pem"),
                          "-out", self.path("cert.pem")])
        with open(self.path("a.txt"), "wb") as f:
            f.write(b"alpha")
        lines = ["Project=Signed", "Folder=out", "Product=Signed Product", "Version=1", "Manuf=M",
                 "CountFiles=1", "a.txt", "ShortCut=", "start=0", "desktop=0", "startup=0", "Icon=",
                 "ImageSetup=", "ImageSmall=", "License=", "Destination=C:\\Signed\\", "Size=5 bytes",
                 f"GUID={GUID}", "Format="]
        with open(self.path("Signed.txt"), "wb") as f:
            f.write("".join(line + "\r\n" for line in lines).encode())

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def run_checked(self, command, **options):
        done = subprocess.run(command, capture_output=True, **options)
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace") + done.stdout.decode(errors="replace"))
        return done

    def sign(self, source, target):
        self.run_checked(["osslsigncode", "sign", "-certs", self.path("cert.pem"), "-key", self.path("key.pem"),
                          "-in", source, "-out", target])
        self.run_checked(["osslsigncode", "verify", "-CAfile", self.path("cert.pem"), target])

    def compile(self, stub, output):
        self.run_checked([TOOL, "Signed.txt", "--stub", stub, "-o", output], cwd=self.dir)

    def test_a_signed_setup_installs_and_its_uninstaller_is_plainly_unsigned(self):
        self.compile(PROGRAM, self.path("setup.exe"))
        self.sign(self.path("setup.exe"), self.path("signed.exe"))
        self.assertNotEqual(security_directory(self.path("signed.exe"))[1], 0)
        dest = self.path("dest")
        # Wine's helper processes outlive the program and would hold a pipe open.
        installed = subprocess.run([os.environ["WINE"], self.path("signed.exe"), "/S", "/D=" + windows_path(dest)],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.assertEqual(installed.returncode, 0)
        with open(os.path.join(dest, "a.txt"), "rb") as f:
            self.assertEqual(f.read(), b"alpha")
        self.assertEqual(security_directory(os.path.join(dest, "Uninstall0.exe")), (0, 0, True))
        subprocess.run([os.environ["WINE"], os.path.join(dest, "Uninstall0.exe"), "/S"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def test_a_signed_program_writes_setups_without_its_signature(self):
        self.sign(PROGRAM, self.path("signed-program.exe"))
        self.compile(self.path("signed-program.exe"), self.path("setup.exe"))
        self.assertEqual(security_directory(self.path("setup.exe")), (0, 0, True))


if __name__ == "__main__":
    TOOL, PROGRAM = sys.argv[1], sys.argv[2]
    if not shutil.which("osslsigncode") or not shutil.which("openssl"):
        print("osslsigncode or openssl is missing: skipped")
        sys.exit(77)
    sys.exit(0 if unittest.main(argv=sys.argv[:1], exit=False).result.wasSuccessful() else 1)
