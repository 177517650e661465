#!/usr/bin/env python3
"""Checks the plugin object built for the target, reading the ELF file itself:
its form, its one global symbol, what it needs from outside, and the header,
tables and version text as the target's loader and host will see them.

read_target_object.py OBJECT EXPECTED_UNDEFINED_LIST
"""
import struct
import sys

EM_PPC = 20
ET_REL = 1
SHT_SYMTAB, SHT_RELA, SHN_ABS, SHN_UNDEF = 2, 4, 0xFFF1, 0
R_PPC_ADDR32 = 1
STB_GLOBAL = 1

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


class Elf32:
    def __init__(self, data):
        self.data = data
        ident = data[:16]
        check(ident[:4] == b"\x7fELF", "ELF magic")
        check(ident[4] == 1, "ELF32 (class 1)")
        check(ident[5] == 2, "big-endian (data 2)")
        self.e_type, self.e_machine = struct.unpack_from(">HH", data, 16)
        (self.shoff,) = struct.unpack_from(">I", data, 32)
        self.shentsize, self.shnum, self.shstrndx = struct.unpack_from(">HHH", data, 46)
        self.sections = []
        for i in range(self.shnum):
            fields = struct.unpack_from(">IIIIIIIIII", data, self.shoff + i * self.shentsize)
            self.sections.append(dict(zip(
                ["name", "type", "flags", "addr", "offset", "size", "link", "info", "align",
                 "entsize"], fields)))
        names = self.sections[self.shstrndx]
        for s in self.sections:
            s["label"] = self.string(names, s["name"])
        self.symtab = next(s for s in self.sections if s["type"] == SHT_SYMTAB)
        strtab = self.sections[self.symtab["link"]]
        self.symbols = []
        for i in range(self.symtab["size"] // 16):
            name, value, size, info, _other, shndx = struct.unpack_from(
                ">IIIBBH", data, self.symtab["offset"] + i * 16)
            self.symbols.append(dict(name=self.string(strtab, name), value=value, size=size,
                                     bind=info >> 4, shndx=shndx))

    def string(self, table, offset):
        start = table["offset"] + offset
        return self.data[start:self.data.index(b"\0", start)].decode()

    def contents(self, index):
        s = self.sections[index]
        return self.data[s["offset"]:s["offset"] + s["size"]]

    def relocations_of(self, index):
        """(offset, type, symbol) for each relocation that applies to section `index`."""
        for s in self.sections:
            if s["type"] == SHT_RELA and s["info"] == index:
                for i in range(s["size"] // 12):
                    offset, info, _addend = struct.unpack_from(">IIi", self.data, s["offset"] + i * 12)
                    yield offset, info & 0xFF, self.symbols[info >> 8]


def main():
    elf = Elf32(open(sys.argv[1], "rb").read())
    expected_undefined = sorted(
        line.strip() for line in open(sys.argv[2]) if line.strip() and not line.startswith("#"))
    check(elf.e_type == ET_REL, "ET_REL")
    check(elf.e_machine == EM_PPC, "EM_PPC")

    defined_globals = [s for s in elf.symbols if s["bind"] == STB_GLOBAL and s["shndx"] != SHN_UNDEF]
    check([s["name"] for s in defined_globals] == ["__abox__"],
          "only global symbol is __abox__: %s" % [s["name"] for s in defined_globals])
    abox = defined_globals[0] if defined_globals else {}
    check(abox.get("shndx") == SHN_ABS and abox.get("value") == 1 and abox.get("size") == 4,
          "__abox__ absolute, value 1, size 4")
    undefined = sorted(s["name"] for s in elf.symbols[1:] if s["shndx"] == SHN_UNDEF and s["name"])
    check(undefined == expected_undefined,
          "undefined references %s, expected %s" % (undefined, expected_undefined))

    # The header: found by its magic on a 4-byte boundary, as the host finds it.
    headers = []
    for index, s in enumerate(elf.sections):
        body = elf.contents(index) if s["type"] != 8 else b""  # 8: SHT_NOBITS
        at = body.find(b"KESTOVAR")
        while at >= 0:
            if at % 4 == 0 and body[at + 8:at + 12] == b"\0\0\0\1":
                headers.append((index, at))
            at = body.find(b"KESTOVAR", at + 1)
    if check(len(headers) == 1, "exactly one header, found %d" % len(headers)):
        index, at = headers[0]
        check(elf.sections[index]["flags"] & 1 == 0, "header in read-only data")
        lookup = [r for r in elf.relocations_of(index) if r[0] == at + 12]
        check(len(lookup) == 1 and lookup[0][1] == R_PPC_ADDR32 and lookup[0][2]["name"] == "FindEntry",
              "header word at offset 12 resolves to FindEntry")

    tables = [s for s in elf.symbols if "ConstantsTable" in s["name"]]
    if check(len(tables) == 1, "one constants table symbol"):
        t = tables[0]
        section = elf.sections[t["shndx"]]
        body = elf.contents(t["shndx"])[t["value"]:t["value"] + 32]
        check(section["align"] % 8 == 0 and t["value"] % 8 == 0, "constants table 8-byte aligned")
        check(body[4:16] == bytes.fromhex("00000000 40B57D0000000000"), "IMGFMT_PRINTER record")
        check(body[16:32] == bytes(16), "constants table ends with 16 zero bytes")
        names = [r for r in elf.relocations_of(t["shndx"]) if r[0] == t["value"]]
        check(len(names) == 1, "constant name is relocated")

    version = b"$VER: printer.ksp 1.0 (12.02.22) [MorphOS]\0"
    check(any(version in elf.contents(i) for i, s in enumerate(elf.sections) if s["flags"] & 1 == 0
              and s["type"] == 1), "version text in read-only data")

    print("target object: undefined references:", undefined or "none")
    for f in failures:
        print("FAIL:", f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
