// The console lines posted during a test, taken from the console ring.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/runtime/sysmem.h"
#include "core/runtime/console_ring.h"

namespace console_capture {

struct Line {
  int kind;
  std::string text;
  bool operator==(const Line &o) const { return kind == o.kind && text == o.text; }
};

inline void PrintTo(const Line &l, std::ostream *os) { *os << "{" << l.kind << ", \"" << l.text << "\"}"; }

// Every console line posted since the last call.
inline std::vector<Line> console_lines() {
  std::vector<Line> lines;
  void *x;
  t_symbol *name;
  char kind, flags;
  char *text;
  while (!console_ring_dequeue(console_ring_get(), &x, &name, &kind, &flags, &text)) {
    lines.push_back({kind, text ? text : ""});
    sysmem_freeptr(text);
  }
  return lines;
}

// The same, text only.
inline std::vector<std::string> console_texts() {
  std::vector<std::string> out;
  for (Line &l : console_lines()) out.push_back(std::move(l.text));
  return out;
}

// The same, as "kind:text".
inline std::vector<std::string> console_kind_texts() {
  std::vector<std::string> out;
  for (const Line &l : console_lines()) out.push_back(std::to_string(l.kind) + ":" + l.text);
  return out;
}

}  // namespace console_capture
