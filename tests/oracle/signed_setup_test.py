#!/usr/bin/env python3
"""Signed setups: a setup signed after compiling still installs and passes its own check,
and what the program writes from a signed image carries no stale signature; an uninstaller
signed ahead (--uninstaller-out, --uninstaller-signature) is written signed, and a signature
that does not fit is refused by the compile and is damage to the setup.

usage: signed_setup_test.py COMPILE_TOOL PROGRAM_FILE
Runs under the test run's wine prefix (tests/wine/env.sh); skips (77) without
osslsigncode or openssl."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import pefile

TOOL, PROGRAM = None, None
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures")
SECURITY = pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]
# The signed digest's algorithm (SHA-256, no parameters) and the digest's header, as DER.
SHA256_DIGEST = bytes.fromhex("0609608648016503040201050004 20".replace(" ", ""))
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
        shutil.copy(os.path.join(FIXTURES, "pictures", "setup.ico"), self.path("setup.ico"))
        self.write_project()

    def write_project(self, icon=""):
        lines = ["Project=Signed", "Folder=out", "Product=Signed Product", "Version=1", "Manuf=M",
                 "CountFiles=1", "a.txt", "ShortCut=", "start=0", "desktop=0", "startup=0", f"Icon={icon}",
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

    def compile(self, stub, output, *options):
        self.run_checked([TOOL, "Signed.txt", "--stub", stub, "-o", output, *options], cwd=self.dir)

    def signed_uninstaller(self, name="signed-uninstaller.exe"):
        """The uninstaller that compiling Signed.txt writes ahead, signed."""
        self.run_checked([TOOL, "Signed.txt", "--stub", PROGRAM, "--uninstaller-out", self.path("ahead.exe")],
                         cwd=self.dir)
        self.sign(self.path("ahead.exe"), self.path(name))
        return self.path(name)

    def install(self, setup, dest):
        # Wine's helper processes outlive the program and would hold a pipe open.
        return subprocess.run([os.environ["WINE"], setup, "/S", "/D=" + windows_path(dest)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode

    def verify(self, path):
        return subprocess.run(["osslsigncode", "verify", "-CAfile", self.path("cert.pem"), path],
                              capture_output=True).returncode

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

    def test_a_setup_writes_its_uninstaller_signed_and_the_signed_uninstaller_removes_everything(self):
        # Most products have an icon of their own, which the uninstaller shows too.
        for icon in ("", "setup.ico"):
            with self.subTest(icon=icon):
                self.write_project(icon)
                signed_uninstaller = self.signed_uninstaller("signed-uninstaller%s.exe" % icon)
                self.compile(PROGRAM, self.path("setup.exe"), "--uninstaller-signature", signed_uninstaller)
                with open(self.path("setup.exe"), "rb") as f:
                    self.assertIn(b"EO!#UNINSTALLERSIGNATURE", f.read())
                signed_setup = self.path("signed%s.exe" % icon)
                self.sign(self.path("setup.exe"), signed_setup)
                dest = self.path("dest-" + icon)
                self.assertEqual(self.install(signed_setup, dest), 0)
                uninstaller = os.path.join(dest, "Uninstall0.exe")
                self.assertEqual(self.verify(uninstaller), 0)
                self.assertEqual(self.verify(signed_setup), 0)
                with open(uninstaller, "rb") as installed, open(signed_uninstaller, "rb") as signed:
                    self.assertEqual(installed.read(), signed.read())
                self.assertTrue(security_directory(uninstaller)[2], "the checksum covers the signature")
                removed = subprocess.run([os.environ["WINE"], uninstaller, "/S"],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                self.assertEqual(removed.returncode, 0)
                # The uninstaller's batch deletes it once it has ended.
                for _ in range(100):
                    if not os.listdir(dest):
                        break
                    time.sleep(0.1)
                self.assertEqual(os.listdir(dest), [])

    def test_a_signed_uninstaller_that_is_not_the_one_this_compile_writes_is_refused(self):
        signed_uninstaller = self.signed_uninstaller()
        with open(signed_uninstaller, "rb") as f:
            signed = f.read()
        table = security_directory(signed_uninstaller)[0]
        digest = signed.index(SHA256_DIGEST, table) + len(SHA256_DIGEST)
        other_digest = signed[:digest] + bytes([signed[digest] ^ 1]) + signed[digest + 1:]
        with open(self.path("Signed.txt"), "rb") as f:
            script = f.read()
        cases = [
            ("unsigned", self.path("ahead.exe"), script, "it carries no signature"),
            ("another project's", signed_uninstaller, script.replace(b"Version=1", b"Version=2"),
             "without its signature, it is not the uninstaller that this compile writes"),
            ("a digest changed", self.put("other-digest.exe", other_digest), script, "its signature was made for other bytes"),
            ("cut short", self.put("cut.exe", signed[:-8]), script,
             "its certificate table does not end the file on an 8-byte boundary"),
        ]
        for what, given, project, reason in cases:
            with self.subTest(what):
                self.put("Signed.txt", project)
                self.put("setup.exe", b"an earlier setup")
                done = subprocess.run([TOOL, "Signed.txt", "--stub", PROGRAM, "-o", self.path("setup.exe"),
                                       "--uninstaller-signature", given], cwd=self.dir, capture_output=True)
                self.assertEqual(done.returncode, 1)
                self.assertRegex(done.stderr.decode(), r'\Akolvane-compile: the signed uninstaller "[^"\n]*" is '
                                 r"refused: " + reason + r"\n\Z")
                with open(self.path("setup.exe"), "rb") as f:
                    self.assertEqual(f.read(), b"an earlier setup")

    def test_a_carried_signature_that_does_not_fit_is_damage(self):
        self.compile(PROGRAM, self.path("setup.exe"), "--uninstaller-signature", self.signed_uninstaller())
        with open(self.path("setup.exe"), "rb") as f:
            intact = f.read()
        start = intact.index(b"SO!#UNINSTALLERSIGNATURE")
        digest = intact.index(SHA256_DIGEST, start) + len(SHA256_DIGEST)
        damaged = bytearray(intact)
        damaged[digest] ^= 1
        for checksum, code_before in (("matching", False), ("0", True)):
            with self.subTest(checksum=checksum):
                pe = pefile.PE(data=bytes(damaged))
                pe.OPTIONAL_HEADER.CheckSum = pe.generate_checksum() if checksum == "matching" else 0
                self.put("damaged.exe", pe.write())
                dest = self.path("dest-" + checksum)
                os.mkdir(dest)
                self.put(os.path.join(dest, "mine.txt"), b"the user's")
                log = self.path("setup-%s.log" % checksum)
                done = subprocess.run([os.environ["WINE"], self.path("damaged.exe"), "/S", "/LOG=" + windows_path(log),
                                       "/D=" + windows_path(dest)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                self.assertEqual(done.returncode, 4)
                with open(log, "rb") as f:
                    logged = f.read().decode(errors="replace")
                self.assertIn("This setup file is damaged or incomplete.", logged)
                # Without a checksum that vouches for it, the signature is checked before anything is written;
                # with one, the run that finds it is undone.
                self.assertEqual(logged.startswith("Error: This setup file is damaged"), code_before, logged)
                self.assertEqual(os.listdir(dest), ["mine.txt"])

    def put(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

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
