// The swatch palette and the font lists driven from panels_check.py, with the
// preferences folder taken from XDG_CONFIG_HOME. Commands:
//   quit [INDEX R G B A]   loads the palette (setting one swatch when given),
//                          then runs the quit-time writers of swatches and fonts
//   read FILE              reads FILE (in the preferences folder) as swatches and
//                          prints the 56 swatches, one "r g b a" a line
//   fonts recent|favorite NAME...  adds the names, then runs the quit-time writers
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/startup/startup_hooks.h"
#include "core/files/preferences_path.h"
#include "core/objects/obex_init.h"
#include "core/objects/symbol.h"
#include "patcher/toolwindows_services.h"
#include "toolwindows/fontpanel.h"
#include "toolwindows/swatches.h"

int main(int argc, char **argv) {
  startup_fillhooks();
  if (argc < 2 || obex_kernel_startup()) return 2;
  if (!strcmp(argv[1], "quit")) {
    swatches_init();
    if (argc >= 7) {
      const t_jrgba c = {atof(argv[3]), atof(argv[4]), atof(argv[5]), atof(argv[6])};
      swatches_set(atoi(argv[2]), &c);
    }
  } else if (!strcmp(argv[1], "read") && argc >= 3) {
    short path = 0;
    if (preferences_path("", 1, &path)) return 3;
    const t_qor_err err = swatches_read(argv[2], path);
    printf("result %d\n", (int)err);
    for (int i = 0; i < QOR_SWATCH_COUNT; i++) {
      const t_jrgba c = swatches_get(i);
      printf("%.17g %.17g %.17g %.17g\n", c.red, c.green, c.blue, c.alpha);
    }
    return 0;
  } else if (!strcmp(argv[1], "fonts") && argc >= 3) {
    const bool recent = !strcmp(argv[2], "recent");
    for (int i = 3; i < argc; i++) (recent ? fontpanel_addrecent : fontpanel_addfavorite)(gensym(argv[i]));
  } else {
    return 2;
  }
  fontpanel_shutdown();
  swatches_shutdown();
  return 0;
}
