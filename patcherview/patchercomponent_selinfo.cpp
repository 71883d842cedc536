// The selection summary that the view's enable functions read.
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/accessors.h"
#include "patcher/conversions.h"
#include "patcher/jpatcher.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview_commands.h"
#include "patcherview/patchlinecomponent.h"

namespace qor_view {

namespace {

// Sums up the selected cords and boxes in one pass over each and hands the result out as a single
// record. Cords come first, and both passes feed one shared colour, so a cord and a box of
// different colours count as mixed. The symbols looked up for each item are interned once, on
// first use.
struct SummarySymbols {
  t_symbol *wiretap_info = gensym("wiretap_info"), *disabled = gensym("disabled"), *ignoreclick = gensym("ignoreclick"),
           *info = gensym("info"), *bfixwidth = gensym("bfixwidth"), *empty = gensym("");
};

const SummarySymbols &symbols() {
  static const SummarySymbols s;
  return s;
}

// The palette index shared by the coloured items: -1 before the first, the
// first one's index (-1 for a colour off the palette), -2 once two differ.
struct SharedColour {
  t_qor_int index = -1;
  bool seen = false;
  // The seen flag is needed because -1 is also a valid first index. Indices 3, 3, 5, 3 leave 3, 3,
  // -2, -2: a mixed result does not turn back.
  void take(const t_jrgba &c) {
    const t_qor_int i = get_boxcolor_index_from_jrgba(&c);
    if (!seen) index = i;
    else if (index != i) index = -2;
    seen = true;
  }
};

}  // namespace

void PatcherComponent::menu_selectioninfo(t_pvselinfo *info) {
  if (!info) return;
  const SummarySymbols &k = symbols();
  // Counted in a local record and copied out at the end, so the caller gets a complete result with
  // no leftovers from before.
  t_pvselinfo r{};
  SharedColour colour;
  for (int i = 0, n = lineSelection.getNumSelected(); i < n; ++i) {
    t_object *cord = lineSelection.getSelectedItem(i)->getObject();
    r.cords++;
    if (jpatchline_get_hidden(cord)) r.hiddencords++;
    t_jrgba c;
    if (jpatchline_get_color(cord, &c) == QOR_ERR_NONE) colour.take(c);
    // Starts at zero, so a cord whose attribute fills nothing in does not count as wiretapped.
    t_qor_int tap[2] = {0, 0};
    object_attr_getlong_array(cord, k.wiretap_info, 2, tap);
    if (tap[0] || tap[1]) {
      r.wiretapcords++;
      // Bit 1 of the second value marks a monitor and bit 2 a break. A value of 3 adds to both
      // counts but only once to the active ones; 0 with a nonzero first value is a wiretap that is
      // not active.
      if (tap[1] & 1) r.monitorwiretaps++;
      if (tap[1] & 2) r.breakwiretaps++;
      if (tap[1]) r.activewiretaps++;
    }
    if (jpatchline_get_nummidpoints(cord) > 0) r.midpointcords++;
    if (object_attr_getlong(cord, k.disabled)) r.disabledcords++;
  }
  t_symbol *cls = k.empty;
  bool oneClass = true;
  for (int i = 0, n = boxSelection.getNumSelected(); i < n; ++i) {
    t_object *box = boxSelection.getSelectedItem(i)->getObject();
    t_object *o = jbox_get_object(box);
    r.boxes++;
    if (jbox_get_hidden(box)) r.hiddenboxes++;
    // A box that ignores clicks is counted separately only if the user may set that attribute.
    if (!jbox_get_ignoreclick(box)) r.clickableboxes++;
    else if (object_attr_usercanset(box, k.ignoreclick)) r.settableignoreclickboxes++;
    if (jbox_get_background(box)) r.backgroundboxes++;
    t_jrgba c;
    if (jbox_get_color(box, &c) == QOR_ERR_NONE) {
      r.coloredboxes++;
      colour.take(c);
    }
    if (o && zgetfn(o, k.info)) r.infoboxes++;
    if (zgetfn(box, k.bfixwidth)) r.fixwidthboxes++;  // the box's class, not its object's
    if (o && jpatcher_is_patcher(o)) r.subpatcherboxes++;
    if (jbox_get_presentation(box)) r.presentationboxes++;
    // A box without an object counts under the empty name, so mixing it with ordinary boxes ends
    // the single class.
    t_symbol *name = o ? object_classname(o) : k.empty;
    if (i == 0) cls = name;
    else if (name != cls) oneClass = false;
  }
  r.colorindex = colour.index;
  // Cords alone also give 1, since no box contradicts the flag; an empty selection gives 0.
  r.oneclass = (r.boxes || r.cords) && oneClass ? 1 : 0;
  r.editing = currentEditBox ? 1 : 0;
  *info = r;
}

}  // namespace qor_view
