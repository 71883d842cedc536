// Helpers shared by the reference-page tests: a command's output, and an
// element's plain text and attributes.
#pragma once

#include <cstdio>
#include <string>

#include "core/files/xmltree.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "docs/refpage.h"

namespace refpage_test {

// What a shell command writes to its standard output.
inline std::string run(const std::string &cmd) {
  std::string out;
  if (FILE *p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

inline std::string plain(t_xmltree_element *e) {
  long length = 0;
  char *t = object_refpage_xmltree_text_fromelement(e, &length, QOR_REFPAGE_TEXT_PLAIN);
  std::string s = t ? t : "(absent)";
  if (t) sysmem_freeptr(t);
  return s;
}

inline std::string attr(t_xmltree_element *e, const char *name) {
  return e ? xmltree_element_getattribute_sym(e, gensym(name))->s_name : "(no element)";
}

}  // namespace refpage_test
