// Module mode: tab geometry, colours and states.
#include "patcher/bpatcher_module.h"

#include <string.h>

#include "core/runtime/sysmem.h"
#include "patcher/bpatcher.h"
#include "patcher/jbox.h"

namespace {

// Works out where module-mode tabs go and how they look. States are kept on the box, one char per
// tab in arrays that grow on demand, and k_tabcolors is indexed by them.
// jbpatcher_module_calcpositions combines states, colours and positions into arrays that
// jbpatcher_module_freepositions must release.
const t_jrgba k_tabcolors[] = {
    {0.75, 0.75, 0.75, 1}, {0.69, 0.69, 0.69, 1}, {0.76, 0.82, 0.57, 1}, {0.68, 0.82, 0.82, 1}};
const t_jrgba k_framecolor = {0.5, 0.5, 0.5, 1};

// Zero or fewer tabs give null, which the filling loops check for.
t_jbpatcher_tab *tabs(t_qor_int n) {
  return n > 0 ? (t_jbpatcher_tab *)sysmem_newptrclear(n * (t_qor_int)sizeof(t_jbpatcher_tab)) : nullptr;
}

}  // namespace

// Spreads tabs evenly, 4 from either edge. With width 218 and 5 tabs the step is 200 / 4 = 50, so
// x runs 4, 54, 104, 154, 204. A count of 1 takes the first branch and never divides by zero.
void module_calcpos(const t_rect *rect, t_qor_int count, t_qor_int index, char outlet, t_rect *out) {
  if (!rect || !out) return;
  const double w = rect->width;
  double x;
  if (count <= 1 || index == 0)
    x = 4;
  else if (index == count - 1)
    x = w - 14;
  else
    x = index * ((w - 18) / (count - 1)) + 4;
  *out = {x, outlet ? rect->height - 14 : 4, 10, 10};
}

void jbpatcher_module_deletebutton(const t_rect *rect, t_rect *out) { *out = {rect->width - 16, 3, 12, 12}; }
// Ends at width - 18, leaving a gap of 2 before the delete button at width - 16.
void jbpatcher_module_expandbutton(const t_rect *rect, t_rect *out) { *out = {rect->width - 30, 3, 12, 12}; }

t_jrgba jbpatcher_module_tabcolor(t_qor_int state) {
  return state >= 0 && state < 4 ? k_tabcolors[state] : k_tabcolors[0];
}

t_qor_int jbpatcher_module_tabstate(t_jbpatcher *x, char outlet, t_qor_int n) {
  char *states = outlet ? x->b_outletstates : x->b_inletstates;
  t_qor_int count = outlet ? x->b_noutletstates : x->b_ninletstates;
  if (n >= 0 && n < count) return states[n];
  // With no stored state, outlets count as normal and inlets as hidden.
  return outlet ? JBPATCHER_TAB_NORMAL : JBPATCHER_TAB_HIDDEN;
}

void jbpatcher_module_settabstate(t_jbpatcher *x, char outlet, t_qor_int n, t_qor_int state) {
  if (!x || n < 0) return;
  char **states = outlet ? &x->b_outletstates : &x->b_inletstates;
  t_qor_int *count = outlet ? &x->b_noutletstates : &x->b_ninletstates;
  if (n >= *count) {
    // Grows to n + 1 entries, with new ones set to the default so that skipped tabs read as
    // before: going from 2 entries to tab 5 fills 2 to 5. A failed allocation keeps the old array
    // and count.
    char *grown = (char *)(*states ? sysmem_resizeptr(*states, n + 1) : sysmem_newptr(n + 1));
    if (!grown) return;
    memset(grown + *count, outlet ? JBPATCHER_TAB_NORMAL : JBPATCHER_TAB_HIDDEN, (size_t)(n + 1 - *count));
    *states = grown;
    *count = n + 1;
  }
  (*states)[n] = (char)state;
}

// Overwrites the array pointers in p without freeing them, so a filled p must be released before
// it is used again.
void jbpatcher_module_calcpositions(t_jbpatcher *x, const t_rect *rect, t_jbpatcher_module_positions *p) {
  if (!x || !rect || !p) return;
  p->p_topbottom = JBPATCHER_MODULE_TOP;
  p->p_leftright = JBPATCHER_MODULE_SIDE;
  p->p_framecolor = k_framecolor;
  p->p_numinlets = jbox_numinlets(&x->b_box);
  p->p_numoutlets = jbox_numoutlets(&x->b_box);
  p->p_inlets = tabs(p->p_numinlets);
  p->p_outlets = tabs(p->p_numoutlets);
  for (t_qor_int i = 0; p->p_inlets && i < p->p_numinlets; i++) {
    t_qor_int state = jbpatcher_module_tabstate(x, 0, i);
    p->p_inlets[i].t_shown = state != JBPATCHER_TAB_HIDDEN;
    p->p_inlets[i].t_color = jbpatcher_module_tabcolor(state);
    module_calcpos(rect, p->p_numinlets, i, 0, &p->p_inlets[i].t_rect);
  }
  for (t_qor_int i = 0; p->p_outlets && i < p->p_numoutlets; i++) {
    // Outlet tabs are shown whatever their state, which affects only the colour.
    p->p_outlets[i].t_shown = 1;
    p->p_outlets[i].t_color = jbpatcher_module_tabcolor(jbpatcher_module_tabstate(x, 1, i));
    module_calcpos(rect, p->p_numoutlets, i, 1, &p->p_outlets[i].t_rect);
  }
}

void jbpatcher_module_freepositions(t_jbpatcher_module_positions *p) {
  if (!p) return;
  if (p->p_inlets) sysmem_freeptr(p->p_inlets);
  if (p->p_outlets) sysmem_freeptr(p->p_outlets);
  // Clearing the pointers lets a second call do nothing. The struct itself stays the caller's.
  p->p_inlets = p->p_outlets = nullptr;
}
