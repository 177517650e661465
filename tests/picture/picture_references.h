// Comparing what picture.Load makes of picture files with what others make
// of them: a suite's reference image, or an independent decoder's reading
// (reference_pixels.py, through Pillow).
#ifndef TESTS_PICTURE_PICTURE_REFERENCES_H
#define TESTS_PICTURE_PICTURE_REFERENCES_H

#include <string>
#include <vector>

#include "tests/host/host_run.h"

namespace host_test {

// One file and what it is compared with.
struct Case {
  std::string file;
  std::string how;        // reference_pixels.py: plain, colour or gif-suite
  std::string reference;  // the file the reference decoder reads
  int tolerance;          // largest difference of a byte allowed
};

// Loads every file in one kestovar run: each gets "W H\n" and the pixels,
// or "refused: " and the message.
std::vector<std::string> Loaded(const std::vector<std::string>& files, const std::string& folder);

// Compares one loaded picture with its reference; empty when they agree.
std::string Difference(const std::string& loaded, const std::string& reference, int tolerance);

// Expects each case's file to load as its reference shows it.
void ExpectAsReferences(const std::vector<Case>& cases);

// The files in `folder` whose names end in `ending`, in name order.
std::vector<std::string> FilesIn(const std::string& folder, const std::string& ending);

std::string Name(const std::string& path);

// The first half of `file`, in `temp`.
std::string CutInHalf(const std::string& file, const TempFolder& temp);

}  // namespace host_test

#endif
