#include "linux/picture/png_pixel_data.h"

#include <libdeflate.h>
#include <pthread.h>

#include <cstdlib>
#include <cstring>

#include "linux/picture/zlib_stream_check.h"

namespace host {
namespace {

// The bytes a pixel of PNG's 8-bit colour types read here (grey, RGB,
// grey with alpha, RGBA); 0 for the others.
size_t BytesPerPixel(int colour_type) {
  switch (colour_type) {
    case 0:
      return 1;
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 0;
  }
}

uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

bool IsType(const uint8_t* type, const char* name) {
  return std::memcmp(type, name, 4) == 0;
}

// Where the IDAT chunks' data lies: `first` is the offset of the first IDAT
// chunk, `chunks` of them follow one another, `bytes` of data in all.
struct IdatRun {
  size_t first = 0, chunks = 0, bytes = 0;
};

// Walks every chunk from the signature to IEND and finds the IDAT run.
// False for anything libpng might read otherwise or refuse: a chunk past the
// file's end, a chunk type not of letters, a wrong CRC (on any chunk:
// libpng drops a damaged ancillary one with a warning, which this path would
// not notice), IDAT chunks apart, a critical chunk after them other than
// IEND, no IEND.
bool FindIdatRun(const uint8_t* data, size_t size, IdatRun* run) {
  size_t at = 8;
  bool idat_ended = false;
  for (;;) {
    if (size - at < 12) return false;
    const uint32_t length = Be32(data + at);
    if (length > 0x7fffffffu || size - at - 12 < length) return false;
    const uint8_t* type = data + at + 4;
    // libpng refuses a chunk type of anything but letters.
    for (int i = 0; i < 4; ++i)
      if (!((type[i] >= 'A' && type[i] <= 'Z') || (type[i] >= 'a' && type[i] <= 'z'))) return false;
    if (libdeflate_crc32(0, type, size_t{length} + 4) != Be32(type + 4 + length)) return false;
    if (IsType(type, "IDAT")) {
      if (idat_ended) return false;
      if (run->chunks++ == 0) run->first = at;
      run->bytes += length;
    } else {
      if (run->chunks != 0) idat_ended = true;
      if (IsType(type, "IEND")) return run->chunks != 0;
      // A critical chunk (its first letter upper case) after the pixels.
      if (idat_ended && (type[0] & 0x20) == 0) return false;
    }
    at += size_t{length} + 12;
  }
}

// The IDAT chunks' data as one zlib stream: in the file itself when there is
// one chunk, else gathered into `*gathered` (to free).
const uint8_t* ZlibStream(const uint8_t* data, const IdatRun& run, uint8_t** gathered) {
  *gathered = nullptr;
  if (run.chunks == 1) return data + run.first + 8;
  uint8_t* stream = static_cast<uint8_t*>(std::malloc(run.bytes == 0 ? 1 : run.bytes));
  if (stream == nullptr) return nullptr;
  size_t at = run.first, filled = 0;
  for (size_t chunk = 0; chunk < run.chunks; ++chunk) {
    // FindIdatRun has checked each of these; the copy checks again so that
    // it can never write past the stream.
    const uint32_t length = Be32(data + at);
    if (!IsType(data + at + 4, "IDAT") || length > run.bytes - filled) {
      std::free(stream);
      return nullptr;
    }
    std::memcpy(stream + filled, data + at + 8, length);
    filled += length;
    at += size_t{length} + 12;
  }
  *gathered = stream;
  return stream;
}

// Four bytes at a time, each on its own (no carry crosses a byte): their
// sums modulo 256, and their averages rounded down.
inline uint32_t AddBytes(uint32_t x, uint32_t y) {
  return ((x & 0x7f7f7f7fu) + (y & 0x7f7f7f7fu)) ^ ((x ^ y) & 0x80808080u);
}
inline uint32_t AverageBytes(uint32_t x, uint32_t y) {
  return (x & y) + (((x ^ y) & 0xfefefefeu) >> 1);
}
inline uint32_t Word(const uint8_t* p) {
  uint32_t word;
  std::memcpy(&word, p, 4);
  return word;
}

// Sub and Average for 4-byte pixels, a pixel a step.
void UnfilterSub4(uint8_t* row, size_t bytes) {
  uint32_t left = Word(row);
  for (size_t i = 4; i < bytes; i += 4) {
    left = AddBytes(Word(row + i), left);
    std::memcpy(row + i, &left, 4);
  }
}
void UnfilterAverage4(uint8_t* row, const uint8_t* up, size_t bytes) {
  uint32_t left = 0;
  for (size_t i = 0; i < bytes; i += 4) {
    left = AddBytes(Word(row + i), AverageBytes(left, Word(up + i)));
    std::memcpy(row + i, &left, 4);
  }
}

inline uint8_t Paeth(int left, int up, int up_left) {
  const int estimate = left + up - up_left;
  const int to_left = std::abs(estimate - left);
  const int to_up = std::abs(estimate - up);
  const int to_up_left = std::abs(estimate - up_left);
  if (to_left <= to_up && to_left <= to_up_left) return uint8_t(left);
  return uint8_t(to_up <= to_up_left ? up : up_left);
}

// Undoes one row's filter in place. `up` is the row above, already
// unfiltered, or null for the first row (PNG takes it as zeros). Kbpp is the
// bytes a pixel, a template argument so that each loop is unrolled.
template <size_t Kbpp>
bool Unfilter(uint8_t filter, uint8_t* row, const uint8_t* up, size_t bytes) {
  switch (filter) {
    case 0:
      return true;
    case 1:
      if constexpr (Kbpp == 4) {
        UnfilterSub4(row, bytes);
        return true;
      }
      for (size_t i = Kbpp; i < bytes; ++i) row[i] = uint8_t(row[i] + row[i - Kbpp]);
      return true;
    case 2:
      if (up != nullptr)
        for (size_t i = 0; i < bytes; ++i) row[i] = uint8_t(row[i] + up[i]);
      return true;
    case 3:
      if (up == nullptr) {
        for (size_t i = Kbpp; i < bytes; ++i) row[i] = uint8_t(row[i] + (row[i - Kbpp] >> 1));
        return true;
      }
      if constexpr (Kbpp == 4) {
        UnfilterAverage4(row, up, bytes);
        return true;
      }
      for (size_t i = 0; i < Kbpp; ++i) row[i] = uint8_t(row[i] + (up[i] >> 1));
      for (size_t i = Kbpp; i < bytes; ++i)
        row[i] = uint8_t(row[i] + ((row[i - Kbpp] + up[i]) >> 1));
      return true;
    case 4:
      // With no row above, the predictor is always the left neighbour.
      if (up == nullptr) return Unfilter<Kbpp>(1, row, up, bytes);
      for (size_t i = 0; i < Kbpp; ++i) row[i] = uint8_t(row[i] + up[i]);
      for (size_t i = Kbpp; i < bytes; ++i)
        row[i] = uint8_t(row[i] + Paeth(row[i - Kbpp], up[i], up[i - Kbpp]));
      return true;
    default:
      return false;
  }
}

// One unfiltered row of `width` pixels of fewer than 4 bytes into RGBA.
template <size_t Kbpp>
void ToRgba(const uint8_t* row, uint32_t width, uint8_t* rgba) {
  static_assert(Kbpp < 4);
  for (uint32_t x = 0; x < width; ++x, row += Kbpp, rgba += 4) {
    if (Kbpp == 3) {
      rgba[0] = row[0], rgba[1] = row[1], rgba[2] = row[2], rgba[3] = 0xff;
    } else {
      rgba[0] = rgba[1] = rgba[2] = row[0];
      rgba[3] = Kbpp == 2 ? row[1] : 0xff;
    }
  }
}

// RGBA rows inflated into the canvas itself: each row, its filter type
// dropped, moves to its place (y + 1 bytes back, over bytes already used)
// and is unfiltered there.
bool UnfilterInPlace(uint32_t width, uint32_t height, PictureCanvas* canvas) {
  const size_t row_bytes = size_t{width} * 4;
  uint8_t* const pixels = canvas->pixels();
  const uint8_t* up = nullptr;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* inflated = pixels + size_t{y} * (row_bytes + 1);
    const uint8_t filter = inflated[0];
    uint8_t* row = pixels + size_t{y} * row_bytes;
    std::memmove(row, inflated + 1, row_bytes);
    if (!Unfilter<4>(filter, row, up, row_bytes)) return false;
    up = row;
  }
  return true;
}

template <size_t Kbpp>
bool UnfilterInto(uint8_t* rows, uint32_t width, uint32_t height, PictureCanvas* canvas) {
  const size_t row_bytes = size_t{width} * Kbpp;
  const uint8_t* up = nullptr;
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = rows + size_t{y} * (row_bytes + 1);
    if (!Unfilter<Kbpp>(row[0], row + 1, up, row_bytes)) return false;
    ToRgba<Kbpp>(row + 1, width, canvas->StoredRow(y));
    up = row + 1;
  }
  return true;
}

