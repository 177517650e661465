#!/usr/bin/env python3
"""Writes the committed seed inputs of print_command_fuzzer into fuzz/corpus/.

Each input is laid out as fuzz/print_case.cpp reads it with libFuzzer's
FuzzedDataProvider: numbers are taken from the end of the input, most
significant byte first, and byte runs (the pattern of the pixels, a random
device name) from the front. The choices below mirror DecodePrintCase step
by step; change both together, then run this script again and check the
cases with PRINT_COMMAND_FUZZER_VERBOSE=1 print_command_fuzzer fuzz/corpus/*.
"""
import math
import os
import struct
import sys

SPECIALS = ["nan", "-nan", "inf", "-inf", "0", "-0", "0.5", "0.9999999999", "1.0000000001",
            "32767", "32767.999", "32768", "65536", "2147483647", "2147483648", "-2147483648",
            "-2147483649", "4294967296", "4294967297", "9007199254740993", "1e300", "-1e300",
            "DBL_MIN", "DBL_TRUE_MIN", "DBL_MAX", "-DBL_MAX"]
DEVICE_NAMES = ["spool.device", "", "../capture.device", "/dev/null",
                "capture.device/../capture.device", "capture.device\0tail", "CAPTURE.DEVICE"]
CODES = [-1, 5, 127, -128, 1, -4]
ERROR_CODES = [1000, 0, -5, 2147483647]
SHAPES = {"normal": 4, "services-not-kept": 0, "picture-not-string": 1, "device-not-string": 2,
          "width-not-number": 3}
FAILURES = {"none": 0, "AllocVec": 5, "CreateMsgPort": 6, "CreateIORequest": 7,
            "OpenDevice-code": 8, "device-refuses-open": 9, "write-error": 10,
            "cairo_create-null": 11, "cairo_status": 12, "cairo_surface_status": 13,
            "stream-writes-from": 14, "sink-refuses": 15}
PIXEL_MODES = {"exact": 0, "one-short": 1, "longer": 2, "shorter": 3, "empty": 4, "any": 5}
MOST_PIXEL_BYTES = 256 * 1024
MOST_WRITE_POSITION = 600


class Input:
    def __init__(self):
        self.front = bytearray()
        self.tail = []  # bytes in the order they are read, from the end backwards

    def integral(self, low, high, value, bits):
        span = (high - low) % (1 << 64)
        offset, count = 0, 0
        while offset < bits and (span >> offset) > 0:
            offset += 8
            count += 1
        rest = (value - low) % (1 << 64)
        assert rest <= span, (low, high, value)
        self.tail.extend((rest >> (8 * (count - 1 - k))) & 0xFF for k in range(count))

    def int(self, low, high, value):
        self.integral(low, high, value, 32)

    def size(self, low, high, value):
        self.integral(low, high, value, 64)

    def raw(self, data):
        self.front += data

    def data(self):
        return bytes(self.front) + bytes(reversed(self.tail))


def special_value(name):
    table = {"nan": math.nan, "-nan": -math.nan, "inf": math.inf, "-inf": -math.inf,
             "DBL_MIN": sys.float_info.min, "DBL_TRUE_MIN": 5e-324,
             "DBL_MAX": sys.float_info.max, "-DBL_MAX": -sys.float_info.max}
    return table[name] if name in table else float(name)


def side(out, kind, *values):
    """Writes a width or height; returns its value."""
    if kind == "small":
        out.int(0, 15, 0)
        out.int(1, 64, values[0])
        return float(values[0])
    if kind == "fraction":
        out.int(0, 15, 10)
        out.int(0, 64, values[0])
        out.int(1, 255, values[1])
        return values[0] + values[1] / 256.0
    if kind == "medium":
        out.int(0, 15, 11)
        out.int(65, 600, values[0])
        return float(values[0])
    if kind == "nonpositive":
        out.int(0, 15, 12)
        out.int(-8, 0, values[0])
        return float(values[0])
    if kind == "special":
        out.int(0, 15, 13)
        out.size(0, len(SPECIALS) - 1, SPECIALS.index(values[0]))
        return special_value(values[0])
    if kind == "near-limit":
        out.int(0, 15, 14)
        out.int(32700, 70000, values[0])
        return float(values[0])
    if kind == "raw":
        out.int(0, 15, 15)
        bits = struct.unpack("<Q", struct.pack("<d", values[0]))[0]
        out.integral(0, (1 << 64) - 1, bits, 64)
        return values[0]
    raise ValueError(kind)


def unit(out, kind, value):
    if kind == "small":
        out.int(0, 7, 0)
        out.int(0, 9, value)
    elif kind == "negative":
        out.int(0, 7, 4)
        out.int(-10, -1, value)
    elif kind == "special":
        out.int(0, 7, 5)
        out.size(0, len(SPECIALS) - 1, SPECIALS.index(value))
    elif kind == "int32":
        out.int(0, 7, 6)
        out.integral(-(1 << 31), (1 << 31) - 1, value, 32)
    else:
        raise ValueError(kind)


def code(out, value):
    if value in CODES:
        out.size(0, len(CODES), CODES.index(value))
    else:
        out.size(0, len(CODES), len(CODES))
        out.integral(-128, 127, value, 8)


def failure(out, name, value=None):
    out.int(0, 15, FAILURES[name])
    if name == "AllocVec":
        out.int(1, 4, value)
    elif name in ("OpenDevice-code", "device-refuses-open", "write-error"):
        code(out, value)
    elif name in ("cairo_status", "cairo_surface_status"):
        out.int(1, 42, value)
    elif name == "stream-writes-from":
        out.int(1, 24, value)
    elif name == "sink-refuses":
        out.int(1, MOST_WRITE_POSITION, value)


