#!/usr/bin/python3
"""Writes what an independent decoder (Pillow) makes of picture files, in
the host's pixel form: a line "WIDTH HEIGHT", then premultiplied A, R, G, B
bytes, rows top down.

  reference_pixels.py [HOW FILE OUT]...

HOW is "plain": the picture turned upright by its EXIF orientation (a GIF
gives its first frame); "colour": that, and an embedded ICC profile, or
PNG's gAMA where there is no profile and no sRGB chunk, applied to reach
sRGB; "gif-suite": FILE is a GIF of the GIF test suite, and the reference is
the suite's own raw pixels of the first frame its .conf names; "heif": FILE
is a HEIF or AVIF file, which libheif's heif-convert writes as a PNG that is
then read as "colour" reads it (Pillow reads no HEIF), but not turned: the
PNG keeps the file's EXIF, and heif-convert has already applied the
transforms that HEIF gives precedence over it."""
import configparser
import io
import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageCms, ImageOps


def srgb_encode(linear):
    if linear <= 0.0031308:
        return 12.92 * linear
    return 1.055 * linear ** (1 / 2.4) - 0.055


def to_srgb(image, original, upright):
    icc = original.info.get("icc_profile")
    if icc:
        source = ImageCms.ImageCmsProfile(io.BytesIO(icc))
        target = ImageCms.createProfile("sRGB")
        alpha = image.getchannel("A")
        # The profile describes the file's own channels: grey, RGB or CMYK.
        colour = {"LA": "L", "RGBA": "RGB", "P": "RGB", "PA": "RGB"}.get(upright.mode, upright.mode)
        rgb = ImageCms.profileToProfile(upright.convert(colour), source, target,
                                        renderingIntent=ImageCms.Intent.PERCEPTUAL,
                                        outputMode="RGB")
        rgb.putalpha(alpha)
        return rgb
    gamma = original.info.get("gamma")
    if original.format == "PNG" and gamma and "srgb" not in original.info:
        if abs(gamma - 0.45455) < 0.00001:
            return image
        table = [round(255 * srgb_encode((v / 255) ** (1 / gamma))) for v in range(256)]
        return image.point(table * 3 + list(range(256)))
    return image


def suite_frame(path):
    config = configparser.ConfigParser()
    config.read(path[:-4] + ".conf")
    first = config["config"]["frames"].split(",")[0]
    size = (int(config["config"]["width"]), int(config["config"]["height"]))
    with open(os.path.join(os.path.dirname(path), config[first]["pixels"]), "rb") as f:
        return size, f.read()


def high_bytes(image):
    """16-bit grey, which Pillow's conversions clip at 255, cut to its high
    byte, as 16-bit colour is."""
    if not image.mode.startswith("I;16"):
        return image
    data = image.tobytes()
    high = data[0::2] if image.mode.endswith("B") else data[1::2]
    return Image.frombytes("L", image.size, high)


def through_heif_convert(path, folder):
    png = os.path.join(folder, os.path.basename(path) + ".png")
    subprocess.run(["heif-convert", "--quiet", path, png], check=True,
                   stdout=subprocess.DEVNULL)
    return png


def write(out, size, data):
    pixels = bytearray()
    for i in range(0, len(data), 4):
        r, g, b, a = data[i:i + 4]
        pixels += bytes((a, (r * a + 127) // 255, (g * a + 127) // 255, (b * a + 127) // 255))
    with open(out, "wb") as f:
        f.write(b"%d %d\n" % size)
        f.write(pixels)


def main():
    args = sys.argv[1:]
    folder = tempfile.TemporaryDirectory()
    for at in range(0, len(args) - 2, 3):
        how, path, out = args[at:at + 3]
        if how == "gif-suite":
            write(out, *suite_frame(path))
            continue
        turned = how != "heif"
        if how == "heif":
            path, how = through_heif_convert(path, folder.name), "colour"
        original = Image.open(path)
        # A TIFF's tags are read from the file, which load() may close.
        original.getexif()
        original.load()
        # Pillow turns a TIFF that libtiff decodes for it by its Orientation
        # tag as it loads it, and leaves the tag in place.
        if getattr(original, "_tile_orientation", None):
            turned = False
        upright = ImageOps.exif_transpose(original) if turned else original
        upright = high_bytes(upright)
        image = upright.convert("RGBA")
        if how == "colour":
            image = to_srgb(image, original, upright)
        write(out, image.size, image.tobytes())


main()