// ZlibTakesStream on a thread of its own for a large stream, where it takes
// about as long as libdeflate's inflating (which it then costs no time
// beside); for a small one, or when no thread starts, in Answer.
class StreamCheck {
 public:
  StreamCheck(const uint8_t* stream, size_t size, uint64_t inflated)
      : stream_(stream), size_(size), inflated_(inflated) {
    if (stream == nullptr || size < kThreadedBytes) return;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return;
    pthread_attr_setstacksize(&attributes, size_t{1} << 20);
    threaded_ = pthread_create(&thread_, &attributes, &Run, this) == 0;
    pthread_attr_destroy(&attributes);
  }
  StreamCheck(const StreamCheck&) = delete;
  StreamCheck& operator=(const StreamCheck&) = delete;
  ~StreamCheck() { Wait(); }

  // Called once.
  bool Answer() {
    if (threaded_) {
      Wait();
    } else {
      taken_ = stream_ != nullptr && ZlibTakesStream(stream_, size_, inflated_);
    }
    return taken_;
  }
  // Until the thread, if any, has let go of the stream.
  void Wait() {
    if (!threaded_) return;
    pthread_join(thread_, nullptr);
    threaded_ = false;
  }

 private:
  // Below this a thread costs more than it saves.
  static constexpr size_t kThreadedBytes = size_t{256} << 10;

