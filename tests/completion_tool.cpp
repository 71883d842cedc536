// The object box's completion driven from completion_check.py. Commands:
//   tokenmode TEXT CARET      the mode (0, 1 or 2) and the text from the start
//   replacename NAME TEXT     the new text and the selection, tab-separated
//   query DB PATTERN KIND     the completion query on the database file, with
//                             an empty history: one "name role" line per result
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "app/startup/startup_hooks.h"
#include "core/objects/obex_init.h"
#include "core/objects/symbol.h"
#include "core/runtime/bundle.h"
#include "core/runtime/qelem.h"
#include "core/runtime/sysmem.h"
#include "docs/dbclient.h"
#include "docs/ezquery.h"
#include "patcher/jnewobj_autocomplete.h"
#include "system/macho/machoglue.h"

namespace {

bool load_sqlite() {
  sysqelem_initclass();
  t_qor_bundle *b = bundle_create(QOR_SQLITE_BUNDLE);
  char why[BUNDLE_ERROR_CHARS];
  if (!b || bundle_loadexecutable(b, why, sizeof why)) {
    fprintf(stderr, "sqlite bundle: %s\n", b ? why : QOR_SQLITE_BUNDLE);
    return false;
  }
  auto entry = (void (*)(void *))bundle_getfunction(b, "main");
  if (!entry) return false;
  entry(b);
  return true;
}

int query(const char *file, const char *pattern, long kind) {
  // The bundle greets on standard output: keep the answer alone there.
  fflush(stdout);
  int saved = dup(1), quiet = open("/dev/null", O_WRONLY);
  dup2(quiet, 1);
  bool loaded = load_sqlite();
  fflush(stdout);
  dup2(saved, 1);
  close(quiet);
  close(saved);
  if (!loaded) return 3;
  ezquery_initclass();
  t_object *db = nullptr;
  if (db_open(gensym("__qor5db__"), file, &db)) return 4;
  t_qor_int count = 0;
  t_symbol **names = nullptr, **roles = nullptr;
  jnewobj_autocompletion_query(nullptr, gensym(pattern), kind, &count, &names, &roles);
  for (t_qor_int i = 0; i < count; i++) printf("%s %s\n", names[i]->s_name, roles[i]->s_name);
  sysmem_freeptr(names);
  sysmem_freeptr(roles);
  fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  startup_fillhooks();
  machoglue_init();  // the sqlite bundle reaches the kernel through the framework
  if (argc < 4 || obex_kernel_startup()) return 2;
  if (!strcmp(argv[1], "tokenmode")) {
    const char *start = nullptr;
    t_qor_int mode = jnewobj_tokenmode(nullptr, argv[2], atol(argv[3]), &start);
    printf("%ld\t%s\n", (long)mode, start ? start : "");
    return 0;
  }
  if (!strcmp(argv[1], "replacename")) {
    char *text = nullptr;
    t_qor_int start = -1, end = -1;
    jnewobj_replacenametext(nullptr, gensym(argv[2]), argv[3], nullptr, &text, &start, &end);
    printf("%s\t%ld\t%ld\n", text ? text : "", (long)start, (long)end);
    sysmem_freeptr(text);
    return 0;
  }
  if (!strcmp(argv[1], "query") && argc >= 5) {
    int rc = query(argv[2], argv[3], atol(argv[4]));
    fflush(stdout);
    _exit(rc);  // the bundle's threads and handles go with the process
  }
  return 2;
}
