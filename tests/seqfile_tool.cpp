// seq's file forms for seqfile_check.py: "tomidi IN.txt OUT.mid" turns the
// text form into a Standard MIDI File; "totext IN.mid" prints the text form
// of a MIDI file, or the reader's complaint.
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "internals/seq.h"

namespace {

std::string slurp(const char *path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 4 && !strcmp(argv[1], "tomidi")) {
    const std::string text = slurp(argv[2]);
    std::vector<t_seqevent> ev;
    const std::string err = seq_readtext(text.data(), text.size(), ev);
    if (!err.empty()) {
      fprintf(stderr, "%s\n", err.c_str());
      return 1;
    }
    const std::vector<unsigned char> f = seq_writemidi(ev);
    std::ofstream(argv[3], std::ios::binary).write((const char *)f.data(), (std::streamsize)f.size());
    return 0;
  }
  if (argc == 3 && !strcmp(argv[1], "totext")) {
    const std::string bytes = slurp(argv[2]);
    std::vector<t_seqevent> ev;
    const std::string err = seq_readmidi((const unsigned char *)bytes.data(), bytes.size(), false, ev);
    fputs(seq_writetext(ev).c_str(), stdout);
    if (!err.empty()) printf("error: %s\n", err.c_str());
    return 0;
  }
  fprintf(stderr, "usage: seqfile_tool tomidi IN.txt OUT.mid | totext IN.mid\n");
  return 2;
}
