#!/usr/bin/python3
"""Checks a built Kelvo .exe: GUI subsystem, x86-64, the embedded icon group, version
record and manifest, and that it imports only DLLs that come with Windows. With --webview2, also
that the web view engine is in it and that the loader library it loads ships beside it.

    scripts/check-pe.py [--webview2] path/to/kelvo.exe <version>
    scripts/check-pe.py --signature path/to/file.exe

<version> is the program's version (major.minor.patch) that the version record must hold. --signature
only says whether the file carries an Authenticode signature ("Authenticode: signed" or "not signed"); it
does not check it (osslsigncode verify does).

Prints every failure and exits 1, or prints "PE checks passed" and exits 0.
Needs python3-pefile (apt-get install -y python3-pefile).
"""

import os
import re
import struct
import sys
import xml.etree.ElementTree as ET

try:
    import pefile
except ImportError:
    sys.exit("check-pe: python3-pefile is missing (apt-get install -y python3-pefile)")

RT_ICON = 3
RT_GROUP_ICON = 14
RT_VERSION = 16
RT_MANIFEST = 24
LANG_EN_US = 1033

ICON_GROUP_ID = 32512
ICON_SIZES = (32, 16, 24, 48, 64, 256)
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"

VERSION_FIXED = {
    "file version": None,  # from the version given on the command line
    "product version": None,
    "flags mask": 0x3F,
    "flags": 0,
    "OS": 0x40004,
    "type": 1,
    "subtype": 0,
}
STRING_TABLE = "000004b0"
VERSION_STRINGS = {
    "CompanyName": "velmarks",
    "FileDescription": "Kelvo",
    "FileVersion": None,
    "ProductName": "Kelvo",
    "ProductVersion": None,
}
TRANSLATION = [(0x0000, 0x04B0)]

ASM_NS = "{urn:schemas-microsoft-com:asm.v1}"
COMMON_CONTROLS = {
    "type": "win32",
    "name": "Microsoft.Windows.Common-Controls",
    "version": "6.0.0.0",
    "processorArchitecture": "*",
    "publicKeyToken": "6595b64144ccf1df",
    "language": "*",
}
FORBIDDEN_MANIFEST_ELEMENTS = ("requestedExecutionLevel", "dpiAware", "dpiAwareness", "supportedOS")

# DLLs present on every supported Windows; anything else would have to ship beside the exe.
SYSTEM_DLLS = {
    "kernel32", "user32", "gdi32", "advapi32", "shell32", "ole32", "oleaut32", "comctl32",
    "comdlg32", "ws2_32", "crypt32", "bcrypt", "secur32", "shlwapi", "version", "winmm",
    "normaliz", "iphlpapi", "wldap32", "uxtheme", "dwmapi", "windowscodecs", "ntdll", "msvcrt", "ucrtbase",
}

WEBVIEW2_LOADER = "WebView2Loader.dll"
WEBVIEW2_ENTRY_POINTS = ("CreateCoreWebView2EnvironmentWithOptions", "GetAvailableCoreWebView2BrowserVersionString")


