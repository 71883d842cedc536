// Writes the reference page of every built-in class into a folder, from the
// classes themselves, with the edits of the given folder merged; what the
// generator says goes to the log file:
//   qorrefgen OUTPUT_FOLDER EDITS_FOLDER LOG_FILE
#include <cstdio>
#include <filesystem>

#include "app/startup/patcher_api_init.h"
#include "app/receiver/qor_receiver_app.h"
#include "app/startup/startup_hooks.h"
#include "core/objects/atom.h"
#include "core/objects/legacy_install.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/onecopy.h"
#include "docs/refgen.h"
#include "internals/internals_init.h"
#include "toolwindows/menubar.h"

// The built-in table makes a class with its first object. `if` needs a
// condition and "then", which none of the generator's argument forms give:
// one made here builds its class, as a patcher that used one would have.
static void make_first_use_classes() {
  t_atom av[3];
  atom_setsym(av, gensym("$i1"));
  atom_setsym(av + 1, gensym("then"));
  atom_setsym(av + 2, gensym("bang"));
  if (auto *x = (t_object *)newinstance(gensym("if"), 3, av)) freeobject(x);
}

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: qorrefgen OUTPUT_FOLDER EDITS_FOLDER LOG_FILE\n");
    return 2;
  }
  std::error_code ec;
  std::filesystem::create_directories(argv[1], ec);
  if (!std::filesystem::is_directory(argv[1], ec)) {
    std::fprintf(stderr, "qorrefgen: cannot make the folder %s\n", argv[1]);
    return 1;
  }
  if (!std::freopen(argv[3], "w", stdout)) {
    std::fprintf(stderr, "qorrefgen: cannot write %s\n", argv[3]);
    return 1;
  }
  startup_fillhooks();
  if (obex_kernel_startup() != QOR_ERR_NONE) {
    std::fprintf(stderr, "qorrefgen: the kernel did not start\n");
    return 1;
  }
  jpatcher_api_init();
  internals_initclass();
  m_obj_init();  // the built-in table and the "qor" receiver with its messages
  onecopy_init();
  menubar_initclass();
  make_first_use_classes();
  object_refpage_fromfolder(nullptr, 1, 1, argv[2], argv[1]);
  return 0;
}
