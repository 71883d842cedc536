// seq's files: Standard MIDI Files of one track and the text form. The
// readers trust nothing in the file: lengths are checked against the bytes
// left, variable-length numbers stop at four bytes, and a division or tempo
// of 0 refuses the file.
#include <stdio.h>
#include <string.h>

#include <limits>

#include "core/objects/atom.h"
#include "core/objects/lexer.h"
#include "internals/seq.h"

namespace {

// Turns the event vector into a MIDI file or text and back, and holds seq_append_timed, by which
// recording and both readers store events. The store keeps ms since the previous event, the MIDI
// form ticks since the previous event, and the text form ms from the start, so each converter
// keeps a running time. The MIDI converters hold it with 10 fraction bits and pass the remainder
// on to the next event. A system-exclusive message spans several events, so each converter also
// remembers whether one is open.
constexpr unsigned kMaxGap = 65535;
// The largest time the text form holds: the largest integer of message text.
constexpr unsigned long kMaxTextTime = std::numeric_limits<t_qor_int>::max();

bool is_two_byte(unsigned char status) { return status >= 0xC0 && status <= 0xDF; }

// The groups of seven bits come out lowest first and are written in reverse, with the top bit set
// on all but the last: 200 becomes 81 48. The value 0 still gives one byte.
void put_varlen(std::vector<unsigned char> &out, uint32_t v) {
  unsigned char b[5];
  int n = 0;
  do {
    b[n++] = v & 0x7F;
    v >>= 7;
  } while (v && n < 5);
  while (n--) out.push_back(b[n] | (n ? 0x80 : 0));
}

// A delta longer than a variable-length number holds (28 bits) goes on
// through empty text events, whose time carries on to the next event.
void put_delta(std::vector<unsigned char> &out, uint64_t ticks) {
  constexpr uint64_t kMaxDelta = 0x0FFFFFFF;
  for (; ticks > kMaxDelta; ticks -= kMaxDelta) {
    put_varlen(out, (uint32_t)kMaxDelta);
    out.insert(out.end(), {0xFF, 0x01, 0x00});
  }
  put_varlen(out, (uint32_t)ticks);
}

// Overwrites four bytes already in the vector, highest first; used for the track length, known
// only at the end.
void put32(std::vector<unsigned char> &out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = (unsigned char)(v >> (24 - 8 * i));
}

struct Reader {
  const unsigned char *p;
  size_t size, at;
  // Written as a subtraction so that a huge n cannot overflow; it needs at to stay within size.
  bool left(size_t n) const { return size - at >= n; }
  bool byte(unsigned char *b) {
    if (!left(1)) return false;
    *b = p[at++];
    return true;
  }
  // At most four bytes.
  bool varlen(uint32_t *v) {
    *v = 0;
    for (int i = 0; i < 4; ++i) {
      unsigned char b;
      if (!byte(&b)) return false;
      *v = (*v << 7) | (b & 0x7F);
      if (!(b & 0x80)) return true;
    }
    return false;
  }
  // Does not check the bytes left, so callers test left() first.
  uint32_t be(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[at++];
    return v;
  }
};

// Appends bytes of a system-exclusive message four to an event.
struct SysexWriter {
  std::vector<t_seqevent> &events;
  double pending_ms;
  // Bytes in the last event; 4 means full, so the next byte opens a new event.
  int fill = 4;
  void add(unsigned char b) {
    if (fill == 4) {
      seq_append_timed(events, pending_ms, b, nullptr);
      // Only the event that opens takes the waiting time; the message's following events get 0
      // unless more time is added.
      pending_ms = 0;
      fill = 1;
      return;
    }
    t_seqevent &e = events.back();
    e.data[fill - 1] = b;
    ++fill;
  }
};

}  // namespace

