// The patcher dictionary writer driven from patcher_dict_check.py. Commands:
//   roundtrip IN OUT  makes a patcher from document IN as the loader does (no
//                     view) and writes it back with the writer and
//                     dictionary_write
//   pastetext IN OUT  pastes old-format text file IN into a new empty patcher
//                     (into-patcher on) and writes that patcher
//   dictread IN       prints what dictionary_read gives as JSON, or "null",
//                     and exits with its error code
#include <cstdio>
#include <cstring>

#include "app/startup/patcher_api_init.h"
#include "app/startup/startup_hooks.h"
#include "core/objects/binbuf.h"
#include "internals/builtin_table.h"
#include "core/objects/dictionary.h"
#include "core/objects/loader.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/jsonwriter.h"
#include "internals/internals_init.h"
#include "internals/loadbang.h"
#include "patcher/dictionary_file.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_paste.h"
#include "patcher/patcher_write.h"

namespace {

int write_patcher(t_object *patcher, const char *out) {
  t_dictionary *d = dictionary_new();
  int err = jpatcher_appendtodictionary((t_jpatcher *)patcher, d);
  if (!err) err = dictionary_write(d, out, 0);
  object_free(d);
  return err;
}

int roundtrip(const char *in, const char *out) {
  t_dictionary *d = nullptr;
  t_qor_err err = dictionary_read(in, 0, &d);
  if (err || !d) return err ? err : 1;
  t_object *p = (t_object *)jpatcher_load_fromdictionary(nullptr, 0, d, 0, nullptr);
  object_free(d);
  if (!p) return 1;
  loadbang_clearqueue();
  err = write_patcher(p, out);
  object_free(p);
  return err;
}

int pastetext(const char *in, const char *out) {
  t_binbuf *b = binbuf_new();
  if (!b || binbuf_read(b, in, 0, 0)) return 1;
  t_object *p = (t_object *)object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr);
  if (!p) return 1;
  jpatcher_pastefrombinbuf((t_jpatcher *)p, b, 1);
  object_free(b);
  loadbang_clearqueue();
  const int err = write_patcher(p, out);
  object_free(p);
  return err;
}

int dictread(const char *in) {
  t_dictionary *d = nullptr;
  const t_qor_err err = dictionary_read(in, 0, &d);
  if (!d) {
    printf("null\n");
    return err;
  }
  t_jsonwriter *w = jsonwriter_new();
  t_handle text = nullptr;
  if (w && !jsonwriter_writedictionary(w, d) && !jsonwriter_getoutput(w, &text) && text) printf("%s\n", *text);
  if (w) object_free(w);
  object_free(d);
  return err;
}

}  // namespace

int main(int argc, char **argv) {
  startup_fillhooks();
  if (argc < 3 || obex_kernel_startup()) return 2;
  jpatcher_api_init();
  builtin_table_bind();
  internals_initclass();
  int result = 2;
  if (!strcmp(argv[1], "roundtrip") && argc >= 4) result = roundtrip(argv[2], argv[3]);
  else if (!strcmp(argv[1], "pastetext") && argc >= 4) result = pastetext(argv[2], argv[3]);
  else if (!strcmp(argv[1], "dictread")) result = dictread(argv[2]);
  fflush(stdout);
  return result;
}
