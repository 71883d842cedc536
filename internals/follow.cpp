// follow: a seq whose sequence is a score; played pitches are matched
// against its note-ons and the number of the note reached goes out.
#include "internals/follow.h"

#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "internals/operators_support.h"
#include "internals/seq_private.h"

using qor_seq::t_seq;

namespace {

// Compares played pitches with the note-ons of a score and sends out the numbers of the notes
// reached. fl_follow has to switch following on first and puts the position on a note; advance
// then moves seq.position, index and scoretime together. follow_pitch searches a limited way
// ahead, keeps the notes it jumps over in skipped so that they can still be played late, and goes
// back if nothing matches. fl_next steps by hand and sends the current note through parse_pitch to
// the right outlet.
constexpr int kSkipped = 16;

struct Skipped {
  int32_t time;
  // The offset keeps pitch 0 apart from an empty entry, so filling the table with zeros clears it.
  short pitch;  // pitch + 1; 0: empty
};

struct t_follow {
  // Has to stay the first member, because parse_pitch casts its t_seq pointer to t_follow.
  t_seq seq;
  void *left;
  char octave;
  // How many notes may be passed in a search before the time limit is set.
  short notewindow;
  // In score time; bounds both the search ahead and the age of skipped notes.
  short timewindow;
  // Also the number of score notes already behind the current position.
  int32_t index;        // -1 before following
  double scoretime;
  // Score time of the last match, against which skipped notes grow old.
  double lastmatch;
  double laststep;
  void *right;
  Skipped skipped[kSkipped];
  int32_t pending;      // the pitch parser's pitch
  char armed;
};

t_class *s_follow = nullptr;

// Covers note-ons of all 16 channels; by MIDI convention velocity 0 means note-off.
bool is_note(const t_seqevent &e) { return e.status >= 0x90 && e.status <= 0x9F && e.data[1] != 0; }

bool matches(t_follow *x, int score, int played) {
  return score == played || (x->octave && (score == played + 12 || score == played - 12));
}

// The score position: x->seq.position is the index of the current note.
std::vector<t_seqevent> &events(t_follow *x) { return *x->seq.events; }

// Moves past the current note to the next score note, adding event times.
bool advance(t_follow *x) {
  std::vector<t_seqevent> &ev = events(x);
  if (x->seq.position >= ev.size()) {
    post("still end of score");
    return false;
  }
  ++x->index;
  // The first call after fl_follow must look at event 0 itself; later calls start behind the
  // current note.
  size_t p = x->index == 0 ? 0 : x->seq.position + 1;
  while (p < ev.size()) {
    // Event times are steps from the event before, so other events count too: a note-off after 100
    // and a note 50 later put that note 150 further on.
    x->scoretime += ev[p].time;
    if (is_note(ev[p])) break;
    ++p;
  }
  // May be the end of the score. index has still moved, so after the last of three notes it is 3.
  x->seq.position = p;
  return true;
}

void parse_pitch(t_seq *seq, t_qor_int b) {
  t_follow *x = (t_follow *)seq;
  if (b & 0x80) {
    // The mask drops the channel, so a note-on of any channel arms the parser and another status
    // byte disarms it.
    x->armed = (b & 0xF0) == 0x90;
    x->pending = -1;
    return;
  }
  if (!x->armed) return;
  if (x->pending < 0) {
    x->pending = (int32_t)b;
    return;
  }
  // The second data byte completes the note, and its value isn't looked at. armed stays set, so
  // further pairs without a status byte are read as well.
  outlet_int(x->right, x->pending & 0x7F);
  x->pending = -1;
}

void fl_in1(t_follow *x, t_qor_int b) { parse_pitch(&x->seq, b); }

void clear_skipped(t_follow *x) { memset(x->skipped, 0, sizeof x->skipped); }

void fl_follow(t_follow *x, t_qor_int n) {
  qor_seq::seq_stop(&x->seq);
  clear_skipped(x);
  x->seq.following = 1;
  x->index = -1;
  x->scoretime = x->lastmatch = 0;
  x->seq.position = 0;
  // Finds the first note, raising index from -1 to 0. The loop below then passes n more, so
  // "follow 3" waits for the fourth note.
  advance(x);
  x->laststep = qor_seq::now_ms();
  for (t_qor_int i = 0; i < n; ++i) advance(x);
  // With an empty score advance changes nothing, and -1 goes out.
  outlet_int(x->left, x->index);
}

void fl_next(t_follow *x) {
  clear_skipped(x);
  if (!x->seq.following) {
    object_error(&x->seq.ob, "next: need to turn on follow");
  } else if (x->seq.position >= events(x).size()) {
    post("end of score");
  } else {
    const t_seqevent &e = events(x)[x->seq.position];
    if (!is_note(e)) object_error(&x->seq.ob, "follow_next");
    parse_pitch(&x->seq, e.status);
    parse_pitch(&x->seq, e.data[0]);
    parse_pitch(&x->seq, e.data[1]);
    advance(x);
  }
  x->laststep = qor_seq::now_ms();
  x->lastmatch = 0;
  outlet_int(x->left, x->index);
}

void follow_pitch(t_follow *x, int p) {
  for (Skipped &s : x->skipped) {
    if (!s.pitch) continue;
    // With lastmatch 1000 and a window of 150, notes at 850 or earlier are too old.
    if (s.time <= x->lastmatch - x->timewindow) {
      s.pitch = 0;
    } else if (matches(x, s.pitch - 1, p)) {
      s.pitch = 0;
      return;  // a late note passed over before
    }
  }
  std::vector<t_seqevent> &ev = events(x);
  // Saved because the search moves the real position through advance.
  const size_t position = x->seq.position;
  const int32_t index = x->index;
  const double scoretime = x->scoretime;
  Skipped passed[kSkipped] = {};
  int npassed = 0, count = 0;
  double limit = -1;
  bool found = false;
  while (x->seq.position < ev.size()) {
    const t_seqevent &e = ev[x->seq.position];
    if (!is_note(e)) {
      object_error(&x->seq.ob, "follow_check");
      break;
    }
    if (limit >= 0 && x->scoretime > limit) break;
    if (matches(x, e.data[0], p)) {
      found = true;
      break;
    }
    // Written as a ring, so a long search keeps the latest 16 notes.
    passed[npassed % kSkipped] = {(int32_t)x->scoretime, (short)(e.data[0] + 1)};
    ++npassed;
    // With a note window of 2, the third note passed sets the limit to its own time plus
    // timewindow. Until then the search has no time limit.
    if (++count > x->notewindow && limit < 0) limit = x->scoretime + x->timewindow;
    if (!advance(x)) break;
  }
  // A wrong note leaves the follower where it was, and the notes passed in this search are
  // forgotten.
  if (!found) {
    x->seq.position = position;
    x->index = index;
    x->scoretime = scoretime;
    return;
  }
  x->lastmatch = x->scoretime;
  Skipped merged[kSkipped] = {};
  int m = 0;
  // Notes passed just now go in first, so earlier ones are lost when the table is full.
  for (int i = 0; i < npassed && i < kSkipped && m < kSkipped; ++i) merged[m++] = passed[i];
  for (const Skipped &s : x->skipped)
    if (s.pitch && m < kSkipped) merged[m++] = s;
  memcpy(x->skipped, merged, sizeof merged);
  const int32_t from = index;
  // Moves behind the matched note, so the next search starts at the note after it.
  advance(x);
  x->laststep = qor_seq::now_ms();
  // The notes passed, then the matched one, each counted from 1.
  for (int32_t k = from + 1; k <= x->index; ++k) outlet_int(x->left, k);
}

void fl_int(t_follow *x, t_qor_int v) {
  // Recording comes before following. The pitch is recorded as a note-on with velocity 60, byte by
  // byte.
  if (x->seq.recording) {
    const unsigned char bytes[3] = {0x90, (unsigned char)(v & 0x7F), 60};
    for (unsigned char b : bytes) qor_seq::record_byte(&x->seq, b);
    return;
  }
  if (x->seq.following) follow_pitch(x, (int)(v & 0x7F));
}

void fl_assist(t_follow *, void *, long m, long a, char *s) {
  if (m == 1)
    builtin_assist(s, " MIDI Pitch Input, Many Other Messages");
  else
    builtin_assist(s, "%s", a == 0 ? " Number of Note In Score" : " MIDI Pitch Output");
}

void fl_free(t_follow *x) { qor_seq::seq_free(&x->seq); }

}  // namespace

