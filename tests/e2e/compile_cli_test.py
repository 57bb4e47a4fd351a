#!/usr/bin/env python3
"""kolvane-compile as its users run it: with the delivered program file, from a shell or a
terminal, installed by `cmake --install`.

usage: compile_cli_test.py HOST_BUILD_DIR PROGRAM_FILE"""
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import unittest

from scratch_folder import ScratchFolderTest

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "fixtures")
ORACLE = os.path.join(HERE, "..", "oracle", "icon_oracle.py")
HOST_BUILD, PROGRAM = None, None


def tool():
    return os.path.join(HOST_BUILD, "src", "compiler", "kolvane-compile")


def script(files, guid="{00000000-0000-0000-0000-0000000000CD}", icon="setup.ico", shortcut="", format=""):
    lines = ["Project=Cli", "Folder=out", "Product=Cli Product", "Version=1", "Manuf=M",
             f"CountFiles={len(files)}", *files, f"ShortCut={shortcut}", "start=1", "desktop=0", "startup=0",
             f"Icon={icon}", "ImageSetup=", "ImageSmall=", "License=", "Destination=C:\\Cli\\",
             "Size=1 bytes", f"GUID={guid}", f"Format={format}"]
    return "".join(line + "\r\n" for line in lines).encode()


def uninstaller_of(setup):
    """What a setup writes as its uninstaller, worked out apart from the program: its package
    without the files' sections, the role marker "U", the PE checksum of what is left."""
    image = bytearray(setup)
    package = image.index(b"SO!#")
    kept, at = image[:package], package
    while at < len(image):
        name = image[at + 4:image.index(b"\xb6", at)]
        end = image.index(b"EO!#" + name, at) + 4 + len(name)
        if not re.fullmatch(rb"YOURFILE(NAME)?\d+|PACKEDFILES|PACKEDSIZES", name):
            kept += image[at:end]
        at = end
    kept[2:3] = b"U"
    field = struct.unpack_from("<I", kept, 0x3C)[0] + 24 + 64
    kept[field:field + 4] = bytes(4)
    total = sum(struct.unpack_from("<%dH" % (len(kept) // 2), kept)) + (kept[-1] if len(kept) % 2 else 0)
    while total > 0xFFFF:
        total = (total & 0xFFFF) + (total >> 16)
    kept[field:field + 4] = struct.pack("<I", total + len(kept))
    return bytes(kept)


class Compile(ScratchFolderTest):
    prefix = "kolvane-cli-"

    def setUp(self):
        super().setUp()
        os.mkdir(self.path("out"))
        shutil.copy(os.path.join(FIXTURES, "pictures", "setup.ico"), self.path("setup.ico"))
        self.put("a.txt", b"alpha")
        self.put("Cli.txt", script(["a.txt"]))

    def run_tool(self, *args, stub=True, executable=None):
        command = [executable or tool(), *args] + (["--stub", PROGRAM] if stub else [])
        return subprocess.run(command, cwd=self.dir, capture_output=True)

    def test_writes_a_setup_with_the_icon_and_a_valid_checksum_and_says_nothing(self):
        done = self.run_tool("Cli.txt")
        self.assertEqual((done.returncode, done.stderr, done.stdout), (0, b"", b""))
        setup = self.path("out/Cli Product.exe")
        with open(setup, "rb") as f:
            self.assertEqual(f.read(3), b"MZA")
        subprocess.run(["/usr/bin/python3", ORACLE, "main-icon", setup, self.path("setup.ico")], check=True)
        self.assertEqual(sorted(os.listdir(self.path("out"))), ["Cli Product.exe"])

    def test_a_refusal_is_one_line_and_status_1_and_writes_nothing(self):
        self.put("out/Cli Product.exe", b"an earlier setup")
        self.put("Cli.txt", script(["a.txt", "gone.txt"]))
        done = self.run_tool("Cli.txt")
        self.assertEqual(done.returncode, 1)
        self.assertRegex(done.stderr.decode(), r'\Akolvane-compile: file 2 "gone.txt": cannot open "[^\n]*\n\Z')
        self.assertEqual(os.listdir(self.path("out")), ["Cli Product.exe"])
        with open(self.path("out/Cli Product.exe"), "rb") as f:
            self.assertEqual(f.read(), b"an earlier setup")

    def test_a_file_type_that_no_setup_could_register_as_asked_is_refused_naming_why(self):
        cases = (
            # Windows would end the name at U+0000, and register ".exe".
            (script(["a.txt"], shortcut="a.txt", format="*.exe\0x"),
             'Cli.txt, line 19 holds the control character U+0000 after "Format=*.exe"'),
            (script(["a.txt"], format="*.kdoc"),
             'Cli.txt, the file type "*.kdoc" is refused: no program opens such files, as the shortcut names '
             "none of the project's files"),
        )
        for project, refusal in cases:
            with self.subTest(refusal):
                self.put("Cli.txt", project)
                done = self.run_tool("Cli.txt")
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stderr.decode(), "kolvane-compile: " + refusal + "\n")
                self.assertEqual(os.listdir(self.path("out")), [])

    def test_usage_errors_give_status_2_and_help_and_version_status_0(self):
        for args in ([], ["Cli.txt", "Other.txt"], ["Cli.txt", "--fast"], ["Cli.txt", "--drive", "C"],
                     ["Cli.txt", "-o"], ["Cli.txt", "--winget-manifest", "."], ["Cli.txt", "--installer-url", "https://x"],
                     ["Cli.txt", "--uninstaller-out", "u.exe", "-o", "s.exe"],
                     ["Cli.txt", "--uninstaller-out", "u.exe", "--uninstaller-signature", "s.exe"]):
            done = self.run_tool(*args, stub=False)
            self.assertEqual(done.returncode, 2, args)
            self.assertTrue(done.stderr.decode().endswith("[--winget-manifest DIR --installer-url URL]\n"), done.stderr)
        done = self.run_tool("--help", stub=False)
        self.assertEqual(done.returncode, 0)
        self.assertIn(b"Example:\n  kolvane-compile Demo.txt", done.stdout)
        done = self.run_tool("--version", stub=False)
        self.assertEqual(done.stdout, b"kolvane-compile (Kolvane Installer) Beta 2.0\n")

    def run_on_terminal(self, *args, meanwhile=None):
        """Runs the tool with stderr on a terminal; returns its status and what the terminal showed.
        `meanwhile`, when given, is called with the process once the first progress shows."""
        controller, terminal = pty.openpty()
        process = subprocess.Popen([tool(), *args, "--stub", PROGRAM], cwd=self.dir, stderr=terminal,
                                   stdout=subprocess.DEVNULL)
        os.close(terminal)
        shown = b""
        while True:
            ready, _, _ = select.select([controller], [], [], 60)
            if not ready:
                break
            try:
                chunk = os.read(controller, 4096)
            except OSError:  # the terminal closed
                break
            if not chunk:
                break
            shown += chunk
            if meanwhile and b" MiB" in shown:
                meanwhile(process)
                meanwhile = None
        os.close(controller)
        return process.wait(60), shown.decode()

    def test_progress_shows_on_a_terminal_only(self):
        with open(self.path("big.bin"), "wb") as f:
            f.truncate(20 << 20)
        self.put("Cli.txt", script(["a.txt", "big.bin"]))
        status, shown = self.run_on_terminal("Cli.txt")
        self.assertEqual(status, 0)
        self.assertIn("\rkolvane-compile: 20.0 of 20.0 MiB\r\n", shown)
        done = self.run_tool("Cli.txt", "-o", "again.exe")
        self.assertEqual((done.returncode, done.stderr), (0, b""))

    def test_an_interrupt_or_a_file_shortened_meanwhile_leaves_no_part_of_the_setup(self):
        def shorten(_):
            os.truncate(self.path("big.bin"), 1 << 20)

        for meanwhile, expected in ((lambda process: process.send_signal(signal.SIGTERM), 128 + signal.SIGTERM),
                                    (shorten, 1)):
            with open(self.path("big.bin"), "wb") as f:
                f.truncate(512 << 20)
            self.put("Cli.txt", script(["big.bin"]))
            self.put("out/Cli Product.exe", b"an earlier setup")
            status, shown = self.run_on_terminal("Cli.txt", meanwhile=meanwhile)
            self.assertEqual(status, expected)
            if expected == 1:
                self.assertRegex(shown, r'MiB\r\nkolvane-compile: "[^"]*/big.bin" changed while it was read\r\n\Z')
            self.assertEqual(os.listdir(self.path("out")), ["Cli Product.exe"])

    def test_the_uninstaller_written_ahead_is_the_setup_without_its_files_marked_and_summed(self):
        self.put("b.bin", bytes(range(256)) * 400)
        self.put("Cli.txt", script(["a.txt", "b.bin"]))
        for options in ([], ["--compress", "--level", "3"]):
            with self.subTest(options=options):
                for args in (["-o", "setup.exe"], ["--uninstaller-out", "ahead.exe"]):
                    done = self.run_tool("Cli.txt", *options, *args)
                    self.assertEqual((done.returncode, done.stderr), (0, b""))
                with open(self.path("setup.exe"), "rb") as f:
                    setup = f.read()
                with open(self.path("ahead.exe"), "rb") as f:
                    self.assertEqual(f.read(), uninstaller_of(setup))
        self.assertEqual(sorted(os.listdir(self.path("out"))), [])

    def test_what_cannot_serve_the_uninstaller_or_its_signature_is_refused_and_nothing_is_written(self):
        cases = (
            (script(["a.txt"], guid=""), ["--new-guid", "--uninstaller-signature", "a.txt"],
             r'Cli.txt: "GUID=" is empty, so the signed uninstaller cannot be this project\'s'),
            (script(["a.txt"]), ["--uninstaller-out", "a.txt"], r'the uninstaller "a.txt" would replace a file'),
            (script(["a.txt"]), ["--uninstaller-signature", "gone.exe"], r'"gone.exe"'),
            (script(["a.txt"]), ["--uninstaller-signature", "a.txt"],
             r'the signed uninstaller "a.txt" is refused: it is no program file'),
        )
        for project, options, reason in cases:
            with self.subTest(options=options):
                self.put("Cli.txt", project)
                done = self.run_tool("Cli.txt", *options)
                self.assertEqual(done.returncode, 1)
                self.assertRegex(done.stderr.decode(), r"\Akolvane-compile: [^\n]*" + reason + r"[^\n]*\n\Z")
                self.assertEqual(os.listdir(self.path("out")), [])
                with open(self.path("a.txt"), "rb") as f:
                    self.assertEqual(f.read(), b"alpha")

    def test_installed_it_takes_the_program_beside_it(self):
        prefix = self.path("prefix")
        subprocess.run(["cmake", "--install", HOST_BUILD, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)
        self.assertEqual(sorted(os.listdir(os.path.join(prefix, "bin"))),
                         ["kolvane-compile", "kolvane-installer.exe"])
        done = self.run_tool("Cli.txt", "-o", "installed.exe", stub=False,
                             executable=os.path.join(prefix, "bin", "kolvane-compile"))
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertEqual(self.run_tool("Cli.txt", "-o", "given.exe").returncode, 0)
        with open(self.path("installed.exe"), "rb") as installed, open(self.path("given.exe"), "rb") as given:
            self.assertEqual(installed.read(), given.read())


if __name__ == "__main__":
    HOST_BUILD, PROGRAM = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1], verbosity=2)
