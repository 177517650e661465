#!/usr/bin/env python3
"""Checks the plugin object built for the target, read with pyelftools: its
form, its one global symbol, what it needs from outside, and the header,
tables and version text as the target's loader and host will see them.

read_target_object.py OBJECT EXPECTED_UNDEFINED_LIST
"""
import sys

from elftools.elf.constants import SH_FLAGS
from elftools.elf.elffile import ELFFile
from elftools.elf.relocation import RelocationSection
from elftools.elf.sections import SymbolTableSection

R_PPC_ADDR32 = 1

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


def read_only(section):
    return section["sh_flags"] & SH_FLAGS.SHF_WRITE == 0


def relocations_of(elf, symbols, index):
    """(offset, type, symbol name) for each relocation that applies to section `index`."""
    for section in elf.iter_sections():
        if isinstance(section, RelocationSection) and section["sh_info"] == index:
            for relocation in section.iter_relocations():
                symbol = symbols.get_symbol(relocation["r_info_sym"])
                yield relocation["r_offset"], relocation["r_info_type"], symbol.name


def main():
    expected_undefined = sorted(
        line.strip() for line in open(sys.argv[2]) if line.strip() and not line.startswith("#"))
    with open(sys.argv[1], "rb") as stream:
        elf = ELFFile(stream)
        check(elf.elfclass == 32, "ELF32 (class 1)")
        check(not elf.little_endian, "big-endian (data 2)")
        check(elf["e_type"] == "ET_REL", "ET_REL")
        check(elf["e_machine"] == "EM_PPC", "EM_PPC")

        symbols = next(s for s in elf.iter_sections() if isinstance(s, SymbolTableSection))
        defined_globals = [s for s in symbols.iter_symbols()
                           if s["st_info"]["bind"] == "STB_GLOBAL" and s["st_shndx"] != "SHN_UNDEF"]
        check([s.name for s in defined_globals] == ["__abox__"],
              "only global symbol is __abox__: %s" % [s.name for s in defined_globals])
        abox = defined_globals[0] if defined_globals else {}
        check(abox and abox["st_shndx"] == "SHN_ABS" and abox["st_value"] == 1
              and abox["st_size"] == 4, "__abox__ absolute, value 1, size 4")
        undefined = sorted(s.name for s in symbols.iter_symbols()
                           if s["st_shndx"] == "SHN_UNDEF" and s.name)
        check(undefined == expected_undefined,
              "undefined references %s, expected %s" % (undefined, expected_undefined))

        # The header: found by its magic on a 4-byte boundary, as the host finds it.
        headers = []
        for index, section in enumerate(elf.iter_sections()):
            body = section.data() if section["sh_type"] != "SHT_NOBITS" else b""
            at = body.find(b"KESTOVAR")
            while at >= 0:
                if at % 4 == 0 and body[at + 8:at + 12] == b"\0\0\0\1":
                    headers.append((index, at))
                at = body.find(b"KESTOVAR", at + 1)
        if check(len(headers) == 1, "exactly one header, found %d" % len(headers)):
            index, at = headers[0]
            check(read_only(elf.get_section(index)), "header in read-only data")
            lookup = [r for r in relocations_of(elf, symbols, index) if r[0] == at + 12]
            check(len(lookup) == 1 and lookup[0][1] == R_PPC_ADDR32 and lookup[0][2] == "FindEntry",
                  "header word at offset 12 resolves to FindEntry")

        tables = [s for s in symbols.iter_symbols() if "ConstantsTable" in s.name]
        if check(len(tables) == 1, "one constants table symbol"):
            table = tables[0]
            section = elf.get_section(table["st_shndx"])
            start = table["st_value"]
            body = section.data()[start:start + 32]
            check(section["sh_addralign"] % 8 == 0 and start % 8 == 0,
                  "constants table 8-byte aligned")
            check(body[4:16] == bytes.fromhex("00000000 40B57D0000000000"), "IMGFMT_PRINTER record")
            check(body[16:32] == bytes(16), "constants table ends with 16 zero bytes")
            names = [r for r in relocations_of(elf, symbols, table["st_shndx"]) if r[0] == start]
            check(len(names) == 1, "constant name is relocated")

        version = b"$VER: printer.ksp 1.0 (12.02.22) [MorphOS]\0"
        check(any(version in s.data() for s in elf.iter_sections()
                  if read_only(s) and s["sh_type"] == "SHT_PROGBITS"),
              "version text in read-only data")

    print("target object: undefined references:", undefined or "none")
    for f in failures:
        print("FAIL:", f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
