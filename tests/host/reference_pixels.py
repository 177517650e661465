#!/usr/bin/python3
"""Writes what an independent decoder (Pillow) makes of picture files, in
the host's pixel form: a line "WIDTH HEIGHT", then premultiplied A, R, G, B
bytes, rows top down.

  reference_pixels.py [HOW FILE OUT]...

HOW is "plain": the picture turned upright by its EXIF orientation (a GIF
gives its first frame); "colour": that, and an embedded ICC profile, or
PNG's gAMA where there is no profile and no sRGB chunk, applied to reach
sRGB; "gif-suite": FILE is a GIF of the GIF test suite, and the reference is
the suite's own raw pixels of the first frame its .conf names."""
import configparser
import io
import os
import sys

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
    for at in range(0, len(args) - 2, 3):
        how, path, out = args[at:at + 3]
        if how == "gif-suite":
            write(out, *suite_frame(path))
            continue
        original = Image.open(path)
        original.load()
        upright = ImageOps.exif_transpose(original)
        image = upright.convert("RGBA")
        if how == "colour":
            image = to_srgb(image, original, upright)
        write(out, image.size, image.tobytes())


main()
