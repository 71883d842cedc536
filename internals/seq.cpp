// The seq object: records raw MIDI bytes with their timing, plays them at a
// speed or in step with ticks, prints them, and reads and writes files.
#include "internals/seq.h"

#include <stdio.h>
#include <string.h>

#include <fstream>
#include <sstream>

#include "core/files/filedialogs.h"
#include "core/files/filetype.h"
#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/clock.h"
#include "core/runtime/console.h"
#include "core/runtime/defer.h"
#include "core/runtime/ouch.h"
#include "core/runtime/scheduler.h"
#include "internals/operators_support.h"
#include "internals/seq_private.h"
#include "patcher/patcher_hooks.h"

namespace qor_seq {

// Bytes that reach seq_int while recording are gathered by record_byte into events, and new_event
// appends each to x->events with the time since the one before. Playing walks the same vector by
// x->position: play_task sends what is due and schedule_next sets the clock for what follows. A
// deadline of 0 means the clock alone drives playing; any other value means seq_tick has to keep
// renewing it. Recording, starting and reading a file go through seq_stop first, because these
// states share insysex, the clock and the vector.
t_class *s_seq = nullptr;

double now_ms() {
  double t = 0;
  scheduler_gettime(nullptr, &t);
  return t;
}

// Program change and channel pressure: two bytes in all, the status and one data byte.
bool is_two_byte(unsigned char status) { return status >= 0xC0 && status <= 0xDF; }

// ---- Recording ------------------------------------------------------------------

void new_event(t_seq *x, const unsigned char *bytes) {
  const double now = now_ms();
  // Three data bytes are copied whatever the message's length, so callers pass four bytes with the
  // unused ones 0.
  seq_append_timed(*x->events, now - x->lastrecorded, bytes[0], bytes + 1);
  x->lastrecorded = now;
}

void record_byte(t_seq *x, unsigned char b);

void close_sysex(t_seq *x) {
  // Going through record_byte puts the end byte into the right slot and also clears insysex and
  // sysexfill.
  record_byte(x, 0xF7);
}

// Collects one message at a time in x->buffer, except system-exclusive ones, which go straight
// into events because their length is open. For those, sysexfill counts the bytes in the last
// event, 0 meaning none is open. The bytes F0 1 2 3 4 F7 become the events {F0 1 2 3} and {4 F7 0
// 0}.
void record_byte(t_seq *x, unsigned char b) {
  // This value marks time-only events in the store, so a recorded one would be skipped when
  // played.
  if (b == 0xFE) return;
  // Real-time bytes pass the message being recorded; inside a
  // system-exclusive message they are not recorded.
  if (b >= 0xF8) {
    if (x->insysex) return;
    const unsigned char rt[4] = {b, 0, 0, 0};
    new_event(x, rt);
    return;
  }
  if (b == 0xF0) x->insysex = 1;
  if (x->insysex) {
    // A status byte inside the message ends it: the message is closed here, then the byte goes on
    // below as the start of a new one.
    if (b >= 0x80 && b != 0xF0 && b != 0xF7) {
      post("unterminated sysex");
      close_sysex(x);
    } else {
      if (b == 0xF0 || x->sysexfill == 4 || x->sysexfill == 0) {
        const unsigned char first[4] = {b, 0, 0, 0};
        new_event(x, first);
        x->sysexfill = 1;
      } else {
        // The first byte of an event sits in its status field, so byte number sysexfill belongs in
        // data[sysexfill - 1]. This relies on the last event being part of the open message, which
        // is why real-time bytes are dropped above.
        x->events->back().data[x->sysexfill - 1] = b;
        ++x->sysexfill;
      }
      if (b == 0xF7) {
        x->insysex = 0;
        x->sysexfill = 0;
      }
      return;
    }
  }
  if (b >= 0x80) {
    if (b < 0xC0 || (b >= 0xE0 && b <= 0xEF))
      x->expected = 3;
    else if (b < 0xE0)
      x->expected = 2;
    else {
      // Indexed by the low four bits of a system status, the length counting the status byte. F0
      // and the values from F8 up never get here, having been handled above.
      static const char lengths[16] = {1, 1, 3, 2, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
      x->expected = lengths[b & 0x0F];
    }
    // A count of 1 is only the status kept for running status; above 1, data bytes of an
    // unfinished message are being thrown away.
    if (x->count > 1) post("truncated midi message");
    memset(x->buffer, 0, sizeof x->buffer);
    x->buffer[0] = b;
    x->count = 1;
  } else {
    // A data byte before any status has no message to belong to.
    if (!x->count) return;
    if (x->count < 4) x->buffer[(int)x->count++] = b;
  }
  if (x->count >= x->expected) {
    new_event(x, x->buffer);
    // The status stays in buffer[0] with a count of 1, so 90 60 100 62 0 gives two events of
    // status 90. Clearing the rest keeps old data bytes out of a shorter message.
    memset(x->buffer + 1, 0, 3);
    x->count = 1;  // running status
  }
}

// ---- Playing ----------------------------------------------------------------------

void send_byte(t_seq *x, t_qor_int b) {
  // When tofollow is set, it takes the played bytes in place of the outlet.
  if (x->tofollow)
    x->tofollow(x, b);
  else
    outlet_int(x->midi, b);
}

void send_event(t_seq *x, const t_seqevent &e) {
  if (e.status == SEQ_TIMEONLY) return;
  const unsigned char bytes[4] = {e.status, e.data[0], e.data[1], e.data[2]};
  // Later parts of a system-exclusive message have no status of their own, so insysex has to last
  // from one event to the next. The bytes go out up to and including F7; the zeros that pad the
  // last event are not sent.
  if (x->insysex || e.status == 0xF0) {
    x->insysex = 1;
    for (unsigned char b : bytes) {
      send_byte(x, b);
      if (b == 0xF7) {
        x->insysex = 0;
        break;
      }
    }
    return;
  }
  send_byte(x, e.status);
  if (e.status <= 0xEF) {
    send_byte(x, e.data[0]);
    if (!is_two_byte(e.status)) send_byte(x, e.data[1]);
    return;
  }
  const int low = e.status & 0x0F;
  // Same lengths as the table in record_byte: two data bytes after F2, one after F3 and F5, none
  // after the others.
  if (low == 2 || low == 3 || low == 5) send_byte(x, e.data[0]);
  if (low == 2) send_byte(x, e.data[1]);
}

// Sets the clock for the event at position, which must exist. The running sum in accumulated is
// that event's time from the start of the sequence, which seq_tick compares with the ticks.
void schedule_next(t_seq *x) {
  const t_seqevent &next = (*x->events)[x->position];
  const double delay = (double)x->factor * next.time / 1024.0;
  x->accumulated += next.time;
  // In step with ticks, the clock is set only for an event due before the deadline; otherwise
  // playing waits for the next tick. The starting deadline of -1 lets nothing through.
  if (x->deadline == 0 || now_ms() + delay < x->deadline) clock_fdelay(x->clock, delay);
}

// Clock callback. It needs position to be inside the vector, which seq_start and midiseq_continue
// check before they set playing.
void play_task(t_seq *x) {
  if (!x->playing) return;
  std::vector<t_seqevent> &ev = *x->events;
  // Events with a time of 0 belong to the same moment, so a chord goes out in one call.
  do {
    send_event(x, ev[x->position++]);
  } while (x->position < ev.size() && ev[x->position].time == 0);
  if (x->position >= ev.size()) {
    // Cleared before the bang, so that a start sent in answer to it is not undone here.
    x->playing = 0;
    if (x->done) outlet_bang(x->done);
    return;
  }
  schedule_next(x);
}

void seq_stop(t_seq *x) {
  // An open message is ended with F7, in the store when recording and at the output when playing.
  // The recording flag decides which, so it must be read before it is cleared below.
  if (x->insysex) {
    post("incomplete sysex");
    if (x->recording)
      close_sysex(x);
    else
      send_byte(x, 0xF7);
    x->insysex = 0;
  }
  x->playing = x->recording = x->following = 0;
  clock_unset(x->clock);
}

// The speed is in 1024ths: 1024 is normal, 2048 twice as fast. A negative speed plays in step with
// ticks, and 0, which "start" without a number gives, plays at normal speed.
void seq_start(t_seq *x, t_qor_int speed) {
  x->deadline = speed >= 0 ? 0 : -1;
  seq_stop(x);
  x->position = 0;
  if (x->events->empty()) return;
  // The factor multiplies times and is divided by 1024 again: a speed of 2048 gives 512, so an
  // event of 500 ms is due after 250.
  x->factor = 1048576 / (speed <= 0 ? 1024 : (int32_t)speed);
  x->accumulated = x->events->front().time;
  x->ticks = 0;
  x->playing = 1;
  x->insysex = 0;
  // With a negative speed the clock stays unset here, and seq_tick sets it.
  if (x->deadline == 0) clock_fdelay(x->clock, (double)x->factor * x->events->front().time / 1024.0);
}

void seq_bang(t_seq *x) { seq_start(x, 1024); }

// Compares the next event's time with the time the ticks stand for, and sets the clock when the
// event is near. With ticks 20 ms apart the factor is 1066; an event at 100 ms is 61 ms away at
// tick 2, so it waits, and 39.6 ms away at tick 3, so the clock is set.
void seq_tick(t_seq *x) {
  const int32_t previous = x->lasttick;
  x->lasttick = (int32_t)now_ms();
  if (!x->playing || x->deadline == 0) return;
  const int32_t n = x->ticks++;
  // The first tick after a start only gives the next one a time to measure from; its own interval
  // would reach back before the start.
  if (n == 0) return;
  int32_t interval = x->lasttick - previous;
  // The lower bound also keeps the division below from a zero divisor.
  interval = interval < 2 ? 2 : interval > 1200 ? 1200 : interval;
  x->factor = 21333 / interval;
  // 48 ticks stand for 1000 ms. Whole groups of 48 are counted exactly, so the rounding of the
  // remainder does not build up: tick 72 gives 1000 + 499.
  const int32_t expected = (n / 48) * 1000 + ((n % 48) * 21333) / 1024;
  const double delay = (double)x->factor * (x->accumulated - expected) / 1024.0;
  // Each tick allows 40 ms more, so playing halts soon after the ticks do.
  x->deadline = x->lasttick + 40.0;
  // An event already late goes out at once.
  if (delay < 40) clock_fdelay(x->clock, delay < 0 ? 0 : delay);
}

// Starts over with an empty store. The first event's time counts from this message, and a count of
// 0 forgets the running status of an earlier recording.
void seq_record(t_seq *x) {
  seq_stop(x);
  x->events->clear();
  x->recording = 1;
  x->lastrecorded = now_ms();
  x->count = 0;
  x->sysexfill = 0;
}

// Like seq_record but keeps the events. The first new event is timed from this message, not from
// when the last one was recorded.
void seq_append(t_seq *x) {
  seq_stop(x);
  x->recording = 1;
  x->lastrecorded = now_ms();
  x->count = 0;
  x->sysexfill = 0;
}

void seq_int(t_seq *x, t_qor_int b) {
  // Only the low eight bits are kept.
  if (x->recording) record_byte(x, (unsigned char)b);
}

void seq_float(t_seq *x, double f) { seq_int(x, (t_qor_int)f); }

void seq_delay(t_seq *x, t_qor_int n) {
  if (x->events->empty()) {
    object_warn(&x->ob, "empty");
    return;
  }
  // An event's time has 16 bits; 65534 is the largest value taken here.
  if (n >= 65535) {
    object_error(&x->ob, "delay limited to 65535");
    return;
  }
  // Replaces the first event's time and leaves the gaps between the later ones alone.
  x->events->front().time = (uint16_t)n;
}

void seq_hook(t_seq *x, double f) {
  // Each gap is scaled and cut to whole ms by itself: 5 ms times 0.5 becomes 2.
  for (t_seqevent &e : *x->events) e.time = (uint16_t)(int64_t)(e.time * f);
}

void seq_print(t_seq *x) {
  std::vector<t_seqevent> &ev = *x->events;
  if (ev.empty()) {
    object_post(&x->ob, "no sequence");
    return;
  }
  object_post(&x->ob, "midiseq:");
  const size_t shown = ev.size() > 16 ? 16 : ev.size();
  // A local flag, so that printing during playing or recording leaves x->insysex alone.
  bool insysex = false;
  for (size_t i = 0; i < shown; ++i) {
    const t_seqevent &e = ev[i];
    char line[96];
    if (e.status == SEQ_TIMEONLY) {
      snprintf(line, sizeof line, "(%ld)-> ", (long)e.time);
    } else if (e.status == 0xF0 || insysex) {
      // The arrow marks an event that goes on with the message begun before it.
      int n = snprintf(line, sizeof line, e.status == 0xF0 ? "(%ld) " : "(%ld)-> ", (long)e.time);
      const unsigned char bytes[4] = {e.status, e.data[0], e.data[1], e.data[2]};
      insysex = true;
      for (unsigned char b : bytes) {
        n += snprintf(line + n, sizeof line - n, "%d ", b);
        if (b == 0xF7) {
          insysex = false;
          break;
        }
      }
    } else if (is_two_byte(e.status)) {
      snprintf(line, sizeof line, "(%ld) %d %d", (long)e.time, e.status, e.data[0]);
    } else {
      snprintf(line, sizeof line, "(%ld) %d %d %d", (long)e.time, e.status, e.data[0], e.data[1]);
    }
    object_post(&x->ob, "%s", line);
  }
  if (ev.size() > 16) object_post(&x->ob, "...");
}

// ---- Files -------------------------------------------------------------------------

bool ends_with(const char *s, const char *tail) {
  const size_t n = strlen(s), m = strlen(tail);
  // The length test keeps s + n - m from pointing before the start of a short name.
  return n >= m && !strcmp(s + n - m, tail);
}

bool is_text_name(const char *name) {
  return ends_with(name, ".txt") || ends_with(name, ".text") || ends_with(name, ".TXT") || ends_with(name, ".TEXT");
}

// The file's native name in the folder; a plain name only.
bool native_name(short path, const char *name, std::string *out) {
  char full[QOR_PATH_CHARS], native[QOR_PATH_CHARS];
  if (strchr(name, '/') || path_topathname(path, "", full) ||
      path_nameconform(full, native, QOR_PATH_STYLE_NATIVE, QOR_PATH_TYPE_BOOT))
    return false;
  *out = native;
  // The folder may come with or without its final slash.
  if (out->empty() || out->back() != '/') *out += '/';
  *out += name;
  return true;
}

// Reads the file in the folder as its type says: 'TEXT' (or a text name)
// in the text form, the others as MIDI files ('9n8n' without a header).
void read_in(t_seq *x, const char *name, short path, t_qor_uint type) {
  const bool text = type == FILETYPE_TEXT || is_text_name(name);
  std::string native;
  std::ifstream in;
  if (native_name(path, name, &native)) in.open(native, std::ios::binary);
  if (!in) {
    object_error(&x->ob, text ? "%s: read failed" : "%s: can't open", name);
    return;
  }
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string data = bytes.str();
  // Must come before the readers touch the vector: it ends playing, which indexes it, and closes a
  // message still being recorded.
  seq_stop(x);
  // Kept even if the reading below fails, so the file dialogs propose this name next time.
  x->filename = gensym(name);
  std::string err;
  if (text) {
    object_post(&x->ob, "reading %s", name);
    err = seq_readtext(data.data(), data.size(), *x->events);
  } else {
    bool started = false;  // a refused header posts its error alone
    // A refused header leaves the old events in place, since they are cleared only once it has
    // passed.
    err = seq_readmidi((const unsigned char *)data.data(), data.size(), type == FILETYPE_SEQTEXT, *x->events, &started);
    if (started) object_post(&x->ob, "reading: %s", name);
  }
  if (err.empty()) return;
  // A file that is not a MIDI file at all is reported; a damaged one alerts.
  const bool midifile = text || type == FILETYPE_SEQTEXT || (data.size() >= 4 && !memcmp(data.data(), "MThd", 4));
  if (!midifile)
    object_error(&x->ob, "%s: %s", name, err.c_str());
  else if (text)
    ouchstring("%s", err.c_str());
  else
    ouchstring("%s: %s", name, err.c_str());
}

bool read_file(t_seq *x, t_symbol *s) {
  if (!s || !s->s_name[0]) return false;
  char name[QOR_PATH_CHARS];
  // Symbol names are shared, so the search gets a copy it may write to.
  strncpy(name, s->s_name, sizeof name - 1);
  name[sizeof name - 1] = 0;
  short path = 0;
  t_qor_uint type = 0;
  const t_qor_uint types[3] = {FILETYPE_MIDI, FILETYPE_SEQTEXT, FILETYPE_TEXT};
  if (locatefile_extended(name, &path, &type, types, 3)) return false;
  read_in(x, name, path, type);
  // True once the file was found, even if reading it failed; do_read then does not ask for
  // another.
  return true;
}

// The open dialog, proposing the name (none: the object's file name); 0 when
// a file was chosen.
short choose_file(t_seq *x, t_symbol *proposed, char *name, short *path, t_qor_uint *type, t_qor_uint *types,
                  short count) {
  if (!proposed || !proposed->s_name[0]) proposed = x->filename;
  name[0] = 0;
  // The caller's buffer must hold QOR_FILENAME_CHARS.
  if (proposed) strncpy(name, proposed->s_name, QOR_FILENAME_CHARS - 1);
  name[QOR_FILENAME_CHARS - 1] = 0;
  *type = 0;
  return open_dialog(name, path, type, types, count);
}

// A name found on the search path is read; without one, or when it is not
// found, the open dialog asks.
void do_read(t_seq *x, t_symbol *s, long, t_atom *) {
  if (read_file(x, s)) return;
  char name[QOR_FILENAME_CHARS];
  short path = 0;
  t_qor_uint type = 0, types[3] = {FILETYPE_SEQTEXT, FILETYPE_MIDI, FILETYPE_TEXT};
  if (!choose_file(x, s, name, &path, &type, types, 3)) read_in(x, name, path, type);
}

void write_in(t_seq *x, const char *name, short path, bool text) {
  std::string native;
  std::ofstream out;
  if (native_name(path, name, &native)) out.open(native, std::ios::binary | std::ios::trunc);
  // False both when the name was refused above and when the file would not open.
  if (!out.is_open()) {
    object_error(&x->ob, "%s: can't create", name);
    return;
  }
  object_post(&x->ob, "writing: %s", name);
  if (text) {
    out << seq_writetext(*x->events);
  } else {
    const std::vector<unsigned char> bytes = seq_writemidi(*x->events);
    out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
  }
}

// The chosen type's extension, unless the name has it already.
void add_extension(char *name, bool text) {
  if (text ? is_text_name(name) : ends_with(name, ".mid") || ends_with(name, ".MID")) return;
  const char *ext = text ? ".txt" : ".mid";
  // The strict comparison leaves room for the final zero; a name too long for the extension stays
  // as it is.
  if (strlen(name) + strlen(ext) < QOR_FILENAME_CHARS) strcat(name, ext);
}

void do_write(t_seq *x, t_symbol *s, long, t_atom *) {
  if (s && s->s_name[0]) {
    // A name with folders names its own folder; a plain one goes into the
    // default folder.
    char file[QOR_FILENAME_CHARS];
    short path = path_getdefault();
    const char *name = s->s_name;
    if (strchr(name, '/')) {
      if (path_frompotentialpathname(name, &path, file, sizeof file)) {
        object_error(&x->ob, "%s: can't create", name);
        return;
      }
      name = file;
    }
    // Without a dialog, the name's extension alone chooses the form.
    write_in(x, name, path, is_text_name(name));
    return;
  }
  char name[QOR_FILENAME_CHARS];
  strncpy(name, x->filename ? x->filename->s_name : "Untitled.mid", sizeof name - 1);
  name[sizeof name - 1] = 0;
  short path = 0;
  t_qor_uint type = FILETYPE_MIDI, types[2] = {FILETYPE_MIDI, FILETYPE_TEXT};
  saveas_setselectedtype(FILETYPE_MIDI);
  if (saveasdialog_extended(name, &path, &type, types, 2)) return;
  const bool text = type == FILETYPE_TEXT;
  add_extension(name, text);
  write_in(x, name, path, text);
}

void do_dump(t_seq *x, t_symbol *, long, t_atom *) { seq_dumpfile(&x->ob); }

// File operations wait for the main thread; without a name a dialog asks.
void seq_read(t_seq *x, t_symbol *s) { defer(x, QOR_METHOD(do_read), s, 0, nullptr); }
void seq_write(t_seq *x, t_symbol *s) { defer(x, QOR_METHOD(do_write), s, 0, nullptr); }
void seq_dump(t_seq *x) { defer(x, QOR_METHOD(do_dump), nullptr, 0, nullptr); }

void seq_assist(t_seq *, void *, long m, long a, char *s) {
  if (m == 1)
    builtin_assist(s, " MIDI Data In, Many Other Messages");
  else
    builtin_assist(s, "%s", a == 0 ? " MIDI Data Out When Playing" : " bang When Sequence Done");
}

void seq_free(t_seq *x) {
  seq_stop(x);
  if (x->clock) object_free(x->clock);
  delete x->events;
}

// Adds the messages a class can share with seq; seq_new adds "int", "tick", "hook" and "assist"
// itself. The methods use events and clock unchecked, so an object needs seq_initfields before its
// first message.
void seq_addshared(t_class *c) {
  class_addmethod(c, QOR_METHOD(seq_float), "float", A_FLOAT, 0);
  class_addmethod(c, QOR_METHOD(seq_bang), "bang", 0);
  class_addmethod(c, QOR_METHOD(seq_start), "start", A_DEFINT, 0);
  class_addmethod(c, QOR_METHOD(seq_stop), "stop", 0);
  class_addmethod(c, QOR_METHOD(seq_record), "record", 0);
  class_addmethod(c, QOR_METHOD(seq_append), "append", 0);
  class_addmethod(c, QOR_METHOD(seq_delay), "delay", A_INT, 0);
  class_addmethod(c, QOR_METHOD(seq_print), "print", 0);
  class_addmethod(c, QOR_METHOD(seq_read), "read", A_DEFSYM, 0);
  class_addmethod(c, QOR_METHOD(seq_write), "write", A_DEFSYM, 0);
  class_addmethod(c, QOR_METHOD(seq_dump), "dump", 0);
}

void seq_initfields(t_seq *x) {
  x->events = new std::vector<t_seqevent>;
  x->clock = clock_new(x, QOR_METHOD(play_task));
  // Normal speed, see seq_start.
  x->factor = 1024;
}

}  // namespace qor_seq

using namespace qor_seq;

std::string seq_dumptext(const unsigned char *bytes, size_t size) {
  std::string text;
  char number[8];
  for (size_t i = 0; i < size; ++i) {
    snprintf(number, sizeof number, "%d ", bytes[i]);
    text += number;
    if (i % 8 == 7) text += '\n';
  }
  return text;
}

// Shows the bytes of a file on disk, not the object's events; the object only supplies the
// proposed name and the source of error messages.
t_object *seq_dumpfile(t_object *seq) {
  if (!seq) return nullptr;
  t_seq *x = (t_seq *)seq;
  char name[QOR_FILENAME_CHARS];
  short path = 0;
  t_qor_uint type = 0, types[2] = {FILETYPE_SEQTEXT, FILETYPE_MIDI};
  if (choose_file(x, nullptr, name, &path, &type, types, 2)) return nullptr;
  std::string native;
  std::ifstream in;
  if (native_name(path, name, &native)) in.open(native, std::ios::binary);
  if (!in) {
    object_error(&x->ob, "%s: can't open", name);
    return nullptr;
  }
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string data = bytes.str();
  patcherhook_editor_initclass();
  t_object *window = (t_object *)object_new_typed(gensym("nobox"), gensym("jed"), 0, nullptr);
  if (!window) return nullptr;
  object_attr_setsym(window, gensym("title"), gensym(name));
  const std::string text = seq_dumptext((const unsigned char *)data.data(), data.size());
  object_method(window, gensym("inserttext"), text.c_str(), gensym("utf-8"));
  return window;
}

// The live store, not a copy: changes made through it are what plays next.
std::vector<t_seqevent> *seq_events(t_object *seq) { return seq ? ((t_seq *)seq)->events : nullptr; }

void midiseq_put(t_object *seq, t_qor_int time, const unsigned char *bytes) {
  if (!seq || !bytes) return;
  t_seq *x = (t_seq *)seq;
  std::vector<t_seqevent> &ev = *x->events;
  // The position may lie past the end after the events were cleared or a shorter file was read.
  if (x->position > ev.size()) x->position = ev.size();
  const t_seqevent e = {(uint16_t)(time < 0 ? 0 : time > 65535 ? 65535 : time), bytes[0], {bytes[1], bytes[2], bytes[3]}};
  ev.insert(ev.begin() + (std::ptrdiff_t)x->position, e);
  // Successive calls therefore insert in order, and a running playback goes on after the new
  // event. The following event keeps its own gap, so everything later moves back by the inserted
  // time.
  ++x->position;
}

void midiseq_continue(t_object *seq) {
  if (!seq) return;
  t_seq *x = (t_seq *)seq;
  if (x->playing) return;
  // Has to precede setting playing, which seq_stop clears.
  if (x->recording || x->following) seq_stop(x);
  // With nothing left, play_task would index past the end.
  if (x->position >= x->events->size()) return;
  x->playing = 1;
}

void *seq_new(t_symbol *, long argc, t_atom *argv) {
  if (!s_seq) {
    t_class *c = class_new("seq", nullptr, QOR_METHOD(seq_free), sizeof(t_seq), nullptr, A_GIMME, 0);
    class_addmethod(c, QOR_METHOD(seq_int), "int", A_INT, 0);
    class_addmethod(c, QOR_METHOD(seq_tick), "tick", 0);
    class_addmethod(c, QOR_METHOD(seq_hook), "hook", A_FLOAT, 0);
    class_addmethod(c, QOR_METHOD(seq_assist), "assist", A_CANT, 0);
    seq_addshared(c);
    class_register(gensym("nobox"), c);
    s_seq = c;
  }
  t_seq *x = (t_seq *)object_alloc(s_seq);
  if (!x) return nullptr;
  // Outlets are created from right to left, so the bang outlet is the right one.
  x->done = bangout(x);
  x->midi = intout(x);
  // Needed before read_file, which fills the event vector.
  seq_initfields(x);
  if (argc > 0 && atom_gettype(argv) == A_SYM) {
    // Stays set when the file is not found, so the dialogs propose it.
    x->filename = atom_getsym(argv);
    read_file(x, x->filename);
  }
  return x;
}
