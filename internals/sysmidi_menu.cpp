// The port pop-up menu of the MIDI objects, at the mouse.
#include "core/objects/linklist.h"
#include "core/runtime/console.h"
#include "core/runtime/translate.h"
#include "graphics/jdesktop.h"
#include "graphics/jpopupmenu.h"
#include "internals/sysmidi_private.h"

namespace {

constexpr t_qor_int kAllDevices = 1;
// Port i has item id 2 + i, so a choice less 2 is its list index again: with three ports, ids 2 to
// 4 stand for indexes 0 to 2.
constexpr t_qor_int kFirstPort = 2;  // item id of the port at index 0

t_qor_int port_menu(t_qor_int flags, t_sysmidi_port **current, t_qor_int isinput) {
  t_linklist *l = sysmidi_list(sysmidi_getinstance(), isinput);
  const t_qor_int ports = l ? linklist_getsize(l) : 0;
  // With no ports there is no menu at all, so "All Devices by Channel" is not offered alone.
  if (!ports || !current) return 0;
  const bool channels = !(flags & 1);
  const t_qor_int index = *current ? linklist_objptr2index(l, *current) : -1;
  t_jpopupmenu *menu = jpopupmenu_create();
  if (!menu) return 0;
  if (channels) {
    jpopupmenu_additem(menu, kAllDevices, str_tr("All Devices by Channel"), nullptr, index < 0, 0, nullptr);
    jpopupmenu_addseperator(menu);
  }
  for (t_qor_int i = 0; i < ports; ++i) {
    t_sysmidi_port *p = (t_sysmidi_port *)linklist_getindex(l, i);
    // Without a current port the check goes to "All Devices by Channel" in the channel form, and
    // to the first port otherwise.
    const bool checked = index >= 0 ? i == index : !channels && i == 0;
    jpopupmenu_additem(menu, kFirstPort + i, p->p_name->s_name, nullptr, checked, 0, nullptr);
  }
  int32_t mx = 0, my = 0;
  jmouse_getposition_global(&mx, &my);
  double top = my;
  // Moves the menu up by 12 for each row above the checked one. Index 2 gives 24, or 36 in the
  // channel form, where the all-devices row comes first.
  if (!channels)
    top = my - 12.0 * (double)index;
  else if (index >= 0)
    top = my - 12.0 * (double)(index + 1);
  const t_qor_int chosen = jpopupmenu_popup(menu, mx - 50.0, top, 0);
  jpopupmenu_destroy(menu);
  // A null port stored with a result of 1 means all devices; a result of 0 leaves *current as it
  // was.
  if (chosen == kAllDevices) {
    *current = nullptr;
    return 1;
  }
  if (chosen >= kFirstPort && chosen < kFirstPort + ports) {
    *current = (t_sysmidi_port *)linklist_getindex(l, chosen - kFirstPort);
    return 1;
  }
  return 0;
}

}  // namespace

t_qor_int sysmidi_inputdialog(void *, t_qor_int flags, t_sysmidi_port **current) {
  return port_menu(flags, current, 1);
}

t_qor_int sysmidi_outputdialog(void *, t_qor_int flags, t_sysmidi_port **current) {
  return port_menu(flags, current, 0);
}