class Checker:
    def __init__(self, pe):
        self.pe = pe
        self.failures = []

    def fail(self, text):
        self.failures.append(text)

    # --- resources -------------------------------------------------------------------

    def resources(self, type_id):
        """{resource id: {language: data bytes}} for one resource type (numeric ids only)."""
        found = {}
        root = getattr(self.pe, "DIRECTORY_ENTRY_RESOURCE", None)
        if root is None:
            return found
        for type_entry in root.entries:
            if type_entry.id != type_id or not hasattr(type_entry, "directory"):
                continue
            for name_entry in type_entry.directory.entries:
                key = name_entry.id if name_entry.name is None else str(name_entry.name)
                for lang_entry in getattr(getattr(name_entry, "directory", None), "entries", []):
                    data = lang_entry.data.struct
                    lang = lang_entry.data.lang | (lang_entry.data.sublang << 10)
                    found.setdefault(key, {})[lang] = self.pe.get_data(data.OffsetToData, data.Size)
        return found

    def single(self, type_id, label, res_id):
        """The data of the one resource `res_id` in language 1033, or None after failing."""
        table = self.resources(type_id)
        if res_id not in table:
            self.fail(f"{label}: no resource with id {res_id} (found ids {sorted(map(str, table))})")
            return None
        others = sorted(str(k) for k in table if k != res_id)
        if others:
            self.fail(f"{label}: unexpected extra resource ids {others}")
        langs = table[res_id]
        if set(langs) != {LANG_EN_US}:
            self.fail(f"{label} {res_id}: languages {sorted(langs)}, expected only {LANG_EN_US}")
        return langs.get(LANG_EN_US)

    # --- checks ----------------------------------------------------------------------

    def check_headers(self):
        machine = self.pe.FILE_HEADER.Machine
        if machine != pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"]:
            self.fail(f"machine: 0x{machine:04x}, expected 0x8664 (x86-64)")
        subsystem = self.pe.OPTIONAL_HEADER.Subsystem
        if subsystem != pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"]:
            self.fail(f"subsystem: {subsystem}, expected 2 (Windows GUI)")

    def check_icons(self):
        group = self.single(RT_GROUP_ICON, "icon group", ICON_GROUP_ID)
        if group is None:
            return
        if len(group) < 6:
            self.fail("icon group: shorter than its header")
            return
        reserved, kind, count = struct.unpack_from("<HHH", group, 0)
        if reserved != 0 or kind != 1:
            self.fail(f"icon group: header reserved={reserved} type={kind}, expected 0 and 1")
        if count != len(ICON_SIZES):
            self.fail(f"icon group: {count} images, expected {len(ICON_SIZES)}")
        if len(group) < 6 + 14 * count:
            self.fail(f"icon group: {len(group)} bytes cannot hold {count} entries")
            return
        images = {k: v for k, v in self.resources(RT_ICON).items()}
        for index in range(count):
            width, height, colours, _, planes, bits, size, image_id = struct.unpack_from(
                "<BBBBHHIH", group, 6 + 14 * index)
            where = f"icon group entry {index + 1} (image id {image_id})"
            if index < len(ICON_SIZES):
                expected = ICON_SIZES[index]
                edge = 0 if expected == 256 else expected
                if (width, height) != (edge, edge):
                    self.fail(f"{where}: listed as {width}x{height}, expected {edge}x{edge}")
                if image_id != index + 1:
                    self.fail(f"{where}: expected image id {index + 1}")
            else:
                expected = None
            if planes != 1 or bits != 32:
                self.fail(f"{where}: {planes} plane(s), {bits} bpp, expected 1 plane, 32 bpp")
            if colours != 0:
                self.fail(f"{where}: colour count {colours}, expected 0")
            data = next(iter(images.get(image_id, {}).values()), None)
            if data is None:
                self.fail(f"{where}: no icon image resource with that id")
                continue
            if len(data) != size:
                self.fail(f"{where}: group says {size} bytes, image resource holds {len(data)}")
            if not data.startswith(PNG_SIGNATURE) or data[12:16] != b"IHDR":
                self.fail(f"{where}: image data is not PNG")
                continue
            png_w, png_h, depth, colour_type = struct.unpack_from(">IIBB", data, 16)
            if expected is not None and (png_w, png_h) != (expected, expected):
                self.fail(f"{where}: PNG is {png_w}x{png_h}, expected {expected}x{expected}")
            if (depth, colour_type) != (8, 6):
                self.fail(f"{where}: PNG bit depth {depth} colour type {colour_type}, "
                          "expected 8-bit RGBA (32 bpp)")

    def check_version(self):
        data = self.single(RT_VERSION, "version resource", 1)
        if data is None:
            return
        try:
            root = parse_version_node(data, 0, len(data))
        except ValueError as e:
            self.fail(f"version resource: malformed ({e})")
            return
        if root.key != "VS_VERSION_INFO":
            self.fail(f"version resource: root key {root.key!r}, expected 'VS_VERSION_INFO'")
        if len(root.value) < 52:
            self.fail("version resource: no fixed file information")
        else:
            fields = struct.unpack_from("<13I", root.value, 0)
            if fields[0] != 0xFEEF04BD:
                self.fail(f"version resource: fixed info signature 0x{fields[0]:08x}")
            actual = {
                "file version": split_version(fields[2], fields[3]),
                "product version": split_version(fields[4], fields[5]),
                "flags mask": fields[6],
                "flags": fields[7],
                "OS": fields[8],
                "type": fields[9],
                "subtype": fields[10],
            }
            for name, want in VERSION_FIXED.items():
                if actual[name] != want:
                    self.fail(f"version resource: {name} {fmt(actual[name])}, expected {fmt(want)}")

        blocks = {}
        for child in root.children:
            if child.key in blocks:
                self.fail(f"version resource: block {child.key!r} appears twice")
            blocks[child.key] = child
        unknown = sorted(set(blocks) - {"StringFileInfo", "VarFileInfo"})
        if unknown:
            self.fail(f"version resource: unexpected blocks {unknown}")

        string_info = blocks.get("StringFileInfo")
        if string_info is None:
            self.fail("version resource: no StringFileInfo block")
        else:
            tables = [t.key for t in string_info.children]
            if tables != [STRING_TABLE]:
                self.fail(f"version resource: string tables {tables}, expected ['{STRING_TABLE}']")
            for table in string_info.children:
                if table.key != STRING_TABLE:
                    continue
                strings = {}
                for entry in table.children:
                    if entry.key in strings:
                        self.fail(f"version resource: string {entry.key!r} appears twice")
                    strings[entry.key] = entry.text()
                for name, want in VERSION_STRINGS.items():
                    if name not in strings:
                        self.fail(f"version resource: string {name!r} missing")
                    elif strings[name] != want:
                        self.fail(f"version resource: {name} is {strings[name]!r}, expected {want!r}")
                for name in strings.keys() - VERSION_STRINGS.keys():
                    self.fail(f"version resource: unexpected string {name!r}")

        var_info = blocks.get("VarFileInfo")
        if var_info is None:
            self.fail("version resource: no VarFileInfo block")
        else:
            translations = [c for c in var_info.children if c.key == "Translation"]
            if len(translations) != 1 or len(var_info.children) != 1:
                self.fail("version resource: VarFileInfo must hold exactly one Translation")
            for t in translations:
                pairs = [struct.unpack_from("<HH", t.value, i) for i in range(0, len(t.value) - 3, 4)]
                if pairs != TRANSLATION:
                    shown = [f"0x{a:04x}/0x{b:04x}" for a, b in pairs]
                    self.fail(f"version resource: translation {shown}, expected ['0x0000/0x04b0']")

    def check_manifest(self):
        data = self.single(RT_MANIFEST, "manifest", 1)
        if data is None:
            return
        try:
            root = ET.fromstring(data)
        except ET.ParseError as e:
            self.fail(f"manifest: not well-formed XML ({e})")
            return
        if root.tag != ASM_NS + "assembly":
            self.fail(f"manifest: root element {root.tag}, expected {ASM_NS}assembly")
        if root.get("manifestVersion") != "1.0":
            self.fail(f"manifest: manifestVersion {root.get('manifestVersion')!r}, expected '1.0'")
        for element in root.iter():
            local = element.tag.rsplit("}", 1)[-1]
            if local in FORBIDDEN_MANIFEST_ELEMENTS:
                self.fail(f"manifest: declares {local}")
        top = [c.tag.rsplit("}", 1)[-1] for c in root]
        if top != ["dependency"]:
            self.fail(f"manifest: top-level content {top}, expected only ['dependency']")
        identities = [a for d in root.iter(ASM_NS + "dependency")
                      for a in d.iter(ASM_NS + "assemblyIdentity")]
        if len(identities) != 1:
            self.fail(f"manifest: {len(identities)} dependencies, expected exactly 1")
            return
        attributes = dict(identities[0].attrib)
        if attributes != COMMON_CONTROLS:
            self.fail(f"manifest: dependency {attributes}, expected {COMMON_CONTROLS}")

    def check_imports(self):
        self.check_imports_of("imports", self.fail)

    def check_imports_of(self, label, fail):
        names = []
        for attr in ("DIRECTORY_ENTRY_IMPORT", "DIRECTORY_ENTRY_DELAY_IMPORT"):
            for entry in getattr(self.pe, attr, []):
                names.append(entry.dll.decode("ascii", "replace"))
        if not names:
            fail(f"{label}: the file imports no DLL at all")
        for name in names:
            base = name.lower()
            base = base[:-4] if base.endswith(".dll") else base
            if base not in SYSTEM_DLLS and not base.startswith("api-ms-win-"):
                fail(f"{label}: {name} does not come with Windows")


    # The engine loads the loader library at run time: no import names it, its entry points' names and
    # the library's file name are in the program's data.
    def check_webview2(self, exe_path):
        data = bytes(self.pe.__data__)
        for name in WEBVIEW2_ENTRY_POINTS:
            if name.encode("ascii") + b"\0" not in data:
                self.fail(f"webview2: the engine's entry point name {name} is not in the program")
        if WEBVIEW2_LOADER.encode("utf-16-le") + b"\0\0" not in data:
            self.fail(f"webview2: the loader's file name {WEBVIEW2_LOADER} is not in the program")
        loader_path = os.path.join(os.path.dirname(exe_path), WEBVIEW2_LOADER)
        try:
            loader = pefile.PE(loader_path)
        except (OSError, pefile.PEFormatError) as e:
            self.fail(f"webview2: no loader library beside the program: {e}")
            return
        if loader.FILE_HEADER.Machine != pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"] or not loader.is_dll():
            self.fail(f"webview2: {loader_path} is not an x86-64 DLL")
        export_directory = getattr(loader, "DIRECTORY_ENTRY_EXPORT", None)
        exports = {e.name.decode("ascii") for e in export_directory.symbols if e.name} if export_directory else set()
        for name in WEBVIEW2_ENTRY_POINTS:
            if name not in exports:
                self.fail(f"webview2: {loader_path} does not export {name}")
        Checker(loader).check_imports_of(f"webview2: {WEBVIEW2_LOADER}", self.fail)


