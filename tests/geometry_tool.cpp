// Geometry queries driven from geometry_check.py. Commands:
//   astar MODE        MODE 4 or 8; reads "W H SX SY GX GY" and H rows of '.'
//                     and '#' on standard input; a step into a '#' cell or a
//                     cell outside the grid costs 100,000 more; prints "path"
//                     and the cells as x,y, or "nopath"
//   nearest DOC X Y   the id of the nearest box over all boxes of document DOC
//                     (no view), or "none"
//   snap GX GY X Y    the point X Y snapped to a grid of GX by GY
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "app/startup/startup_hooks.h"
#include "internals/builtin_table.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/loader.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "internals/internals_init.h"
#include "internals/loadbang.h"
#include "patcher/accessors.h"
#include "patcher/astar.h"
#include "patcher/boxids.h"
#include "patcher/dictionary_file.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_geometry.h"
#include "patcher/patcher_snap.h"

namespace {

struct grid_owner {
  t_object ob;
  long w, h;
  std::vector<std::string> *rows;
};

t_qor_int grid_cost(t_astar *a, t_astarnode *from, t_qor_int x, t_qor_int y, t_qor_int d) {
  auto *o = (grid_owner *)a->a_owner;
  const bool wall = x < 0 || y < 0 || x >= o->w || y >= o->h || (*o->rows)[(size_t)y][(size_t)x] == '#';
  return astar_movementcost(a, from, x, y, d) + (wall ? 100000 : 0);
}

int astar(const char *mode) {
  t_class *c = class_new("geometry_tool_grid", nullptr, nullptr, sizeof(grid_owner), nullptr, 0);
  class_addmethod(c, QOR_METHOD(grid_cost), "movementcost", A_CANT, 0);
  class_register(gensym("nobox"), c);
  long w = 0, h = 0, sx = 0, sy = 0, gx = 0, gy = 0;
  if (!(std::cin >> w >> h >> sx >> sy >> gx >> gy) || w <= 0 || h <= 0) return 1;
  std::vector<std::string> rows((size_t)h);
  for (auto &r : rows)
    if (!(std::cin >> r) || (long)r.size() != w) return 1;
  auto *o = (grid_owner *)object_alloc(c);
  o->w = w, o->h = h, o->rows = &rows;
  t_astar *a = astar_new(&o->ob, 10000);
  a->a_fourway = strcmp(mode, "8") != 0;
  if (astar_process(a, sx, sy, gx, gy) != QOR_ERR_NONE) {
    printf("nopath\n");
  } else {
    t_qor_int count = 0, *points = nullptr;
    astar_getpath(a, &count, &points);
    printf("path");
    for (t_qor_int i = 0; i < count; i++) printf(" %ld,%ld", (long)points[2 * i], (long)points[2 * i + 1]);
    printf("\n");
    if (count) sysmem_freeptr(points);
  }
  object_free(a);
  object_free(o);
  return 0;
}

int nearest(const char *doc, double x, double y) {
  t_dictionary *d = nullptr;
  if (dictionary_read(doc, 0, &d) || !d) return 1;
  auto *p = (t_object *)jpatcher_load_fromdictionary(nullptr, 0, d, 0, nullptr);
  object_free(d);
  if (!p) return 1;
  loadbang_clearqueue();
  t_qor_int n = 0;
  t_atom *all = nullptr;
  jpatcher_getboxes(p, &n, &all);
  t_object *box = nullptr;
  if (all) jpatcher_nearestbox(p, nullptr, x, y, (long)n, all, &box);
  printf("%s\n", box ? ((t_jbox *)box)->b_id->s_name : "none");
  if (all) sysmem_freeptr(all);
  object_free(p);
  return 0;
}

int snap(double gx, double gy, double x, double y) {
  t_object *p = (t_object *)object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr);
  if (!p) return 1;
  jpatcher_set_gridsize(p, gx, gy);
  jpatcher_snappointtogrid(p, &x, &y);
  printf("%.17g %.17g\n", x, y);
  object_free(p);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  startup_fillhooks();
  if (argc < 3 || obex_kernel_startup()) return 2;
  jpatcher_api_init();
  builtin_table_bind();
  internals_initclass();
  int result = 2;
  if (!strcmp(argv[1], "astar")) result = astar(argv[2]);
  else if (!strcmp(argv[1], "nearest") && argc >= 5) result = nearest(argv[2], atof(argv[3]), atof(argv[4]));
  else if (!strcmp(argv[1], "snap") && argc >= 6) result = snap(atof(argv[2]), atof(argv[3]), atof(argv[4]), atof(argv[5]));
  fflush(stdout);
  return result;
}
