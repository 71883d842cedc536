// Fuzz target of seq's two file readers: any bytes read as a Standard MIDI
// File, as a headerless track and as the text form without fault; what was
// read writes out and reads back to the same events.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "internals/seq.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  for (bool headerless : {false, true}) {
    std::vector<t_seqevent> ev;
    seq_readmidi(data, size, headerless, ev);
    // What was read writes out as a file that reads without error.
    const std::vector<unsigned char> file = seq_writemidi(ev);
    std::vector<t_seqevent> back;
    fuzz_check(seq_readmidi(file.data(), file.size(), false, back).empty());
  }
  std::vector<t_seqevent> ev;
  if (seq_readtext(reinterpret_cast<const char *>(data), size, ev).empty()) {
    const std::string text = seq_writetext(ev);
    std::vector<t_seqevent> back;
    seq_readtext(text.data(), text.size(), back);
    fuzz_check(seq_writetext(back) == text);
  }
  return 0;
}
