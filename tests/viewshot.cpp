// viewshot DOC.qorpat OUT.png [ZOOM]: opens a patcher document without a
// display, makes a view of it without a holder and writes the snapshot of its
// whole content at ZOOM (default 1) as PNG. Prints the model's geometry for
// the checker, in canvas units:
//   zoom Z
//   size W H                       the picture's pixels
//   origin X Y                     the canvas point of pixel (0, 0)
//   port in|out X Y W H            each port rectangle of each box
//   cord X0 Y0 X1 Y1               each cord's start and end point
//   text X Y W H R G B             each box text's area and colour
//   locked L bgcolor R G B A editbg R G B A grid GX GY
#include <cstdio>
#include <cstdlib>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/startup/patcher_api_init.h"
#include "app/startup/startup_hooks.h"
#include "core/objects/atom.h"
#include "internals/builtin_table.h"
#include "core/objects/dictionary.h"
#include "core/objects/loader.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "internals/internals_init.h"
#include "internals/loadbang.h"
#include "patcher/accessors.h"
#include "patcher/dictionary_file.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview.h"
#include "view_document.h"

namespace {

void print_ports(t_object *patcher) {
  for (t_object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b)) {
    t_rect br;
    jbox_get_patching_rect(b, &br);
    for (int out = 0; out < 2; out++) {
      long n = out ? jbox_numoutlets((t_jbox *)b) : jbox_numinlets((t_jbox *)b);
      for (long i = 0; i < n; i++) {
        t_rect r;
        if (jbox_ioplacement((t_jbox *)b, nullptr, i, &r, nullptr, out)) continue;
        printf("port %s %g %g %g %g\n", out ? "out" : "in", br.x + r.x, br.y + r.y, r.width, r.height);
      }
    }
  }
  for (t_object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b)) {
    t_object *field = jbox_get_textfield(b);
    char *text = nullptr;
    long size = 0;
    if (!field || object_method(field, gensym("gettextptr"), &text, &size) || !text || !*text) continue;
    t_rect br;
    double l = 0, t = 0, r = 0, bm = 0;
    t_jrgba c{0, 0, 0, 1};
    jbox_get_patching_rect(b, &br);
    textfield_get_textmargins(field, &l, &t, &r, &bm);
    textfield_get_textcolor(field, &c);
    printf("text %g %g %g %g %g %g %g\n", br.x + l, br.y + t, br.width - l - r, br.height - t - bm, c.red, c.green,
           c.blue);
  }
  for (t_object *l = jpatcher_get_firstline(patcher); l; l = jpatchline_get_nextline(l)) {
    double x0, y0, x1, y1;
    jpatchline_get_startpoint(l, &x0, &y0);
    jpatchline_get_endpoint(l, &x1, &y1);
    printf("cord %g %g %g %g\n", x0, y0, x1, y1);
  }
}

void print_colours(t_object *patcher) {
  t_jrgba bg{1, 1, 1, 1}, ebg{1, 1, 1, 1};
  jpatcher_get_bgcolor(patcher, &bg);
  jpatcher_get_editing_bgcolor(patcher, &ebg);
  double gx = 0, gy = 0;
  jpatcher_get_gridsize(patcher, &gx, &gy);
  printf("locked %d bgcolor %g %g %g %g editbg %g %g %g %g grid %g %g\n", (int)jpatcher_get_locked(patcher),
         bg.red, bg.green, bg.blue, bg.alpha, ebg.red, ebg.green, ebg.blue, ebg.alpha, gx, gy);
}

int shoot(const char *doc, const char *out, double zoom) {
  ViewDocument d;
  if (!open_view_document("viewshot", doc, d)) return 1;
  t_object *patcher = d.patcher, *view = d.view;
  qor_view::PatcherComponent *surface = patcherview_getsurface(view);
  surface->ZoomTo(zoom);
  surface->doUpdateBounds();
  juce::Image image = surface->createPatcherSnapshot(nullptr);
  double ox, oy;
  surface->componentPositionToCanvas(surface->getContent(), 0, 0, ox, oy);
  printf("zoom %g\nsize %d %d\norigin %g %g\n", surface->getZoomFactor(), image.getWidth(), image.getHeight(), ox, oy);
  print_ports(patcher);
  print_colours(patcher);
  juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(out);
  file.deleteFile();
  juce::FileOutputStream stream(file);
  juce::PNGImageFormat png;
  bool written = stream.openedOk() && png.writeImageToStream(image, stream);
  stream.flush();
  object_free(view);
  object_free(patcher);
  return written ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: viewshot DOC.qorpat OUT.png [ZOOM]\n");
    return 2;
  }
  double zoom = argc >= 4 ? std::atof(argv[3]) : 1.0;
  if (!(zoom > 0)) zoom = 1;
  startup_fillhooks();
  if (obex_kernel_startup()) return 2;
  jpatcher_api_init();
  builtin_table_bind();
  internals_initclass();
  int result = shoot(argv[1], argv[2], zoom);
  fflush(stdout);
  return result;
}
