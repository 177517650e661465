// What real PDF readers make of a document: pdfinfo's page count and size,
// qpdf's check, and the page as Ghostscript rasterizes it at 72 dpi (one
// pixel a point) without interpolating images.
#ifndef TESTS_SUPPORT_PDF_TOOLS_H
#define TESTS_SUPPORT_PDF_TOOLS_H

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/picture.h"
#include "tests/support/run_program.h"

namespace test_support {

struct PdfInfo {
  bool ok = false;
  std::string error;  // why not ok, with the tool's output
  int pages = 0;
  double width_points = 0;
  double height_points = 0;
  std::string output;  // pdfinfo's own
};
PdfInfo ReadPdfInfo(const std::string& pdf);

// qpdf --check on the document.
ProgramRun CheckWithQpdf(const std::string& pdf);

// An RGB raster, rows top down.
struct Raster {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3
  Rgb At(int x, int y) const;
};

struct RasterResult {
  bool ok = false;
  std::string error;
  Raster raster;  // the first page
};
RasterResult RasterizeWithGhostscript(const std::string& pdf);

// The document with the values of /CreationDate and /ModDate overwritten by
// as many 'X's: cairo stamps the time of printing there, and nothing else
// differs between two prints of one picture. Lengths and offsets stay.
std::string WithoutDates(const std::string& pdf);

// Reads a binary PPM (P6, maxval 255).
bool ReadPpm(const std::string& bytes, Raster* raster, std::string* error);

}  // namespace test_support

#endif
