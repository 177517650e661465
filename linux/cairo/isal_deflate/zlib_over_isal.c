/* The three zlib calls cairo makes to compress its PDF and PostScript
 * streams (deflateInit_, deflate, deflateEnd), done by Intel's ISA-L at its
 * level 1 instead of zlib's default level: about a tenth of the time, for a
 * document a few percent larger, still a zlib stream any reader takes.
 *
 * cairo is compiled with its calls renamed to these (zlib_over_isal.h), and
 * they are hidden in libcairo: nothing else in the process, libpng above
 * all, sees them in place of the real zlib. */
#include "zlib_over_isal.h"

#include <isa-l/igzip_lib.h>
#include <stdlib.h>
#include <zlib.h>

#define HIDDEN __attribute__((visibility("hidden")))

struct IsalDeflate {
  struct isal_zstream stream;
  unsigned char level_buffer[ISAL_DEF_LVL1_DEFAULT];
};

HIDDEN int deflateInit_(z_streamp strm, int level, const char* version, int stream_size) {
  (void)level; /* every level is ISA-L's level 1 */
  if (strm == Z_NULL || version == Z_NULL || version[0] != ZLIB_VERSION[0] ||
      stream_size != (int)sizeof(z_stream)) {
    return Z_VERSION_ERROR;
  }
  /* Cleared: ISA-L does not clear its hash table, and stale entries from
   * memory used before would make two prints of one picture differ. */
  struct IsalDeflate* state = calloc(1, sizeof *state);
  if (state == NULL) return Z_MEM_ERROR;
  isal_deflate_init(&state->stream);
  state->stream.level = 1;
  state->stream.level_buf = state->level_buffer;
  state->stream.level_buf_size = sizeof state->level_buffer;
  state->stream.gzip_flag = IGZIP_ZLIB;
  strm->state = (struct internal_state*)state;
  strm->total_in = 0;
  strm->total_out = 0;
  strm->msg = Z_NULL;
  return Z_OK;
}

HIDDEN int deflate(z_streamp strm, int flush) {
  if (strm == Z_NULL || strm->state == Z_NULL) return Z_STREAM_ERROR;
  struct IsalDeflate* state = (struct IsalDeflate*)strm->state;
  struct isal_zstream* s = &state->stream;
  if (s->internal_state.state == ZSTATE_END) return Z_STREAM_END;
  s->next_in = (uint8_t*)strm->next_in;
  s->avail_in = strm->avail_in;
  s->next_out = strm->next_out;
  s->avail_out = strm->avail_out;
  s->end_of_stream = flush == Z_FINISH;
  s->flush = flush == Z_SYNC_FLUSH ? SYNC_FLUSH : flush == Z_FULL_FLUSH ? FULL_FLUSH : NO_FLUSH;
  const uint32_t in_before = s->avail_in;
  const uint32_t out_before = s->avail_out;
  if (isal_deflate(s) != COMP_OK) return Z_STREAM_ERROR;
  strm->total_in += in_before - s->avail_in;
  strm->total_out += out_before - s->avail_out;
  strm->next_in = s->next_in;
  strm->avail_in = s->avail_in;
  strm->next_out = s->next_out;
  strm->avail_out = s->avail_out;
  if (s->internal_state.state == ZSTATE_END) return Z_STREAM_END;
  return in_before == s->avail_in && out_before == s->avail_out ? Z_BUF_ERROR : Z_OK;
}

HIDDEN int deflateEnd(z_streamp strm) {
  if (strm == Z_NULL || strm->state == Z_NULL) return Z_STREAM_ERROR;
  free(strm->state);
  strm->state = Z_NULL;
  return Z_OK;
}
