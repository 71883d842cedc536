// The view object: one open view of a patcher, with its editing surface.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"

QOR_BEGIN_C

struct _jpatcher;

typedef struct _patcherview {
  t_object v_ob;
  void *v_obex;
  struct _jpatcher *v_patcher;
  t_object *v_owner;
  t_object *v_holder;
  t_qor_int v_ownsholder;
  void *v_patchercomponent;  // qor_view::PatcherComponent
  void *v_framecomponent;    // the window frame, once the windows land
  t_jgraphics *v_jgraphics;
  t_symbol *v_title;
  char v_visible, v_locked, v_unlockedinteraction, v_presentation, v_enablehscroll, v_enablevscroll,
      v_windowexecpending, v_listwindow, v_inwindowexec, v_grid, v_gridsnap, v_snaptoobjects,
      v_bookmarksbarvisible, v_statusbarvisible, v_toolbarvisible, v_active, v_closing, v_showcpuusage;
  t_symbol *v_toolbarid;
  t_object *v_findmaster;
  void *v_findqelem;
  char v_findflags[3];
  t_qor_int v_findcount1, v_findcount2;
  void *v_findresults1, *v_findresults2;
  t_qor_int v_findindex;
  double v_minimumviewspan[4];
  t_object *v_mouselisteners;
  t_object *v_drawercontroller;
  t_object *v_keydelegate;
  t_object *v_tempwindows;
  t_object *v_explorertarget;
  double v_insertpoint[2];  // where a prototype pasted from message text goes
  char v_insertpending;
  t_object *v_navigateview;  // this view's holder view of the navigator
  void *v_cpuusage;  // PatcherCPUUsageController while "showcpuusage" is on
  double v_savedrect[4];  // where the initial-position command found the view; zeros for none
} t_patcherview;

QOR_API void *patcherview_new(t_symbol *s, long argc, t_atom *argv);
QOR_API void patcherview_free(t_patcherview *x);
QOR_API void patcherview_initclass(void);
QOR_API void patcherview_initjuce(void);
QOR_API void patcherview_uninitjuce(void);
QOR_API void patcherview_quittask(void);
QOR_API void patcherview_init(t_patcherview *x);
// The number of views that exist.
QOR_API t_qor_int patcherview_count(void);

QOR_API t_qor_err patchercomponent_getboxselectioncolor(t_object *x, t_object *attr, t_qor_int *ac, t_atom **av);
QOR_API t_qor_err patchercomponent_setboxselectioncolor(t_object *x, t_object *attr, t_qor_int ac, t_atom *av);
QOR_API t_qor_err patchercomponent_getboxactiveselectioncolor(t_object *x, t_object *attr, t_qor_int *ac, t_atom **av);
QOR_API t_qor_err patchercomponent_setboxactiveselectioncolor(t_object *x, t_object *attr, t_qor_int ac, t_atom *av);
QOR_API t_qor_err patchercomponent_getassistancebgcolor(t_object *x, t_object *attr, t_qor_int *ac, t_atom **av);
QOR_API t_qor_err patchercomponent_setassistancebgcolor(t_object *x, t_object *attr, t_qor_int ac, t_atom *av);
QOR_API t_qor_err patchercomponent_getassistancetextcolor(t_object *x, t_object *attr, t_qor_int *ac, t_atom **av);
QOR_API t_qor_err patchercomponent_setassistancetextcolor(t_object *x, t_object *attr, t_qor_int ac, t_atom *av);
QOR_API t_qor_err patchercomponent_getboxfadetime(t_object *x, t_object *attr, t_qor_int *ac, t_atom **av);
QOR_API t_qor_err patchercomponent_setboxfadetime(t_object *x, t_object *attr, t_qor_int ac, t_atom *av);
QOR_API t_qor_err patchercomponent_getscrollanimatetime(t_object *x, t_object *attr, t_qor_int *ac, t_atom **av);
QOR_API t_qor_err patchercomponent_setscrollanimatetime(t_object *x, t_object *attr, t_qor_int ac, t_atom *av);

QOR_END_C

#ifdef __cplusplus
namespace qor_view {
class PatcherComponent;
}
class QorLookAndFeel;
// The application's skin, the toolkit's default look since toolkit start.
QOR_API QorLookAndFeel *patcherview_lookandfeel(void);
// The editing surface of a view, or null.
QOR_API qor_view::PatcherComponent *patcherview_getsurface(t_object *view);
// The box whose component is under the pointer, else the patcher whose
// canvas is there, or null.
QOR_API t_object *patcherview_object_under_mouse(void);
#endif
