// Fuzz target of seq's two file readers: any bytes read as a Standard MIDI
// File, as a headerless track and as the text form without fault; what was
// read writes out and reads back to the same events. The events read then go
// to a seq object, which delays and scales them and prints them; the same
// bytes are shown as the "dump" window shows a file and go to the object as
// recorded MIDI bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/startup/startup_hooks.h"
#include "core/objects/atom.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "fuzz_check.h"
#include "internals/seq.h"
#include "tests/core/console_capture.h"

namespace {

t_object *s_seq;

void send(t_symbol *selector, const t_atom *arg = nullptr) {
  t_atom a;
  if (arg) a = *arg;
  object_method_typed(s_seq, selector, arg ? 1 : 0, arg ? &a : nullptr, nullptr);
}

// The object holds the events, takes a first delay and a time factor from
// the input and prints them (once: every line goes to the standard output).
void play_with(const std::vector<t_seqevent> &events, const uint8_t *data, size_t size) {
  *seq_events(s_seq) = events;
  t_atom a;
  atom_setlong(&a, size > 1 ? (t_qor_int)(data[0] << 8 | data[1]) - 1000 : 0);
  send(gensym("delay"), &a);
  atom_setfloat(&a, size > 2 ? data[2] / 64.0 : 1.0);
  send(gensym("hook"), &a);
  send(gensym("print"));
}

// The bytes recorded as they would come from a MIDI input.
void record(const uint8_t *data, size_t size) {
  send(gensym("record"));
  t_atom a;
  for (size_t i = 0; i < size && i < 512; i++) {
    atom_setlong(&a, data[i]);
    send(gensym("int"), &a);
  }
  send(gensym("stop"));
  send(gensym("print"));
  // Recorded system messages are written as they came, which the reader
  // takes as meta events: the file is only read, its track length checked.
  const std::vector<unsigned char> file = seq_writemidi(*seq_events(s_seq));
  fuzz_check(file.size() >= 22 && std::memcmp(file.data(), "MThd", 4) == 0);
  const uint32_t track = (uint32_t)file[18] << 24 | (uint32_t)file[19] << 16 | (uint32_t)file[20] << 8 | file[21];
  fuzz_check(track == file.size() - 22);
  std::vector<t_seqevent> back;
  seq_readmidi(file.data(), file.size(), false, back);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  startup_fillhooks();
  obex_kernel_startup();
  s_seq = (t_object *)seq_new(gensym("seq"), 0, nullptr);
  fuzz_check(s_seq != nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  for (bool headerless : {false, true}) {
    std::vector<t_seqevent> ev;
    seq_readmidi(data, size, headerless, ev);
    // What was read writes out as a file that reads without error.
    const std::vector<unsigned char> file = seq_writemidi(ev);
    std::vector<t_seqevent> back;
    fuzz_check(seq_readmidi(file.data(), file.size(), false, back).empty());
    if (!headerless) play_with(ev, data, size);
  }
  std::vector<t_seqevent> ev;
  if (seq_readtext(reinterpret_cast<const char *>(data), size, ev).empty()) {
    const std::string text = seq_writetext(ev);
    std::vector<t_seqevent> back;
    seq_readtext(text.data(), text.size(), back);
    fuzz_check(seq_writetext(back) == text);
    play_with(ev, data, size);
  }
  const std::string dump = seq_dumptext(data, size);
  size_t numbers = 0;
  for (char c : dump) numbers += c == ' ';
  fuzz_check(numbers == size);
  record(data, size);
  console_capture::console_lines();
  return 0;
}
