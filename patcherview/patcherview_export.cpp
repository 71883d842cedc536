// Image export: the patcher, or the selection's span, as a PNG file at a
// chosen resolution.
#include "patcherview/patcherview_commands.h"

#include <cstdio>

#include "core/files/filedialogs.h"
#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"
#include "graphics/jgraphics_surface.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"
#include "patcherview/patcherview_messages.h"
#include "settings/preferences.h"

namespace {
// Draws a patcher into an image surface and writes it to disk, either under a given name or under
// one chosen in a save dialog. The resolution becomes a whole zoom factor, used both for drawing
// and for the resolution recorded in the file. The image is made before the dialog opens, so a
// failed drawing never asks for a name, and it is destroyed on every path after that.
constexpr t_qor_uint kPngType = ('P' << 24) | ('N' << 16) | ('G' << 8) | ' ';
constexpr t_qor_uint kExportDialogKey = ('e' << 24) | ('x' << 16) | ('p' << 8) | 'i';
}  // namespace

// The division is between integers, so the zoom is whole and at least 1: 100 gives 1, 144 gives 2
// and 300 gives 4.
double patcherview_exportzoom(t_qor_int dpi) { return (double)((dpi < 72 ? 72 : dpi) / 72); }

t_qor_err patcherview_doexportimage(t_patcherview *x, t_symbol *filename, t_qor_int dpi, const t_rect *rect) {
  if (!x || !x->v_patcher) return QOR_ERR_GENERIC;
  if (dpi <= 0) dpi = preferences_getlong("export_dpi");
  if (!jpatcher_get_firstobject((t_object *)x->v_patcher)) {
    post("export image: nothing to do since patcher is empty");
    return QOR_ERR_GENERIC;
  }
  // From here on only the zoom counts: a request for 300 is drawn at 4 and recorded as 288.
  const double zoom = patcherview_exportzoom(dpi);
  t_rect r = rect ? *rect : t_rect{0, 0, 0, 0};
  // An empty rectangle asks for the selection's span. With nothing selected it stays empty and
  // goes on to patcherview_dogetimage as it is.
  if (r.width <= 0 || r.height <= 0) {
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    if (object_attr_getvalueof(x, gensym("selectedboxes"), &ac, &av) == QOR_ERR_NONE && ac > 0 &&
        atom_gettype(av) == A_OBJ)
      jpatcher_boxspan((t_object *)x->v_patcher, (t_object *)x, ac, av, &r);
    sysmem_freeptr(av);
  }
  t_jsurface *image = patcherview_dogetimage(x, &r, zoom);
  if (!image) return QOR_ERR_GENERIC;
  t_qor_uint types[1] = {kPngType}, type = kPngType;
  char name[QOR_PATH_CHARS] = "";
  short folder = 0;
  bool chosen = true;
  if (filename && filename->s_name[0]) {
    char given[512];
    std::snprintf(given, sizeof given, "%s", filename->s_name);
    chosen = path_frompotentialpathname(given, &folder, name, sizeof name) == 0;
  } else {
    t_symbol *pname = jpatcher_get_name((t_object *)x->v_patcher);
    std::snprintf(name, sizeof name, "%s.png", pname && pname->s_name[0] ? pname->s_name : "Untitled");
    folder = (short)x->v_patcher->p_path;
    dialog_setkey(kExportDialogKey);  // the dialog remembers its own folder
    // A cancelled dialog only clears the flag, so the image is still destroyed below.
    chosen = saveasdialog_extended(name, &folder, &type, types, 1) == 0;
  }
  // The file records the resolution of its pixels, so that it prints at
  // the patcher's own size.
  const t_qor_err err = chosen ? jgraphics_image_surface_writepng(image, name, folder, (t_qor_int)(72 * zoom))
                               : QOR_ERR_GENERIC;
  jgraphics_surface_destroy(image);
  return err;
}

void patcherview_exportimage(t_patcherview *x) {
  const t_rect none{0, 0, 0, 0};
  patcherview_doexportimage(x, nullptr, 0, &none);
}

// Makes the same test for an empty patcher as the export itself.
t_qor_int patcherview_exportimage_enable(t_patcherview *x, t_symbol *) {
  return x && x->v_patcher && jpatcher_get_firstobject((t_object *)x->v_patcher) ? 1 : 0;
}