void seq_append_timed(std::vector<t_seqevent> &events, double ms, unsigned char status, const unsigned char *data) {
  if (ms < 0) ms = 0;
  // 70000 ms becomes a time-only event of 65535 and an event of 4465. Exactly 65535 still fits
  // into one event.
  while (ms > kMaxGap) {
    events.push_back({(uint16_t)kMaxGap, SEQ_TIMEONLY, {0, 0, 0}});
    ms -= kMaxGap;
  }
  t_seqevent e = {(uint16_t)ms, status, {0, 0, 0}};
  if (data) memcpy(e.data, data, 3);
  events.push_back(e);
}

std::vector<unsigned char> seq_writemidi(const std::vector<t_seqevent> &events) {
  std::vector<unsigned char> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 0};
  uint64_t ticks = 0;  // 10 fraction bits
  bool insysex = false;
  for (const t_seqevent &e : events) {
    const uint64_t t = e.time;
    // 96 ticks a quarter at 120 quarters a minute is 0.192 ticks a ms, or 24576/125 with the
    // fraction bits: 500 ms gives 98304, which is 96 ticks.
    ticks += t > 60000 ? (t * 1024 / 125) * 24 : t * 24576 / 125;
    // Its time is already in ticks and goes into the next delta written.
    if (e.status == SEQ_TIMEONLY) continue;
    put_delta(out, ticks >> 10);
    // Keeps the fraction of a tick for the next event.
    ticks &= 1023;
    const unsigned char bytes[4] = {e.status, e.data[0], e.data[1], e.data[2]};
    if (e.status == 0xF0 || insysex) {
      const bool first = e.status == 0xF0;
      int n = 0;
      while (n < 4 && bytes[n] != 0xF7) ++n;
      const bool ends = n < 4;
      if (ends) ++n;
      // The first part is an F0 packet whose length leaves out the F0; later parts are F7 packets
      // that count all their bytes. {F0 1 2 3} and {4 F7 0 0} are written as F0 03 01 02 03 and F7
      // 02 04 F7.
      out.push_back(first ? 0xF0 : 0xF7);
      put_varlen(out, (uint32_t)(n - (first ? 1 : 0)));
      for (int i = first ? 1 : 0; i < n; ++i) out.push_back(bytes[i]);
      insysex = !ends;
      continue;
    }
    out.push_back(e.status);
    out.push_back(e.data[0]);
    if (!is_two_byte(e.status)) out.push_back(e.data[1]);
  }
  // The time of time-only events at the end goes into the end-of-track delta.
  put_delta(out, ticks >> 10);
  out.insert(out.end(), {0xFF, 0x2F, 0x00});
  // The length counts what follows the 14 header bytes and the 8 that open the track.
  put32(out, 18, (uint32_t)(out.size() - 22));
  return out;
}

