// The part of cairo's interface the plugin uses: its object types, the
// values it passes and the write callback of a stream surface. The names and
// values are cairo's own, so that a layer which also includes cairo's header
// sees one set of types.
#ifndef PLATFORM_CAIRO_H
#define PLATFORM_CAIRO_H

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_pattern cairo_pattern_t;

#ifndef CAIRO_H
// cairo knows more values of each; those not named here pass through as ints.
typedef enum _cairo_status : int {
  CAIRO_STATUS_SUCCESS = 0,
  CAIRO_STATUS_NO_MEMORY = 1,
  CAIRO_STATUS_NULL_POINTER = 7,
  CAIRO_STATUS_WRITE_ERROR = 11,
  CAIRO_STATUS_SURFACE_FINISHED = 12,
  CAIRO_STATUS_INVALID_SIZE = 32,
} cairo_status_t;

typedef enum _cairo_format : int {
  CAIRO_FORMAT_INVALID = -1,
  CAIRO_FORMAT_ARGB32 = 0,
  CAIRO_FORMAT_RGB24 = 1,
} cairo_format_t;

typedef enum _cairo_extend : int {
  CAIRO_EXTEND_NONE = 0,
} cairo_extend_t;

typedef cairo_status_t (*cairo_write_func_t)(void* closure, const unsigned char* data,
                                             unsigned int length);
#endif

#ifndef CAIRO_PDF_H
typedef enum _cairo_pdf_version : int {
  CAIRO_PDF_VERSION_1_4 = 0,
} cairo_pdf_version_t;
#endif

#endif
