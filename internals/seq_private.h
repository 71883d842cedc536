// What follow shares of seq: the object's fields and its routines.
#pragma once

#include <vector>

#include "internals/seq.h"

struct _clock;

namespace qor_seq {

struct t_seq {
  t_object ob;
  std::vector<t_seqevent> *events;
  void *midi, *done;
  size_t position;        // next event to play
  int32_t accumulated;    // play accumulator
  int32_t ticks;
  int32_t lasttick;
  double deadline;        // 0 internal clock, -1 waiting for ticks
  int32_t factor;         // 1,048,576 / speed
  struct _clock *clock;
  unsigned char buffer[4];
  double lastrecorded;
  t_symbol *filename;
  char playing, recording, following, insysex;
  char count;             // bytes in the record buffer
  char expected;          // length of the message being recorded
  char sysexfill;         // bytes in the current system-exclusive chunk
  // Where played bytes go instead of the MIDI outlet (a follow's pitch parser).
  void (*tofollow)(t_seq *x, t_qor_int b);
};


// The messages seq and follow share: float, bang, start, stop, record,
// append, delay, print, read, write.
void seq_addshared(t_class *c);
// The event store and the clock.
void seq_initfields(t_seq *x);
void seq_stop(t_seq *x);
void seq_free(t_seq *x);
void record_byte(t_seq *x, unsigned char b);
// Reads the file the name finds on the search path; false when none is found.
bool read_file(t_seq *x, t_symbol *s);
double now_ms();

}  // namespace qor_seq
