// The data view of a tool window's box: the box as its client, sized with the
// box, the box's font and row height, two row stripes and a selection colour,
// no drags out.
#pragma once

#include "patcher/jbox.h"
#include "toolwindows/jdataview.h"

inline t_jdataview *box_dataview_new(t_object *box, double rowheight, t_jrgba *stripe1, t_jrgba *stripe2,
                                  t_jrgba *select) {
  t_jdataview *dv = jdataview_new();
  jdataview_setclient(dv, box);
  jdataview_setautosizeright(dv, 1);
  jdataview_setautosizebottom(dv, 1);
  jdataview_setheight(dv, (t_qor_int)rowheight);
  jdataview_setfontname(dv, jbox_get_fontname(box));
  jdataview_setfontsize(dv, jbox_get_fontsize(box));
  jdataview_setrowcolor1(dv, stripe1);
  jdataview_setrowcolor2(dv, stripe2);
  jdataview_setselectcolor(dv, select);
  jdataview_setdragenabled(dv, 0);
  return dv;
}
