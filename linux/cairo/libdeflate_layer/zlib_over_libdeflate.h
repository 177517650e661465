/* Forced into every file of cairo built over libdeflate (-include), before
 * zlib.h: cairo's three deflate calls get names of their own, so that they
 * reach zlib_over_libdeflate.c and never the real zlib's functions of the
 * same names. */
#ifndef LINUX_CAIRO_LIBDEFLATE_LAYER_ZLIB_OVER_LIBDEFLATE_H
#define LINUX_CAIRO_LIBDEFLATE_LAYER_ZLIB_OVER_LIBDEFLATE_H

#define deflateInit_ printer_libdeflate_deflateInit_
#define deflate printer_libdeflate_deflate
#define deflateEnd printer_libdeflate_deflateEnd

#endif
