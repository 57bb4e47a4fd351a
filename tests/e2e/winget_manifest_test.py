#!/usr/bin/env python3
"""kolvane-compile's winget manifests, read back with a YAML parser: every field as the setup
and the project give it, and the rules of winget's manifest schemas (1.10.0) for what they
hold.

usage: winget_manifest_test.py HOST_BUILD_DIR PROGRAM_FILE
Skips (77) without Python's yaml module (python3-yaml)."""
import hashlib
import os
import re
import subprocess
import sys
import unittest

from scratch_folder import ScratchFolderTest

try:
    import yaml
except ImportError:
    yaml = None

HOST_BUILD, PROGRAM = None, None
GUID = "{00000000-0000-0000-0000-0000000000CE}"
URL = "https://downloads.example.com/Cli%20Product/setup.exe"

# The schemas' rules, as facts: what each manifest must hold, and what its values may be.
PART = r'[^.\s\\/:*?"<>|\x01-\x1f]{1,32}'
IDENTIFIER = re.compile(rf"{PART}(\.{PART}){{1,7}}\Z")
VERSION = re.compile(r'[^\\/:*?"<>|\x01-\x1f]+\Z')
LOCALE = re.compile(r"[A-Za-z]{2,3}(-[A-Za-z]{1,8})*\Z")
MANIFEST_VERSION = re.compile(r"(0|[1-9][0-9]{0,4})(\.(0|[1-9][0-9]{0,4})){2}\Z")
URL_RULE = re.compile(r"[Hh][Tt][Tt][Pp][Ss]?://.+\Z")
SHA256 = re.compile(r"[A-Fa-f0-9]{64}\Z")
RESPONSES = {"packageInUse", "packageInUseByApplication", "installInProgress", "fileInUse", "missingDependency",
             "diskFull", "insufficientMemory", "invalidParameter", "noNetwork", "contactSupport",
             "rebootRequiredToFinish", "rebootRequiredForInstall", "rebootInitiated", "cancelledByUser",
             "alreadyInstalled", "downgrade", "blockedByPolicy", "systemNotSupported", "custom"}
SWITCHES = {"Silent", "SilentWithProgress", "Interactive", "InstallLocation", "Log", "Upgrade", "Custom", "Repair"}


# A program with a version resource, as a runtime's redistributable is: one of Wine's.
REDISTRIBUTABLE = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/conhost.exe"


def script(maker="Maker & Co: \"Q\"", version="1.2", license_file="LICENSE.txt", named_lines=()):
    lines = ["Project=Cli", "Folder=out", "Product=Cli Product", f"Version={version}", f"Manuf={maker}",
             "CountFiles=1", "a.txt", "ShortCut=", "start=0", "desktop=0", "startup=0", "Icon=",
             "ImageSetup=", "ImageSmall=", f"License={license_file}", "Destination=C:\\Cli\\", "Size=5 bytes",
             f"GUID={GUID}", "Format=", *named_lines]
    return "".join(line + "\r\n" for line in lines).encode()


