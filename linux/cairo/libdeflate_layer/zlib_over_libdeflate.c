/* The three zlib calls cairo makes to compress its PDF and PostScript
 * streams (deflateInit_, deflate, deflateEnd), done by libdeflate at level 6
 * instead of by zlib: about 0.55 of the time, for a stream slightly smaller,
 * still a zlib stream any reader takes, and the same bytes for the same
 * input every time.
 *
 * libdeflate compresses a whole buffer at once, so a stream's input is
 * gathered until Z_FINISH, compressed then, and handed out as the caller
 * makes room. That holds the input and the output of one stream at a time
 * in memory: for a picture, about 3 bytes a pixel each.
 *
 * cairo is compiled with its calls renamed to these (zlib_over_libdeflate.h),
 * and they are hidden in libcairo: nothing else in the process, libpng above
 * all, sees them in place of the real zlib.
 *
 * cairo counts on deflate never failing once a stream is made, as zlib's
 * never does (zlib takes all its memory at deflateInit): it calls deflate
 * again until the stream ends. So each stream also starts a real zlib
 * stream, and when memory for gathering or compressing runs out, the stream
 * goes on through zlib from where it is, with what was gathered first. The
 * document is then zlib's, as valid and as lossless. */
#include <libdeflate.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

/* zlib's own calls, for the streams that go on through zlib; below this the
 * layer's header gives the names the layer's functions. */
static int ZlibInit(z_streamp strm) {
  return deflateInit(strm, 6);
}
static int ZlibDeflate(z_streamp strm, int flush) {
  return deflate(strm, flush);
}
static void ZlibEnd(z_streamp strm) {
  (void)deflateEnd(strm);
}

#include "zlib_over_libdeflate.h"

#define HIDDEN __attribute__((visibility("hidden")))

enum { kLevel = 6 };

struct GatheredStream {
  struct libdeflate_compressor* compressor;
  unsigned char* input;  // gathered until Z_FINISH, then freed
  size_t input_length;
  size_t input_room;
  unsigned char* output;  // the compressed stream, once finished
  size_t output_length;
  size_t output_handed;  // how much of it the caller has taken
  int finished;
  z_stream zlib;     // made with the stream, used once memory ran short
  int through_zlib;  // the gathered input, if any, goes first
  size_t input_given;
};

HIDDEN int deflateInit_(z_streamp strm, int level, const char* version, int stream_size) {
  (void)level; /* every level is libdeflate's 6 */
  if (strm == Z_NULL || version == Z_NULL || version[0] != ZLIB_VERSION[0] ||
      stream_size != (int)sizeof(z_stream)) {
    return Z_VERSION_ERROR;
  }
  struct GatheredStream* state = calloc(1, sizeof *state);
  if (state == NULL) return Z_MEM_ERROR;
  state->compressor = libdeflate_alloc_compressor(kLevel);
  if (state->compressor == NULL) {
    free(state);
    return Z_MEM_ERROR;
  }
  if (ZlibInit(&state->zlib) != Z_OK) {
    libdeflate_free_compressor(state->compressor);
    free(state);
    return Z_MEM_ERROR;
  }
  strm->state = (struct internal_state*)state;
  strm->total_in = 0;
  strm->total_out = 0;
  strm->msg = Z_NULL;
  return Z_OK;
}

static int Gather(struct GatheredStream* state, const unsigned char* data, size_t length) {
  if (length > state->input_room - state->input_length) {
    size_t room = state->input_room != 0 ? state->input_room : 64 * 1024;
    while (room - state->input_length < length) {
      if (room > ((size_t)-1) / 2) return 0;
      room *= 2;
    }
    unsigned char* grown = realloc(state->input, room);
    if (grown == NULL) return 0;
    state->input = grown;
    state->input_room = room;
  }
  memcpy(state->input + state->input_length, data, length);
  state->input_length += length;
  return 1;
}