  static void* Run(void* self) {
    StreamCheck* check = static_cast<StreamCheck*>(self);
    check->taken_ = ZlibTakesStream(check->stream_, check->size_, check->inflated_);
    return nullptr;
  }

  const uint8_t* stream_;
  size_t size_;
  uint64_t inflated_;
  pthread_t thread_{};
  bool threaded_ = false;
  bool taken_ = false;
};

}  // namespace

bool IsPlainPng(int bit_depth, int colour_type, int interlace, bool has_trns) {
  return bit_depth == 8 && interlace == 0 && BytesPerPixel(colour_type) != 0 && !has_trns;
}

bool ReadPlainPngPixels(const uint8_t* data, size_t size, uint32_t width, uint32_t height,
                        int colour_type, PictureCanvas* canvas) {
  const size_t bpp = BytesPerPixel(colour_type);
  if (bpp == 0 || width == 0 || height == 0 || size < 8) return false;
  if (canvas->stored_width() != width || canvas->stored_height() != height ||
      canvas->StoredRow(0) == nullptr)
    return false;
  // The inflated data: each row is its filter type and its samples.
  const uint64_t inflated = uint64_t{height} * (uint64_t{width} * bpp + 1);
  if (inflated > SIZE_MAX) return false;

  IdatRun run;
  if (!FindIdatRun(data, size, &run)) return false;
  // RGBA rows are inflated into the canvas (a byte a row longer) and put in
  // place there; the other types are widened from a block of their own.
  const bool in_place = bpp == 4;
  if (in_place && !canvas->Reserve(size_t(inflated))) return false;
  uint8_t* gathered = nullptr;
  const uint8_t* stream = ZlibStream(data, run, &gathered);
  uint8_t* rows =
      in_place ? canvas->pixels() : static_cast<uint8_t*>(std::malloc(size_t(inflated)));
  libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
  // libdeflate takes a few streams that zlib refuses, which libpng must
  // then refuse: the check runs beside the inflating and unfiltering.
  StreamCheck zlib_takes(stream, run.bytes, inflated);
  bool read = false;
  if (stream != nullptr && rows != nullptr && inflater != nullptr) {
    size_t used = 0, made = 0;
    // The stream must end at the end of the last IDAT and give exactly the
    // rows: libpng reads a longer or shorter one with a warning or refuses it.
    read = libdeflate_zlib_decompress_ex(inflater, stream, run.bytes, rows, size_t(inflated), &used,
                                         &made) == LIBDEFLATE_SUCCESS &&
           used == run.bytes && made == inflated;
  }
  libdeflate_free_decompressor(inflater);
  if (read) {
    switch (bpp) {
      case 1:
        read = UnfilterInto<1>(rows, width, height, canvas);
        break;
      case 2:
        read = UnfilterInto<2>(rows, width, height, canvas);
        break;
      case 3:
        read = UnfilterInto<3>(rows, width, height, canvas);
        break;
      default:
        read = UnfilterInPlace(width, height, canvas);
        break;
    }
  }
  if (!in_place) std::free(rows);
  read = read && zlib_takes.Answer();
  zlib_takes.Wait();  // before the stream goes
  std::free(gathered);
  return read;
}

}  // namespace host
