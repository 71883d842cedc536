// Least MIDI services: no port manager, drivers or MIDI input objects yet.
#include "internals/sysmidi.h"

#include "core/runtime/console.h"

void sysmidi_init(void) {}
void sysmidi_stop(void) {}
t_atom_long sysmidi_usingdriver(void) { return 0; }

// The MIDI setup window comes with the tool windows: counted, shown nowhere.
namespace {
t_atom_long s_setupshown = 0;
}
void sysmidi_setup(void) { ++s_setupshown; }
t_atom_long sysmidi_setupshown(void) { return s_setupshown; }
void sysmidi_listinfo(void) {
  post("input ports");
  post("output ports");
}
t_atom_long sysmidi_rcvpacket(t_sysmidi_port **, unsigned char **, double *, t_atom_long *) { return -1; }
void midiin_sendinput(t_atom_long, struct _scheduler *, t_atom_long *, t_sysmidi_port *, unsigned char *,
                      t_atom_long) {}
void stdin_sendinput(struct _scheduler *, t_atom_long *, t_sysmidi_port *, unsigned char *) {}
