"""The pictures the benchmark measures and what a document may take beyond
its pixels."""

KINDS = ("opaque", "alpha")
KIND_TEXT = {
    "opaque": "smooth ramps with +-8 noise a channel",
    "alpha": "smooth ramps with +-8 noise a channel, smooth premultiplied alpha",
}
DOCUMENT_FIXED_ROOM = 16 * 1024  # printing/page_rendering.h
