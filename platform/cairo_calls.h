// The plugin's calls of cairo: each goes through CairoBase, which must not be
// null when they are made. On the target the system's own call glue stands
// here.
#ifndef PLATFORM_CAIRO_CALLS_H
#define PLATFORM_CAIRO_CALLS_H

#include "platform/cairo_library.h"

// Only declared here: the plugin must define it once and set it from an open of the library before
// the first call. The wrappers read it anew each time and do not check it.
extern "C" CairoLibrary* CairoBase;

// The surface may call write_func as late as its finish, so the closure must live until then.
inline cairo_surface_t* cairo_pdf_surface_create_for_stream(cairo_write_func_t write_func,
                                                            void* closure, double width,
                                                            double height) {
  return CairoBase->pdf_surface_create_for_stream(write_func, closure, width, height);
}
// Has to come before anything is drawn on the surface.
inline void cairo_pdf_surface_restrict_to_version(cairo_surface_t* s, cairo_pdf_version_t v) {
  CairoBase->pdf_surface_restrict_to_version(s, v);
}
// cairo uses the pixels in place, so they must outlive the surface's use of them; stride is in
// bytes.
inline cairo_surface_t* cairo_image_surface_create_for_data(unsigned char* data,
                                                            cairo_format_t format, int width,
                                                            int height, int stride) {
  return CairoBase->image_surface_create_for_data(data, format, width, height, stride);
}
inline cairo_pattern_t* cairo_pattern_create_for_surface(cairo_surface_t* s) {
  return CairoBase->pattern_create_for_surface(s);
}
inline void cairo_pattern_set_extend(cairo_pattern_t* p, cairo_extend_t e) {
  CairoBase->pattern_set_extend(p, e);
}
inline void cairo_pattern_destroy(cairo_pattern_t* p) {
  CairoBase->pattern_destroy(p);
}
inline cairo_t* cairo_create(cairo_surface_t* target) {
  return CairoBase->create(target);
}
inline void cairo_rectangle(cairo_t* cr, double x, double y, double w, double h) {
  CairoBase->rectangle(cr, x, y, w, h);
}
// The context takes its own reference, so the caller still destroys its pattern.
inline void cairo_set_source(cairo_t* cr, cairo_pattern_t* p) {
  CairoBase->set_source(cr, p);
}
// Filling also clears the path, so the next fill needs a new rectangle.
inline void cairo_fill(cairo_t* cr) {
  CairoBase->fill(cr);
}
// An error sticks to the context, so one check after drawing covers the calls before it.
inline cairo_status_t cairo_status(cairo_t* cr) {
  return CairoBase->status(cr);
}
inline void cairo_destroy(cairo_t* cr) {
  CairoBase->destroy(cr);
}
// Writes out what is pending, so a failed write may show in cairo_surface_status only after this.
inline void cairo_surface_finish(cairo_surface_t* s) {
  CairoBase->surface_finish(s);
}
inline cairo_status_t cairo_surface_status(cairo_surface_t* s) {
  return CairoBase->surface_status(s);
}
inline void cairo_surface_destroy(cairo_surface_t* s) {
  CairoBase->surface_destroy(s);
}

#endif
