// The curve setting's animator: when cords switch between curved and
// straight, a clock every 33 ms advances the progress of the easing and a
// queue element sends "redraw" to every open patcher, whose paints rebuild
// each cord's path with the eased curvature.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct _clock;
struct _qelem;

typedef struct _jpatchlineanimator {
  t_object a_ob;
  struct _clock *a_clock;
  struct _qelem *a_qelem;
  double a_starttime;  // systimer_gettime ms; 0 when idle
  double a_duration;   // ms
  double a_progress;   // 0 to 1; 1 when finished
} t_jpatchlineanimator;

// Milliseconds between frames.
#define JPATCHLINEANIMATOR_FRAME 33

QOR_API void jpatchlineanimator_initclass(void);
// The one animator, made when the curve setting is first set (null before).
QOR_API t_jpatchlineanimator *jpatchlineanimator_get(void);
QOR_API t_jpatchlineanimator *jpatchlineanimator_make(void);
// One frame (the clock's function).
QOR_API void jpatchlineanimator_tick(t_jpatchlineanimator *x);
// Nonzero while an easing runs; *factor is then e(progress) of the setting.
QOR_API t_qor_int jpatchlineanimator_running(double *factor);
// The easing: e = cos(5 pi t) exp(k t), k = -2 and e replaced by 1 - e when
// curving, k = -3 when straightening.
QOR_API double jpatchline_curvefactor(double t, t_qor_int curved);

QOR_END_C
