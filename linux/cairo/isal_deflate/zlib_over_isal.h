/* Forced into every file of cairo built over ISA-L (-include), before
 * zlib.h: cairo's three deflate calls get names of their own, so that they
 * reach zlib_over_isal.c and never the real zlib's functions of the same
 * names. */
#ifndef LINUX_CAIRO_ISAL_DEFLATE_ZLIB_OVER_ISAL_H
#define LINUX_CAIRO_ISAL_DEFLATE_ZLIB_OVER_ISAL_H

#define deflateInit_ printer_isal_deflateInit_
#define deflate printer_isal_deflate
#define deflateEnd printer_isal_deflateEnd

#endif
