// Fuzz target of drag descriptions and of what a receiver asks a drag: any
// text the toolkit may carry names either nothing or one of the drags that
// exist, never another address; a drag's own text names it, and with the
// input appended only a drag or nothing. The input's later lines name the
// items of a drag (as file names dragged in do), which a receiver matches by
// role, names, quotes for a message, strips to object names and offers
// actions for; its first bytes are a colour whose shared drag its text names.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "app/startup/startup_hooks.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/runtime/sysmem.h"
#include "fuzz_check.h"
#include "patcher/jdrag.h"
#include "tests/drag_items.h"

namespace {
t_object *s_drags[4];

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));
  return lines;
}

// The receiver's questions to a drag of items named by the lines after the first.
void ask_items(const std::vector<std::string> &lines) {
  drag_items::Items items;
  std::vector<t_symbol *> names;
  for (size_t i = 1; i < lines.size() && i <= 8; i++) names.push_back(gensym(lines[i].c_str()));
  t_object *drag = items.drag("file", (long)names.size(), names.data());
  fuzz_check(jdrag_fromstring(jdrag_tostring(drag)) == drag);
  fuzz_check(jdrag_itemcount(drag) == (t_qor_int)names.size());
  fuzz_check(jdrag_matchdragrole(drag, gensym("file"), 0) == (names.empty() ? 0 : 1));
  fuzz_check(jdrag_matchdragrole(drag, gensym(lines[0].c_str()), 1) == (!names.empty() && lines[0] == "file"));
  t_qor_int count = 0;
  t_symbol **got = nullptr;
  fuzz_check(jdrag_attribute_getnames(drag, &count, &got) == QOR_ERR_NONE);
  fuzz_check(count == (t_qor_int)names.size());
  for (t_qor_int i = 0; i < count; i++) fuzz_check(got[i] == names[(size_t)i]);
  sysmem_freeptr(got);
  for (t_qor_int i = 0; i < count; i++) {
    for (t_qor_int form = 0; form < 4; form++) {
      const char *text = jdrag_getitemstring(drag, i, form & 1, form >> 1);
      fuzz_check(text && strlen(text) < 2048);
      const std::string name = names[(size_t)i]->s_name;
      if (form == 0) fuzz_check(name.size() >= 2047 || name == text);
    }
    fuzz_check(jdrag_getitemsymbol(drag, i) != nullptr);
    fuzz_check(jdrag_getobject(drag, i) != nullptr);
  }
  fuzz_check(jdrag_getitemsymbol(drag, count) == nullptr);
  jdrag_object_add(drag, nullptr, gensym("read"));
  jdrag_add(drag, nullptr, gensym("open"), lines[0].c_str(), nullptr);
  const t_qor_int offers = jdrag_getoffercount(drag);
  fuzz_check(offers >= 1);
  for (t_qor_int i = 0; i < offers; i++) fuzz_check(jdrag_getofferlabel(drag, i) != nullptr);
  fuzz_check(jdrag_getofferlabel(drag, offers) == nullptr);
  jdrag_clearactions(drag);
  fuzz_check(jdrag_getoffercount(drag) == 0);
  object_free(drag);
}

// The shared drag of the colour of the input's first four bytes.
void ask_color(const uint8_t *data, size_t size) {
  if (size < 4) return;
  const char *text = jdrag_color_tostring(data[0] / 255.0, data[1] / 255.0, data[2] / 255.0, data[3] / 255.0);
  fuzz_check(text != nullptr);
  t_object *drag = jdrag_fromstring(text);
  fuzz_check(drag != nullptr && jdrag_itemcount(drag) == 1);
  fuzz_check(jdrag_matchdragrole(drag, gensym("color"), 0) == 1);
  fuzz_check(std::strlen(jdrag_getitemstring(drag, 0, 1, 1)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  startup_fillhooks();
  obex_kernel_startup();
  for (t_object *&d : s_drags) d = jdrag_new();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  t_object *found = jdrag_fromstring(text.c_str());
  bool known = found == nullptr;
  for (t_object *d : s_drags) known = known || found == d;
  fuzz_check(known);
  for (t_object *d : s_drags) {
    const std::string own = jdrag_tostring(d);
    fuzz_check(jdrag_fromstring(own.c_str()) == d);
    t_object *joined = jdrag_fromstring((own + text).c_str());
    fuzz_check(joined == nullptr || std::find(std::begin(s_drags), std::end(s_drags), joined) != std::end(s_drags));
  }
  ask_items(lines_of(std::string(text.c_str())));
  ask_color(data, size);
  return 0;
}
