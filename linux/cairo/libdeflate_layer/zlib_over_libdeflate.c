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
 * all, sees them in place of the real zlib. */
#include "zlib_over_libdeflate.h"

#include <libdeflate.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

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

static int Finish(struct GatheredStream* state) {
  const size_t bound = libdeflate_zlib_compress_bound(state->compressor, state->input_length);
  state->output = malloc(bound != 0 ? bound : 1);
  if (state->output == NULL) return 0;
  state->output_length = libdeflate_zlib_compress(state->compressor, state->input,
                                                  state->input_length, state->output, bound);
  free(state->input);
  state->input = NULL;
  state->input_length = state->input_room = 0;
  state->finished = 1;
  return state->output_length != 0;
}

HIDDEN int deflate(z_streamp strm, int flush) {
  if (strm == Z_NULL || strm->state == Z_NULL) return Z_STREAM_ERROR;
  struct GatheredStream* state = (struct GatheredStream*)strm->state;
  if (!state->finished) {
    if (strm->avail_in != 0) {
      if (!Gather(state, strm->next_in, strm->avail_in)) return Z_MEM_ERROR;
      strm->total_in += strm->avail_in;
      strm->next_in += strm->avail_in;
      strm->avail_in = 0;
    }
    if (flush != Z_FINISH) return Z_OK;
    if (!Finish(state)) return Z_MEM_ERROR;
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
  free(state->input);
  free(state->output);
  free(state);
  strm->state = Z_NULL;
  return Z_OK;
}
