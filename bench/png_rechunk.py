"""The same PNG in IDAT chunks of another size."""

import struct
import zlib

from processes import BenchError

# The three ways PNGs are found written: IDAT chunks of libpng's and stb's
# size (the benchmark's own PNG, written by libpng through cairo), of
# Pillow's, and the whole image data in one chunk.
PNG_KINDS = (("8k", 8192, "8 KiB IDAT"), ("64k", 65536, "64 KiB IDAT"), ("one", None, "one IDAT"))

def png_chunks(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise BenchError("not a PNG")
    at = 8
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        yield data[at + 4:at + 8], data[at + 8:at + 8 + length]
        at += 12 + length


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def rechunk_png(source, target, chunk_bytes):
    """The same PNG, the same compressed data, in IDAT chunks of
    `chunk_bytes` (None: one chunk)."""
    with open(source, "rb") as file:
        chunks = list(png_chunks(file.read()))
    image_data = b"".join(body for kind, body in chunks if kind == b"IDAT")
    step = chunk_bytes or len(image_data)
    parts = [b"\x89PNG\r\n\x1a\n"]
    written = False
    for kind, body in chunks:
        if kind != b"IDAT":
            parts.append(png_chunk(kind, body))
        elif not written:
            written = True
            for at in range(0, len(image_data), step):
                parts.append(png_chunk(b"IDAT", image_data[at:at + step]))
    with open(target, "wb") as file:
        file.write(b"".join(parts))
