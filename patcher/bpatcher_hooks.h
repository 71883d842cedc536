// What a bpatcher box asks of the component that shows it in each view of
// the enclosing patcher, which the patcher view makes. The application fills
// the table at start-up; unfilled, a box gets no component and every call on
// one does nothing.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct _jbpatcher;

typedef struct _qor_bpatcherhooks {
  // A new component for the box in `parentview`; the view becomes its owner.
  void *(*component_new)(struct _jbpatcher *x, t_object *parentview);
  // The component, when c is one; else null.
  void *(*component_cast)(void *c);
  void (*attach)(void *c, t_object *patcher);
  void (*resize)(void *c);
  void (*updateoffset)(void *c);
  void (*zoomto)(void *c, double zoom);
  t_object *(*parentview)(void *c);
  t_object *(*innerview)(void *c);
  // The inner view's scroll bars follow the box's settings.
  void (*updatescrollbars)(void *c);
  // The holder's "vis" and "invis": the inner view's surface into the host
  // component, filling it, or out of its parent.
  void (*showsurface)(void *host, t_object *innerview);
  void (*hidesurface)(t_object *innerview);
} t_qor_bpatcherhooks;

// Copies the table (null: unfilled again).
QOR_API void qor_setbpatcherhooks(const t_qor_bpatcherhooks *hooks);

void *bpatcherhook_component_new(struct _jbpatcher *x, t_object *parentview);
void *bpatcherhook_component_cast(void *c);
void bpatcherhook_attach(void *c, t_object *patcher);
void bpatcherhook_resize(void *c);
void bpatcherhook_updateoffset(void *c);
void bpatcherhook_zoomto(void *c, double zoom);
t_object *bpatcherhook_parentview(void *c);
t_object *bpatcherhook_innerview(void *c);
void bpatcherhook_updatescrollbars(void *c);
void bpatcherhook_showsurface(void *host, t_object *innerview);
void bpatcherhook_hidesurface(t_object *innerview);

QOR_END_C