class VersionNode:
    def __init__(self, key, value_type, value, children):
        self.key = key
        self.value_type = value_type
        self.value = value
        self.children = children

    def text(self):
        return self.value.decode("utf-16-le", "replace").split("\0", 1)[0]


def align4(offset):
    return (offset + 3) & ~3


def parse_version_node(data, offset, end):
    """One VS_VERSIONINFO-style node: length, value length, type, key, value, children."""
    if offset + 6 > end:
        raise ValueError(f"node header past the end at {offset}")
    length, value_length, value_type = struct.unpack_from("<HHH", data, offset)
    node_end = offset + length
    if length < 6 or node_end > end:
        raise ValueError(f"node at {offset} has bad length {length}")
    key_end = offset + 6
    while True:
        if key_end + 2 > node_end:
            raise ValueError(f"unterminated key at {offset}")
        if data[key_end:key_end + 2] == b"\0\0":
            break
        key_end += 2
    key = data[offset + 6:key_end].decode("utf-16-le")
    value_start = align4(key_end + 2)
    # Text values count UTF-16 units, binary values count bytes.
    value_size = value_length * 2 if value_type == 1 else value_length
    value = data[value_start:min(value_start + value_size, node_end)]
    children = []
    child = align4(value_start + value_size)
    while child < node_end:
        node = parse_version_node(data, child, node_end)
        children.append(node)
        child = align4(child + struct.unpack_from("<H", data, child)[0])
    return VersionNode(key, value_type, value, children)


