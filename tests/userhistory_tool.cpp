// The typed-text history driven from userhistory_check.py, with the
// preferences folder taken from XDG_CONFIG_HOME. Commands:
//   add CATEGORY TEXT KIND OTHERTEXT ...  adds each group of three (OTHERTEXT
//                                          "-" for none), newest last, then runs
//                                          the shutdown, which writes the file
//   list CATEGORY                         the category's entries, newest first,
//                                          one "text kind othertext date" a line, tab-separated
// Both print the entries of the category named first as list does.
#include <cstdio>
#include <cstring>

#include "app/startup/startup_hooks.h"
#include "core/objects/linklist.h"
#include "core/objects/obex_init.h"
#include "app/startup/qor_startup.h"
#include "core/runtime/qor_startup.h"
#include "core/runtime/userhistory.h"
#include "core/objects/symbol.h"

namespace {

void list(t_symbol *category) {
  userhistory_init();
  t_linklist *entries = userhistory_new(category);
  for (t_qor_int i = 0; i < linklist_getsize(entries); i++) {
    auto *e = (t_historyentry *)linklist_getindex(entries, i);
    printf("%s\t%s\t%s\t%u\n", e->text->s_name, e->kind->s_name, *e->othertext->s_name ? e->othertext->s_name : "-",
           (unsigned)e->date);
  }
}

}  // namespace

int main(int argc, char **argv) {
  startup_fillhooks();
  if (argc < 3 || obex_kernel_startup()) return 2;
  t_symbol *category = gensym(argv[2]);
  if (!strcmp(argv[1], "add")) {
    for (int i = 3; i + 2 < argc; i += 3)
      userhistory_add(category, gensym(argv[i]), gensym(argv[i + 1]),
                      strcmp(argv[i + 2], "-") ? gensym(argv[i + 2]) : nullptr);
    list(category);
    fflush(stdout);
    qor_shutdown();
    return 0;
  }
  if (!strcmp(argv[1], "list")) {
    list(category);
    return 0;
  }
  return 2;
}
