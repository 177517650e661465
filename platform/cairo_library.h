// cairo.library: the system library through which cairo is reached. Its base
// is a library record followed by the cairo functions, each with cairo's own
// contract.
#ifndef PLATFORM_CAIRO_LIBRARY_H
#define PLATFORM_CAIRO_LIBRARY_H

#include "platform/cairo.h"
#include "platform/exec.h"

#define CAIRO_LIBRARY_NAME "cairo.library"
#define CAIRO_LIBRARY_MINIMUM_VERSION 7

// The table only grows at its end: a plugin built against an older version
// of this record must find every function where it was, so a function is
// never moved, removed or put between two others. A new one goes last, in a
// new version of the library, and a plugin that calls it opens the library
// with that version at least. Every function below is in version
// CAIRO_LIBRARY_MINIMUM_VERSION.
struct CairoLibrary {
  Library cl_Library;
  cairo_surface_t* (*pdf_surface_create_for_stream)(cairo_write_func_t write_func, void* closure,
                                                    double width_in_points,
                                                    double height_in_points);
  void (*pdf_surface_restrict_to_version)(cairo_surface_t* surface, cairo_pdf_version_t version);
  cairo_surface_t* (*image_surface_create_for_data)(unsigned char* data, cairo_format_t format,
                                                    int width, int height, int stride);
  cairo_pattern_t* (*pattern_create_for_surface)(cairo_surface_t* surface);
  void (*pattern_set_extend)(cairo_pattern_t* pattern, cairo_extend_t extend);
  void (*pattern_destroy)(cairo_pattern_t* pattern);
  cairo_t* (*create)(cairo_surface_t* target);
  void (*rectangle)(cairo_t* cr, double x, double y, double width, double height);
  void (*set_source)(cairo_t* cr, cairo_pattern_t* source);
  void (*fill)(cairo_t* cr);
  cairo_status_t (*status)(cairo_t* cr);
  void (*destroy)(cairo_t* cr);
  void (*surface_finish)(cairo_surface_t* surface);
  cairo_status_t (*surface_status)(cairo_surface_t* surface);
  void (*surface_destroy)(cairo_surface_t* surface);
};

#endif