std::string seq_readmidi(const unsigned char *bytes, size_t size, bool headerless, std::vector<t_seqevent> &events,
                         bool *started) {
  if (started) *started = false;
  Reader r{bytes, size, 0};
  uint32_t division = 96;
  if (!headerless) {
    if (!r.left(4) || memcmp(bytes, "MThd", 4)) return "bad midi file";
    r.at = 4;
    // These ten bytes cover the length and the three numbers read below.
    if (!r.left(10) || r.be(4) != 6) return "bad midi file";
    const uint32_t format = r.be(2);
    r.be(2);  // tracks
    const int16_t d = (int16_t)r.be(2);
    if (!r.left(8)) return "bad midi file";
    // The track's tag and length are passed over; an end-of-track event or the end of the data
    // ends the reading.
    r.at += 8;
    if (format != 0) return "sorry, I take single-track files only";
    division = d < 0 ? (uint32_t)(d & 0xFF) * (uint32_t)(-(d >> 8)) : (uint32_t)d;
  }
  if (division == 0) return "bad midi file";
  events.clear();
  if (started) *started = true;
  // Two quarters a second, the standard tempo until a tempo event changes it.
  uint64_t per_second = (uint64_t)division * 2;
  uint64_t carried = 0;  // ms with 10 fraction bits
  unsigned char status = 0;
  bool open_sysex = false;
  SysexWriter sysex{events, 0};
  // What was read stays, a message left open closed.
  auto damaged = [&]() -> std::string {
    if (open_sysex) sysex.add(0xF7);
    return "bad midi file";
  };
  while (r.left(1)) {
    uint32_t delta = 0;
    if (!r.varlen(&delta)) return damaged();
    // 96 ticks at 192 a second give 512000, which is 500 ms after the shift. From 1024 ticks on,
    // the result is in whole ms.
    const uint64_t fixed = delta < 1024 ? (uint64_t)delta * 1024000 / per_second
                                        : ((uint64_t)delta * 1000 / per_second) * 1024;
    carried += fixed;
    const double ms = (double)(carried >> 10);
    unsigned char b;
    if (!r.byte(&b)) return damaged();
    // Only an F7 packet can continue an open message; anything else closes it first.
    if (open_sysex && b != 0xF7) {
      sysex.add(0xF7);
      open_sysex = false;
    }
    if (b == 0xF0 || b == 0xF7) {
      uint32_t n = 0;
      // With the length checked here, the loop below can read n bytes without further tests.
      if (!r.varlen(&n) || !r.left(n)) return damaged();
      carried &= 1023;
      if (b == 0xF0) {
        sysex.fill = 4;
        sysex.pending_ms = ms;
        sysex.add(0xF0);
      } else if (!open_sysex) {
        r.at += n;  // an escape packet outside a message: skipped
        continue;
      } else {
        sysex.pending_ms += ms;  // the time passed before this part goes to the next chunk
      }
      open_sysex = true;
      for (uint32_t i = 0; i < n && open_sysex; ++i) {
        const unsigned char c = bytes[r.at++];
        if (c & 0x80 && c != 0xF7) {
          sysex.add(0xF7);
          return "";
        }
        sysex.add(c);
        if (c == 0xF7) {
          open_sysex = false;
          // Passes over what the packet holds after the end byte, so reading resumes at the next
          // delta.
          r.at += n - i - 1;
        }
      }
      continue;
    }
    if (b > 0xF0) {  // 0xF7 was taken above: every other system lead byte opens a meta event
      unsigned char type;
      uint32_t n = 0;
      if (!r.byte(&type) || !r.varlen(&n) || !r.left(n)) return damaged();
      if (type == 0x51 && n >= 3) {
        const uint32_t tempo = (uint32_t)bytes[r.at] << 16 | (uint32_t)bytes[r.at + 1] << 8 | bytes[r.at + 2];
        if (tempo == 0) return damaged();
        // Microseconds a quarter become whole quarters a minute, then ticks a second: 500000 gives
        // 120, and with a division of 96, 192.
        per_second = (uint64_t)(60000000 / tempo) * division / 60;
        // A small division at a slow tempo rounds to 0, such as 1 at 30 quarters a minute, and the
        // next delta would divide by it.
        if (per_second == 0) return damaged();
      }
      r.at += n;
      if (type == 0x2F) break;
      continue;  // the delta carries on to the next event
    }
    unsigned char data[3] = {0, 0, 0};
    // Running status: the byte read is already the first data byte, and the last channel status
    // applies. Without an earlier one the file is damaged.
    if (b < 0x80) {
      if (!status) return damaged();
      data[0] = b;
    } else {
      status = b;
      if (!r.byte(&data[0])) return damaged();
    }
    if (!is_two_byte(status) && status < 0xF0 && !r.byte(&data[1])) return damaged();
    // The whole ms go into this event; the fraction waits for the next.
    carried &= 1023;
    seq_append_timed(events, ms, status, data);
  }
  if (open_sysex) sysex.add(0xF7);
  return "";
}