class WingetManifests(ScratchFolderTest):
    prefix = "kolvane-winget-"

    def setUp(self):
        super().setUp()
        for folder in ("out", "manifests"):
            os.mkdir(self.path(folder))
        self.put("a.txt", b"alpha")
        self.put("LICENSE.txt", b"\xef\xbb\xbf\r\n  MIT License \r\nCopyright\r\n")

    def compile(self, *options, folder="manifests"):
        return subprocess.run([os.path.join(HOST_BUILD, "src", "compiler", "kolvane-compile"), "Cli.txt",
                               "--stub", PROGRAM, "-o", "out/setup.exe", "--winget-manifest", folder,
                               "--installer-url", URL, *options], cwd=self.dir, capture_output=True)

    def manifests(self, folder="manifests"):
        names = sorted(os.listdir(self.path(folder)))
        self.assertEqual(names, ["MakerCoQ.CliProduct.installer.yaml", "MakerCoQ.CliProduct.locale.en-US.yaml",
                                 "MakerCoQ.CliProduct.yaml"])
        read = {}
        for name, kind in zip(names, ("installer", "defaultLocale", "version")):
            with open(self.path(folder + "/" + name), "rb") as f:
                read[kind] = yaml.safe_load(f.read().decode("utf-8"))
        return read

    def check_schema_rules(self, manifests):
        required = {
            "version": {"PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType", "ManifestVersion"},
            "defaultLocale": {"PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher", "PackageName",
                              "License", "ShortDescription", "ManifestType", "ManifestVersion"},
            "installer": {"PackageIdentifier", "PackageVersion", "Installers", "ManifestType", "ManifestVersion"},
        }
        for kind, manifest in manifests.items():
            self.assertLessEqual(required[kind], set(manifest), kind)
            self.assertEqual(manifest["ManifestType"], kind)
            self.assertRegex(manifest["ManifestVersion"], MANIFEST_VERSION)
            self.assertRegex(manifest["PackageIdentifier"], IDENTIFIER)
            self.assertLessEqual(len(manifest["PackageIdentifier"]), 128)
            self.assertIsInstance(manifest["PackageVersion"], str)
            self.assertRegex(manifest["PackageVersion"], VERSION)
            self.assertLessEqual(len(manifest["PackageVersion"]), 128)
        self.assertRegex(manifests["version"]["DefaultLocale"], LOCALE)
        locale = manifests["defaultLocale"]
        self.assertRegex(locale["PackageLocale"], LOCALE)
        for field, least, most in (("Publisher", 2, 256), ("PackageName", 2, 256), ("License", 3, 512),
                                   ("ShortDescription", 3, 256)):
            self.assertIsInstance(locale[field], str)
            self.assertTrue(least <= len(locale[field]) <= most, field)
        installer = manifests["installer"]
        self.assertIn(installer["InstallerType"], {"exe"})
        self.assertLessEqual(set(installer["InstallModes"]), {"interactive", "silent", "silentWithProgress"})
        self.assertEqual(len(installer["InstallModes"]), len(set(installer["InstallModes"])))
        self.assertIn(installer["UpgradeBehavior"], {"install", "uninstallPrevious", "deny"})
        self.assertTrue(1 <= len(installer["ProductCode"]) <= 255)
        for codes in [installer["ExpectedReturnCodes"]]:
            self.assertLessEqual(len(codes), 128)
            for code in codes:
                self.assertEqual(set(code), {"InstallerReturnCode", "ReturnResponse"})
                self.assertIsInstance(code["InstallerReturnCode"], int)
                self.assertNotEqual(code["InstallerReturnCode"], 0)
                self.assertTrue(-2**31 <= code["InstallerReturnCode"] <= 2**32 - 1)
                self.assertIn(code["ReturnResponse"], RESPONSES)
        for entry in installer["AppsAndFeaturesEntries"]:
            for field, most in (("DisplayName", 256), ("Publisher", 256), ("DisplayVersion", 128),
                                ("ProductCode", 255)):
                self.assertTrue(1 <= len(entry[field]) <= most, field)
        for dependency in installer.get("Dependencies", {}).get("PackageDependencies", []):
            self.assertEqual(set(dependency), {"PackageIdentifier"})
            self.assertRegex(dependency["PackageIdentifier"], IDENTIFIER)
        self.assertTrue(1 <= len(installer["Installers"]) <= 1024)
        for entry in [installer] + installer["Installers"]:
            switches = entry.get("InstallerSwitches", {})
            self.assertLessEqual(set(switches), SWITCHES)
            for name, value in switches.items():
                self.assertTrue(1 <= len(value) <= (2048 if name == "Custom" else 512), name)
        for entry in installer["Installers"]:
            self.assertLessEqual({"Architecture", "InstallerUrl", "InstallerSha256"}, set(entry))
            self.assertIn(entry["Architecture"], {"x86", "x64", "arm", "arm64", "neutral"})
            self.assertRegex(entry["InstallerUrl"], URL_RULE)
            self.assertLessEqual(len(entry["InstallerUrl"]), 2048)
            self.assertRegex(entry["InstallerSha256"], SHA256)
            self.assertIn(entry["Scope"], {"user", "machine"})
            self.assertIn(entry.get("ElevationRequirement", "elevatesSelf"),
                          {"elevationRequired", "elevationProhibited", "elevatesSelf"})

    def test_the_manifests_describe_the_setup_field_by_field_within_the_schemas_rules(self):
        for license_file, license in (("LICENSE.txt", "MIT License"), ("", "Proprietary")):
            with self.subTest(license=license):
                self.put("Cli.txt", script(license_file=license_file))
                done = self.compile()
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                manifests = self.manifests()
                self.check_schema_rules(manifests)
                with open(self.path("out/setup.exe"), "rb") as f:
                    sha256 = hashlib.sha256(f.read()).hexdigest()
                identification = {"PackageIdentifier": "MakerCoQ.CliProduct", "PackageVersion": "1.2"}
                self.assertEqual(manifests["version"], {**identification, "DefaultLocale": "en-US",
                                                        "ManifestType": "version", "ManifestVersion": "1.10.0"})
                self.assertEqual(manifests["defaultLocale"], {
                    **identification, "PackageLocale": "en-US", "Publisher": "Maker & Co: \"Q\"",
                    "PackageName": "Cli Product", "License": license, "ShortDescription": "Cli Product 1.2",
                    "ManifestType": "defaultLocale", "ManifestVersion": "1.10.0"})
                installer = manifests["installer"]
                self.assertEqual(installer["InstallerSwitches"], {
                    "Silent": "/S", "SilentWithProgress": "/S", "InstallLocation": "/D=<INSTALLPATH>",
                    "Log": "/LOG=\"<LOGPATH>\""})
                self.assertEqual({c["InstallerReturnCode"]: c["ReturnResponse"] for c in installer["ExpectedReturnCodes"]},
                                 {1: "contactSupport", 2: "fileInUse", 3: "contactSupport", 4: "contactSupport",
                                  5: "cancelledByUser", 7: "invalidParameter", 8: "rebootRequiredToFinish",
                                  9: "downgrade", 10: "missingDependency"})
                self.assertNotIn("Dependencies", installer)
                self.assertEqual(installer["ProductCode"], GUID)
                # As the setup writes its entry: named by the GUID, the product and version its name.
                self.assertEqual(installer["AppsAndFeaturesEntries"], [{
                    "DisplayName": "Cli Product 1.2", "Publisher": "Maker & Co: \"Q\"", "DisplayVersion": "1.2",
                    "ProductCode": GUID}])
                common = {"Architecture": "x86", "InstallerUrl": URL, "InstallerSha256": sha256}
                self.assertEqual(installer["Installers"], [
                    {**common, "Scope": "machine", "ElevationRequirement": "elevatesSelf"},
                    {**common, "Scope": "user", "InstallerSwitches": {"Custom": "/CURRENTUSER"}}])
                self.assertEqual(installer["InstallerType"], "exe")

    @unittest.skipUnless(os.path.exists(REDISTRIBUTABLE), "no program with a version resource")
    def test_each_prerequisite_is_a_dependency_and_travels_with_its_version(self):
        import pefile
        with open(REDISTRIBUTABLE, "rb") as f:
            self.put("vc_redist.x64.exe", f.read())
        self.put("Cli.txt", script(named_lines=["Requires.vcruntime-x64=vc_redist.x64.exe",
                                                "Requires.vcruntime-arm64=vc_redist.x64.exe"]))
        done = self.compile()
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        manifests = self.manifests()
        self.check_schema_rules(manifests)
        self.assertEqual(manifests["installer"]["Dependencies"], {"PackageDependencies": [
            {"PackageIdentifier": "Microsoft.VCRedist.2015+.x64"},
            {"PackageIdentifier": "Microsoft.VCRedist.2015+.arm64"}]})
        # The version the setup judges the installed runtime by, as pefile reads it.
        fixed = pefile.PE(REDISTRIBUTABLE).VS_FIXEDFILEINFO[0]
        version = "%d.%d.%d.%d" % (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                                   fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF)
        with open(self.path("out/setup.exe"), "rb") as f:
            setup = f.read()
        for kind in (b"X64", b"ARM64"):
            self.assertIn(b"SO!#PREREQUISITEVERSION.VCRUNTIME-" + kind + b"\xb6" + version.encode() +
                          b"EO!#PREREQUISITEVERSION.VCRUNTIME-" + kind, setup)

    def test_a_project_winget_would_refuse_is_refused_before_anything_is_written(self):
        cases = (
            (script(), ["--installer-url", "ftp://example.com/setup.exe"], "is no http:// or https:// address"),
            (script(maker="..."), [], 'the maker "..." gives winget no identifier'),
            (script(version="1/2"), [], 'the version "1/2" holds a character winget refuses'),
            (script(maker="M"), [], 'the maker "M" must have 2 to 256 characters'),
        )
        for project, options, reason in cases:
            with self.subTest(reason):
                self.put("Cli.txt", project)
                done = self.compile(*options)
                self.assertEqual(done.returncode, 1)
                self.assertRegex(done.stderr.decode(), r"\Akolvane-compile: no winget manifests: [^\n]*" +
                                 re.escape(reason) + r"[^\n]*\n\Z")
                self.assertEqual(os.listdir(self.path("out")) + os.listdir(self.path("manifests")), [])

    def test_a_folder_that_does_not_exist_yet_is_made_as_the_setup_is(self):
        self.put("Cli.txt", script())
        done = self.compile(folder="releases/1.2/manifests")
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.check_schema_rules(self.manifests("releases/1.2/manifests"))

    def test_a_file_in_the_folders_place_is_refused_before_anything_is_written(self):
        self.put("Cli.txt", script())
        self.put("taken", b"the user's")
        done = self.compile(folder="taken")
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr.decode(), 'kolvane-compile: no winget manifests: "taken" is no folder\n')
        self.assertEqual(os.listdir(self.path("out")), [])
        with open(self.path("taken"), "rb") as f:
            self.assertEqual(f.read(), b"the user's")


if __name__ == "__main__":
    HOST_BUILD, PROGRAM = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if yaml is None:
        print("Python's yaml module is missing: skipped")
        sys.exit(77)
    sys.exit(0 if unittest.main(argv=sys.argv[:1], verbosity=2, exit=False).result.wasSuccessful() else 1)
