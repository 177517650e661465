// The other way of DecodePrintCase: an input that stands for a given case.
// It follows the decoder's choices step by step; WritesBack checks the two
// against each other, so that a change to one that the other does not follow
// shows at once.
#ifndef FUZZ_PRINT_CASE_WRITER_H
#define FUZZ_PRINT_CASE_WRITER_H

#include <string>

#include "fuzz/print_case.h"

namespace fuzz {

// An input that DecodePrintCase reads as `c`, in `input`; false, with the
// reason in `why`, when no input stands for it (an error code the decoder
// never picks, a device name longer than it reads, pixels that do not repeat
// a pattern of at most 64 bytes, a failure value out of its range).
bool EncodePrintCase(const PrintCase& c, std::string* input, std::string* why);

// Whether two cases are the same, numbers bit for bit.
bool SamePrintCase(const PrintCase& a, const PrintCase& b);

// Encodes `c` and decodes the input again: true when that gives `c` back,
// with the input in `input`; else false with the reason in `why`.
bool WritesBack(const PrintCase& c, std::string* input, std::string* why);

}  // namespace fuzz

#endif