void follow_print(t_object *x) { post("score time %ld", (long)((t_follow *)x)->scoretime); }

void *follow_new(t_symbol *, long argc, t_atom *argv) {
  if (!s_follow) {
    t_class *c = class_new("follow", nullptr, QOR_METHOD(fl_free), sizeof(t_follow), nullptr, A_GIMME, 0);
    class_addmethod(c, QOR_METHOD(fl_int), "int", A_INT, 0);
    class_addmethod(c, QOR_METHOD(fl_follow), "follow", A_DEFINT, 0);
    class_addmethod(c, QOR_METHOD(fl_next), "next", 0);
    class_addmethod(c, QOR_METHOD(fl_in1), "in1", A_INT, 0);
    class_addmethod(c, QOR_METHOD(fl_assist), "assist", A_CANT, 0);
    qor_seq::seq_addshared(c);
    class_register(gensym("nobox"), c);
    s_follow = c;
  }
  t_follow *x = (t_follow *)object_alloc(s_follow);
  if (!x) return nullptr;
  // Outlets are created from right to left.
  x->right = intout(x);
  x->left = intout(x);
  qor_seq::seq_initfields(&x->seq);
  x->seq.tofollow = parse_pitch;
  x->notewindow = 2;
  x->timewindow = 150;
  x->index = -1;
  x->pending = -1;
  long i = 0;
  if (i < argc && atom_gettype(argv) == A_SYM && atom_getsym(argv) == gensym("-o")) {
    x->octave = 1;
    ++i;
  }
  // i counts the arguments used, so "-o" shifts the rest by one. A wrong type is reported but
  // still uses up its place, and the object is created anyway.
  if (i < argc) {
    if (atom_gettype(argv + i) != A_SYM) {
      object_error(&x->seq.ob, "bad filename");
    } else {
      x->seq.filename = atom_getsym(argv + i);
      qor_seq::read_file(&x->seq, x->seq.filename);
      if (x->seq.events->empty()) object_error(&x->seq.ob, "couldn't read %s", x->seq.filename->s_name);
    }
    ++i;
  }
  if (i < argc) {
    // A negative window becomes 0, and then the first note passed already sets the time limit.
    if (atom_gettype(argv + i) != A_INT)
      object_error(&x->seq.ob, "third arg needs an integer");
    else
      x->notewindow = (short)(atom_getlong(argv + i) < 0 ? 0 : atom_getlong(argv + i));
    ++i;
  }
  if (i < argc) {
    if (atom_gettype(argv + i) != A_INT)
      object_error(&x->seq.ob, "fourth arg needs an integer");
    else
      x->timewindow = (short)atom_getlong(argv + i);
  }
  return x;
}
