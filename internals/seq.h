// The seq sequencer: events, recording, playing, and its two file forms.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

// One event: ms since the previous one, a status (0xFE: time only) and
// three data bytes; a system-exclusive message is stored four bytes an
// event, status byte included.
struct t_seqevent {
  uint16_t time;
  unsigned char status;
  unsigned char data[3];
};

constexpr unsigned char SEQ_TIMEONLY = 0xFE;

// Appends an event of that time, first time-only events of 65,535 ms while
// the time is longer.
void seq_append_timed(std::vector<t_seqevent> &events, double ms, unsigned char status, const unsigned char *data);

// A Standard MIDI File of format 0, division 96.
std::vector<unsigned char> seq_writemidi(const std::vector<t_seqevent> &events);
// Reads a Standard MIDI File (or, headerless, a track of division 96) into
// the events. An empty error when the whole file was read; otherwise the
// console text ("bad midi file", "sorry, I take single-track files only")
// with what was read kept. *started (when given) tells whether the header
// passed, so that the events were cleared and reading began.
std::string seq_readmidi(const unsigned char *bytes, size_t size, bool headerless, std::vector<t_seqevent> &events,
                         bool *started = nullptr);
// The text form: "time status data...;" a line, times from the start (the
// largest integer of message text for any later).
std::string seq_writetext(const std::vector<t_seqevent> &events);
// Empty when read to the end; else "bad MIDI file (truncated)".
std::string seq_readtext(const char *text, size_t size, std::vector<t_seqevent> &events);

// A file's bytes as the "dump" window shows them: decimal numbers, each
// followed by a space, a line break after every eighth.
std::string seq_dumptext(const unsigned char *bytes, size_t size);
// "dump": the open dialog offers '9n8n' and 'Midi' files; the chosen file's
// bytes go into a new text window, which is answered (null when cancelled
// or the file will not open).
t_object *seq_dumpfile(t_object *seq);

// The event store of a seq object.
std::vector<t_seqevent> *seq_events(t_object *seq);
// Inserts an event of that time (a whole event time, 0 to 65,535 ms) and
// four bytes (status first) at the position, which then moves past it.
void midiseq_put(t_object *seq, t_qor_int time, const unsigned char *bytes);
// Plays on from the position without rewinding; nothing while playing.
// Recording or following stops first; the clock is not set, so the next
// "tick" (or a clock set by the caller) goes on.
void midiseq_continue(t_object *seq);

QOR_BEGIN_C
QOR_API void *seq_new(t_symbol *s, long argc, t_atom *argv);
QOR_END_C