/* Compresses what was gathered; on failure the input stays for zlib. */
static int Finish(struct GatheredStream* state) {
  const size_t bound = libdeflate_zlib_compress_bound(state->compressor, state->input_length);
  state->output = malloc(bound != 0 ? bound : 1);
  if (state->output == NULL) return 0;
  state->output_length = libdeflate_zlib_compress(state->compressor, state->input,
                                                  state->input_length, state->output, bound);
  if (state->output_length == 0) {
    free(state->output);
    state->output = NULL;
    return 0;
  }
  free(state->input);
  state->input = NULL;
  state->input_length = state->input_room = 0;
  state->finished = 1;
  return 1;
}

/* One step of zlib over `in`, writing where the caller makes room. */
static int ZlibStep(struct GatheredStream* state, z_streamp strm, const unsigned char* in,
                    uInt* avail_in, int flush) {
  state->zlib.next_in = (Bytef*)in;
  state->zlib.avail_in = *avail_in;
  state->zlib.next_out = strm->next_out;
  state->zlib.avail_out = strm->avail_out;
  const int result = ZlibDeflate(&state->zlib, flush);
  *avail_in = state->zlib.avail_in;
  strm->total_out += (uLong)(state->zlib.next_out - strm->next_out);
  strm->next_out = state->zlib.next_out;
  strm->avail_out = state->zlib.avail_out;
  return result;
}

/* The stream once memory ran short: first what was gathered, then the
 * caller's input, all through zlib. */
static int ThroughZlib(struct GatheredStream* state, z_streamp strm, int flush) {
  while (state->input != NULL && strm->avail_out != 0) {
    const size_t left = state->input_length - state->input_given;
    uInt piece = left > 1u << 30 ? 1u << 30 : (uInt)left;
    const uInt offered = piece;
    const int pending_flush = piece == left && flush == Z_FINISH && strm->avail_in == 0;
    const int result = ZlibStep(state, strm, state->input + state->input_given, &piece,
                                pending_flush ? Z_FINISH : Z_NO_FLUSH);
    state->input_given += offered - piece;
    if (state->input_given == state->input_length) {
      free(state->input);
      state->input = NULL;
      state->input_length = state->input_room = state->input_given = 0;
      if (pending_flush) return result;
    }
    if (result != Z_OK && result != Z_BUF_ERROR) return result;
  }
  if (state->input != NULL) return Z_OK; /* the caller makes more room */
  const unsigned char* in = strm->next_in;
  uInt avail = strm->avail_in;
  const int result = ZlibStep(state, strm, in, &avail, flush);
  strm->total_in += strm->avail_in - avail;
  strm->next_in += strm->avail_in - avail;
  strm->avail_in = avail;
  return result;
}

HIDDEN int deflate(z_streamp strm, int flush) {
  if (strm == Z_NULL || strm->state == Z_NULL) return Z_STREAM_ERROR;
  struct GatheredStream* state = (struct GatheredStream*)strm->state;
  if (state->through_zlib) return ThroughZlib(state, strm, flush);
  if (!state->finished) {
    if (strm->avail_in != 0) {
      if (!Gather(state, strm->next_in, strm->avail_in)) {
        state->through_zlib = 1;
        return ThroughZlib(state, strm, flush);
      }
      strm->total_in += strm->avail_in;
      strm->next_in += strm->avail_in;
      strm->avail_in = 0;
    }
    if (flush != Z_FINISH) return Z_OK;
    if (!Finish(state)) {
      state->through_zlib = 1;
      return ThroughZlib(state, strm, flush);
    }
  } else if (strm->avail_in != 0) {
    return Z_STREAM_ERROR; /* nothing may follow the end */
  }
  size_t take = state->output_length - state->output_handed;
  if (take > strm->avail_out) take = strm->avail_out;
  memcpy(strm->next_out, state->output + state->output_handed, take);
  state->output_handed += take;
  strm->next_out += take;
  strm->avail_out -= (uInt)take;
  strm->total_out += take;
  return state->output_handed == state->output_length ? Z_STREAM_END : Z_OK;
}

HIDDEN int deflateEnd(z_streamp strm) {
  if (strm == Z_NULL || strm->state == Z_NULL) return Z_STREAM_ERROR;
  struct GatheredStream* state = (struct GatheredStream*)strm->state;
  libdeflate_free_compressor(state->compressor);
  ZlibEnd(&state->zlib);
  free(state->input);
  free(state->output);
  free(state);
  strm->state = Z_NULL;
  return Z_OK;
}