def split_version(ms, ls):
    return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)


def fmt(value):
    if isinstance(value, tuple):
        return ".".join(map(str, value))
    return f"0x{value:x}"


def expect_version(text):
    """Fills the version record's expected values from "major.minor.patch"."""
    parts = text.split(".")
    if len(parts) != 3 or not all(part.isdigit() for part in parts):
        return False
    numbers = tuple(int(part) for part in parts) + (0,)
    VERSION_FIXED["file version"] = VERSION_FIXED["product version"] = numbers
    VERSION_STRINGS["FileVersion"] = VERSION_STRINGS["ProductVersion"] = text
    return True


def signature_state(path):
    pe = pefile.PE(path, fast_load=True)
    security = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]]
    return "signed" if security.VirtualAddress and security.Size else "not signed"


def main(argv):
    if len(argv) == 3 and argv[1] == "--signature":
        try:
            print(f"Authenticode: {signature_state(argv[2])}")
        except (OSError, pefile.PEFormatError) as e:
            print(f"FAIL: cannot read {argv[2]} as a PE file: {e}")
            return 1
        return 0
    webview2 = "--webview2" in argv[1:]
    argv = [a for a in argv if a != "--webview2"]
    if len(argv) != 3 or not expect_version(argv[2]):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        pe = pefile.PE(argv[1])
    except (OSError, pefile.PEFormatError) as e:
        print(f"FAIL: cannot read {argv[1]} as a PE file: {e}")
        return 1
    checker = Checker(pe)
    checker.check_headers()
    checker.check_icons()
    checker.check_version()
    checker.check_manifest()
    checker.check_imports()
    if webview2:
        checker.check_webview2(argv[1])
    if checker.failures:
        for failure in checker.failures:
            print(f"FAIL: {failure}")
        print(f"{len(checker.failures)} PE check(s) failed for {argv[1]}")
        return 1
    print("PE checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