def device(out, name):
    if name == "capture.device":
        out.int(0, 15, 0)
    elif name in DEVICE_NAMES:
        out.int(0, 15, 8 + DEVICE_NAMES.index(name))
    else:
        out.int(0, 15, 15)
        data = name.encode("latin-1")
        out.size(0, 40, len(data))
        out.raw(data)


def printable(value):
    return value >= 1.0 and value < 32768.0


def pixels(out, width, height, mode, amount, pattern):
    known = printable(width) and printable(height)
    need = int(width) * int(height) * 4 if known else 0
    number = PIXEL_MODES[mode]
    out.int(0, 5, number)
    if number <= 3 and (not known or need + 64 > MOST_PIXEL_BYTES):
        number = 5
        assert mode == "any", "an exact length is only made for small pictures"
    if number == 2:
        out.int(1, 64, amount)
    elif number == 3:
        out.integral(0, need - 1, amount, 64)
    elif number == 5:
        out.int(0, 1024, amount)
    out.size(0, 64, len(pattern))
    out.raw(pattern)


def case(shape="normal", error_code=1000, width=("small", 8), height=("small", 8),
         unit_spec=("small", 0), fail=("none",), device_name="capture.device",
         pixel_mode="exact", amount=0, pattern=b"\xff\x20\x80\xe0\x80\x80\x00\x40"):
    out = Input()
    out.int(0, 31, SHAPES[shape])
    out.int(0, 3, ERROR_CODES.index(error_code))
    w = side(out, *width)
    h = side(out, *height)
    unit(out, *unit_spec)
    failure(out, *fail)
    device(out, device_name)
    pixels(out, w, h, pixel_mode, amount, pattern)
    return out.data()


CASES = {
    # Prints.
    "print-8x8": case(),
    "print-fractional-sides": case(width=("fraction", 3, 128), height=("small", 5)),
    "print-longer-string": case(width=("small", 5), height=("small", 3), pixel_mode="longer",
                                amount=17),
    "print-nul-in-device-name": case(device_name="capture.device\0tail"),
    "print-negative-unit": case(unit_spec=("negative", -3)),
    "print-600x1-wide": case(width=("medium", 600), height=("small", 1)),
    # Arguments the plugin must refuse.
    "short-by-one-600x1": case(width=("medium", 600), height=("small", 1),
                               pixel_mode="one-short"),
    "empty-string": case(pixel_mode="empty"),
    "nan-width": case(width=("special", "nan"), pixel_mode="any", amount=256),
    "infinite-height": case(height=("special", "inf"), pixel_mode="any", amount=256),
    "zero-width": case(width=("nonpositive", 0), pixel_mode="any", amount=16),
    "65536x32768-short-string": case(width=("near-limit", 65536), height=("near-limit", 32768),
                                     pixel_mode="any", amount=64),
    "32767x32767-short-string": case(width=("special", "32767"), height=("special", "32767"),
                                     pixel_mode="any", amount=4),
    "huge-raw-width": case(width=("raw", 1e300), pixel_mode="any", amount=8),
    "unit-nan": case(unit_spec=("special", "nan")),
    "unit-int32-min": case(unit_spec=("int32", -(1 << 31))),
    "device-spool-unregistered": case(device_name="spool.device"),
    "device-parent-path": case(device_name="../capture.device"),
    "device-empty-name": case(device_name=""),
    "device-random-bytes": case(device_name="\x01\xfe/..\\\x7f"),
    "services-not-kept": case(shape="services-not-kept"),
    "picture-not-string": case(shape="picture-not-string", error_code=0),
    "device-not-string": case(shape="device-not-string", error_code=-5),
    # Each failure of the platform.
    "fail-allocvec-1-buffer": case(fail=("AllocVec", 1)),
    "fail-allocvec-2-sink": case(fail=("AllocVec", 2)),
    "fail-allocvec-3-scratch": case(fail=("AllocVec", 3)),
    "fail-create-msg-port": case(fail=("CreateMsgPort",)),
    "fail-create-io-request": case(fail=("CreateIORequest",)),
    "fail-open-device-minus-1": case(fail=("OpenDevice-code", -1)),
    "fail-open-device-5": case(fail=("OpenDevice-code", 5)),
    "fail-open-device-127": case(fail=("OpenDevice-code", 127)),
    "fail-open-device-minus-128": case(fail=("OpenDevice-code", -128)),
    "fail-device-refuses-open": case(fail=("device-refuses-open", -6)),
    "fail-write-error": case(fail=("write-error", -1)),
    "fail-cairo-create-null": case(fail=("cairo_create-null",)),
    "fail-cairo-status": case(fail=("cairo_status", 1)),
    "fail-cairo-surface-status": case(fail=("cairo_surface_status", 11)),
    "fail-stream-writes-from-2": case(fail=("stream-writes-from", 2)),
    "sink-refuses-write-1": case(fail=("sink-refuses", 1)),
    "sink-refuses-write-72": case(fail=("sink-refuses", 72)),
    "sink-refuses-write-120": case(fail=("sink-refuses", 120)),
}


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    for name, data in CASES.items():
        assert len(data) <= 512, name
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
    print(f"wrote {len(CASES)} inputs to {folder}")


if __name__ == "__main__":
    main()