std::string seq_writetext(const std::vector<t_seqevent> &events) {
  std::string out;
  unsigned long total = 0;
  bool insysex = false;
  char line[96];
  for (const t_seqevent &e : events) {
    total += e.time;
    if (e.status == SEQ_TIMEONLY) continue;
    const unsigned char bytes[4] = {e.status, e.data[0], e.data[1], e.data[2]};
    int n = snprintf(line, sizeof line, "%lu", total < kMaxTextTime ? total : kMaxTextTime);
    if (e.status == 0xF0 || insysex) {
      int i = 0;
      for (; i < 4; ++i) {
        n += snprintf(line + n, sizeof line - n, " %d", bytes[i]);
        if (bytes[i] == 0xF7) break;
      }
      // No F7 among the four bytes means the next event continues the message. {F0 1 2 3} at 100
      // ms and {4 F7 0 0} right after it give "100 240 1 2 3;" and "100 4 247;".
      insysex = i == 4;
    } else {
      n += snprintf(line + n, sizeof line - n, " %d %d", e.status, e.data[0]);
      if (!is_two_byte(e.status)) n += snprintf(line + n, sizeof line - n, " %d", e.data[1]);
    }
    out += line;
    out += ";\n";
  }
  return out;
}

std::string seq_readtext(const char *text, size_t size, std::vector<t_seqevent> &events) {
  // Cleared before anything is checked; on an error the lines read so far stay.
  events.clear();
  size_t at = 0;
  unsigned long previous = 0;
  bool insysex = false;
  auto skip_space = [&] {
    while (at < size && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
  };
  // A run of digits is one number, read as message text reads an integer.
  auto number = [&](long *v) {
    skip_space();
    const size_t start = at;
    while (at < size && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == start) return false;
    t_atom a;
    readatom_classify(text + start, (t_qor_int)(at - start), 0, &a);
    *v = (long)atom_getlong(&a);
    return true;
  };
  const std::string bad = "bad MIDI file (truncated)";
  for (;;) {
    skip_space();
    if (at >= size) return "";
    long values[6];
    int count = 0;
    while (count < 6 && number(&values[count])) ++count;
    skip_space();
    // A line needs a time and at least one byte. A seventh number also fails here, since the
    // semicolon is not next.
    if (at >= size || text[at] != ';' || count < 2) return bad;
    ++at;
    const unsigned long time = (unsigned long)values[0];
    // A time that goes back counts as no gap, and the next is measured from it: 100, 50, 80 give
    // gaps of 100, 0 and 30.
    const double gap = time >= previous ? (double)(time - previous) : 0;
    previous = time;
    unsigned char bytes[4] = {0, 0, 0, 0};
    const int n = count - 1 > 4 ? 4 : count - 1;
    for (int i = 0; i < n; ++i) bytes[i] = (unsigned char)(values[i + 1] & 0xFF);
    // The store uses this status for time-only events.
    if (bytes[0] == SEQ_TIMEONLY) return bad;
    if (bytes[0] == 0xF0 || insysex) {
      if (insysex && bytes[0] >= 0x80 && bytes[0] != 0xF7) return bad;
      bool ended = false;
      for (int i = 0; i < 4; ++i) {
        if (i >= n) bytes[i] = 0;
        // A byte with the top bit set after the first ends the message: it is stored as F7 and the
        // rest as 0.
        if (i > 0 && i < n && bytes[i] & 0x80) {
          bytes[i] = 0xF7;
          ended = true;
          for (int k = i + 1; k < 4; ++k) bytes[k] = 0;
          break;
        }
        if (i == 0 && bytes[0] == 0xF7) ended = true;
      }
      seq_append_timed(events, gap, bytes[0], bytes + 1);
      insysex = !ended;
      continue;
    }
    // Counts the status: two bytes for C0 to DF and three for the others, as seq_writetext writes
    // them.
    if (bytes[0] < 0x80 || n < (is_two_byte(bytes[0]) ? 2 : 3)) return bad;
    seq_append_timed(events, gap, bytes[0], bytes + 1);
  }
}
