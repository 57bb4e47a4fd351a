"""What a resource commit must keep, read with pefile: a second, separately written reading
of the property that the C++ tests check (tests/support/PeInvariants.h).

After a commit, every data directory other than resources and security, the debug data,
the entry point's bytes, every section's file data other than the resource section's, the
symbol table and the appended data read exactly as before, at their possibly moved
positions; there is no security directory, and a certificate table that stood in the
appended data is gone from it.
"""
import struct

import pefile

RESOURCE, SECURITY, DEBUG = 2, 4, 6
DEBUG_ENTRY = 28


class Image:
    def __init__(self, data):
        self.data = data
        self.pe = pefile.PE(data=data, fast_load=True)
        self.pe.parse_data_directories(
            directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_DEBUG"]])
        self.signature = self.pe.DOS_HEADER.e_lfanew
        self.optional = self.signature + 24
        self.table = self.optional + self.pe.FILE_HEADER.SizeOfOptionalHeader
        self.directories = self.pe.OPTIONAL_HEADER.DATA_DIRECTORY
        rva = self.directory(RESOURCE)[0]
        self.resource = next((i for i, s in enumerate(self.pe.sections)
                              if rva and s.VirtualAddress == rva), None)
        # A debug entry's own address and file position move with its data: wherever else
        # they show, they are masked.
        self.debug_entries = [e.struct.get_file_offset()
                              for e in getattr(self.pe, "DIRECTORY_ENTRY_DEBUG", [])]
        masked = bytearray(data)
        for entry in self.debug_entries:
            masked[entry + 20: entry + 28] = bytes(8)
        self.masked = bytes(masked)

    def directory(self, k):
        if k >= len(self.directories):
            return 0, 0
        return self.directories[k].VirtualAddress, self.directories[k].Size

    def u32(self, at):
        return struct.unpack_from("<I", self.data, at)[0]

    def file_data(self, section):
        # PointerToRawData 0 means no file data.
        if section.PointerToRawData == 0:
            return b""
        return self.masked[section.PointerToRawData:
                           section.PointerToRawData + section.SizeOfRawData]

    def memory(self, rva, size):
        """The bytes the loader shows at rva, from the section that holds it."""
        for s in self.pe.sections:
            extent = s.Misc_VirtualSize or s.SizeOfRawData
            if s.VirtualAddress <= rva < s.VirtualAddress + extent:
                offset = rva - s.VirtualAddress
                size = min(size, extent - offset)
                stored = self.file_data(s)[offset: offset + size]
                return stored + bytes(size - len(stored))
        return b"<unmapped>"

    def section_data_end(self):
        return max((s.PointerToRawData + s.SizeOfRawData for s in self.pe.sections
                    if s.PointerToRawData and s.SizeOfRawData), default=0)

    def facts(self, drop_certificate):
        d, pe = self.masked, self.pe
        table_end = self.table + 40 * len(pe.sections)
        first_data = min((s.PointerToRawData for s in pe.sections
                          if s.PointerToRawData and s.SizeOfRawData), default=len(d))

        def masked(at, length, fields):
            b = bytearray(d[at: at + length])
            for field in fields:
                b[field: field + 4] = bytes(4)
            return bytes(b)

        yield "DOS header and stub", d[:self.signature]
        yield "file header", masked(self.signature, 24, [12])
        directories_at = self.optional + (112 if pe.OPTIONAL_HEADER.Magic == 0x20B else 96)
        # SizeOfInitializedData, SizeOfImage, CheckSum
        yield "optional header", masked(self.optional, directories_at - self.optional, [8, 56, 64])
        yield "headers behind the section table", d[table_end:max(first_data, table_end)]
        for i, s in enumerate(pe.sections):
            header = self.table + 40 * i
            if i == self.resource:
                yield f"section {i} header", masked(header, 40, [8, 16, 20, 24, 28])
                continue
            yield f"section {i} header", masked(header, 40, [12, 20, 24, 28])
            name = s.Name.rstrip(b"\0").decode(errors="replace")
            yield f"section {i} ({name}) data", self.file_data(s)
        for k in range(16):
            if k in (RESOURCE, SECURITY):
                continue
            rva, size = self.directory(k)
            yield f"directory {k} size", size
            if k == DEBUG:
                yield "debug data", [self.debug_data(entry) for entry in self.debug_entries]
            elif rva:
                yield f"directory {k}", self.memory(rva, size)
        if pe.OPTIONAL_HEADER.AddressOfEntryPoint:
            yield "entry point", self.memory(pe.OPTIONAL_HEADER.AddressOfEntryPoint, 64)
        symbols = pe.FILE_HEADER.PointerToSymbolTable
        if symbols:
            strings = symbols + 18 * pe.FILE_HEADER.NumberOfSymbols
            size = self.u32(strings) if strings + 4 <= len(d) else 4
            yield "symbol table", d[symbols: strings + max(size, 4)]
        appended = bytearray(d[self.section_data_end():])
        at, size = self.directory(SECURITY)
        if drop_certificate and size and at >= self.section_data_end() and at + size <= len(d):
            del appended[at - self.section_data_end(): at - self.section_data_end() + size]
        yield "appended data", bytes(appended)

    def debug_data(self, entry):
        size, rva, position = struct.unpack_from("<III", self.data, entry + 16)
        stored = self.masked[position: position + size] if position else b""
        return self.masked[entry: entry + DEBUG_ENTRY], stored, \
            self.memory(rva, size) if rva else b""


def changed_outside_resources(before, after):
    """None when `after` keeps everything outside the resources of `before`; otherwise what
    differs."""
    old, new = Image(before), Image(after)
    if new.directory(SECURITY) != (0, 0):
        return "a security directory is left"
    expected, actual = list(old.facts(True)), list(new.facts(False))
    if [name for name, _ in expected] != [name for name, _ in actual]:
        return "different headers"
    for (name, value), (_, now) in zip(expected, actual):
        if value != now:
            return f"{name} changed"
    return None
