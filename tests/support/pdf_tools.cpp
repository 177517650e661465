/*
 * Writes PDF bytes to a temporary file, runs a command line tool on it and turns the result into
 * plain values. Each function keeps its own TempFolder until the tool has ended and its output has
 * been read. The rasterizing path goes on from Ghostscript's output file to ReadPpm, which parses
 * it from memory.
 */
#include "tests/support/pdf_tools.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tests/support/temp_folder.h"

namespace test_support {
namespace {

// The rest of the line after `label` in pdfinfo's output, or empty.
std::string Field(const std::string& output, const std::string& label) {
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    // Matches only at the start of a line. The blanks after the label stay in the result; atoi and
    // the leading space in the sscanf format skip them.
    if (line.rfind(label, 0) == 0) return line.substr(label.size());
  }
  return "";
}

}  // namespace

PdfInfo ReadPdfInfo(const std::string& pdf) {
  PdfInfo info;
  TempFolder folder;
  const std::string path = folder.Write("document.pdf", pdf);
  const ProgramRun run = RunTool({"pdfinfo", path});
  info.output = run.out;
  if (!run.Succeeded()) {
    info.error = run.error;
    return info;
  }
  const std::string pages = Field(run.out, "Pages:");
  const std::string size = Field(run.out, "Page size:");
  // For " 595 x 842 pts (A4)" sscanf converts two numbers, 595 and 842; any other count is
  // reported as an error.
  if (pages.empty() || size.empty() ||
      std::sscanf(size.c_str(), " %lf x %lf pts", &info.width_points, &info.height_points) != 2) {
    info.error = "pdfinfo printed no page count or size:\n" + run.out;
    return info;
  }
  info.pages = std::atoi(pages.c_str());
  info.ok = true;
  return info;
}

ProgramRun CheckWithQpdf(const std::string& pdf) {
  TempFolder folder;
  const std::string path = folder.Write("document.pdf", pdf);
  return RunTool({"qpdf", "--check", path});
}

Rgb Raster::At(int x, int y) const {
  // Three bytes a pixel, row by row: with width 10, At(2, 1) starts at (10 + 2) * 3 = 36. Nothing
  // is range checked, so x and y must lie inside the raster.
  const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 3;
  return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

RasterResult RasterizeWithGhostscript(const std::string& pdf) {
  RasterResult result;
  TempFolder folder;
  const std::string in = folder.Write("document.pdf", pdf);
  const std::string out = folder.File("page.ppm");
  const ProgramRun run = RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=ppmraw",
                                  "-r72", "-dInterpolateControl=0", "-dFirstPage=1", "-dLastPage=1",
                                  "-sOutputFile=" + out, in});
  if (!run.Succeeded()) {
    result.error = run.error;
    return result;
  }
  result.ok = ReadPpm(folder.Read("page.ppm"), &result.raster, &result.error);
  return result;
}

std::string WithoutDates(const std::string& pdf) {
  std::string masked = pdf;
  for (const std::string key : {"/CreationDate", "/ModDate"}) {
    // The key itself is not masked, so the search must resume one past it or it would find the
    // same place for ever.
    for (size_t at = masked.find(key); at != std::string::npos; at = masked.find(key, at + 1)) {
      const size_t open = masked.find('(', at);
      const size_t close = masked.find(')', open);
      if (open == std::string::npos || close == std::string::npos) break;
      // "(D:2024)" becomes "(XXXXXX)"; the parentheses stay.
      for (size_t i = open + 1; i < close; ++i) masked[i] = 'X';
    }
  }
  return masked;
}

bool ReadPpm(const std::string& bytes, Raster* raster, std::string* error) {
  size_t at = 0;
  // The next header number, past blanks and comments.
  auto number = [&](int* value) {
    // Loops because blanks may follow a comment and another comment may follow those.
    for (;;) {
      while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
      if (at < bytes.size() && bytes[at] == '#') {
        while (at < bytes.size() && bytes[at] != '\n') ++at;
        continue;
      }
      break;
    }
    size_t digits = 0;
    long long v = 0;
    while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at]))) {
      v = v * 10 + (bytes[at++] - '0');
      // Nine digits at most, so the value, up to 999999999, fits an int.
      if (++digits > 9) return false;
    }
    *value = static_cast<int>(v);
    return digits > 0;
  };
  int width = 0, height = 0, maxval = 0;
  if (bytes.compare(0, 2, "P6") != 0) {
    *error = "not a binary PPM";
    return false;
  }
  at = 2;
  if (!number(&width) || !number(&height) || !number(&maxval) || maxval != 255 ||
      at >= bytes.size()) {
    *error = "bad PPM header";
    return false;
  }
  // Only one is skipped, since the first pixel byte may itself look like a blank. The check above
  // leaves at no greater than the size, so the subtraction below cannot wrap.
  ++at;  // the one blank after maxval
  const size_t size = size_t(width) * size_t(height) * 3;
  if (bytes.size() - at < size) {
    *error = "PPM shorter than its header says";
    return false;
  }
  // The raster is written only once all checks have passed; a failed read leaves it as it was.
  raster->width = width;
  raster->height = height;
  raster->rgb.assign(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + size));
  return true;
}

}  // namespace test_support
