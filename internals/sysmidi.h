// MIDI port manager services that the scheduler calls. The least version:
// no port manager and no drivers yet, so nothing is ever received or sent.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct _scheduler;

// The fields of a port record that the scheduler's packet dispatch reads.
typedef struct _sysmidi_port {
  short p_chanoffset;         // channel offset
  t_atom_long p_running;      // running message kind
  t_atom_long p_channel;
  char p_sysex;               // inside a system-exclusive message
  t_atom_long p_length;       // packet length
  unsigned char *p_data;      // packet data
} t_sysmidi_port;

QOR_API void sysmidi_init(void);
QOR_API void sysmidi_stop(void);
QOR_API t_atom_long sysmidi_usingdriver(void);
// Posts "input ports" and "output ports", each followed by one line per port.
QOR_API void sysmidi_listinfo(void);
// Opens MIDI setup ("midisetup"), and how often it was opened.
QOR_API void sysmidi_setup(void);
QOR_API t_atom_long sysmidi_setupshown(void);
// The oldest received packet; 0, or -1 when there is none.
QOR_API t_atom_long sysmidi_rcvpacket(t_sysmidi_port **port, unsigned char **data, double *time,
                                      t_atom_long *length);
// Kind 1 a real-time byte, 2 a whole packet, 3 system-exclusive data.
QOR_API void midiin_sendinput(t_atom_long kind, struct _scheduler *scheduler, t_atom_long *running,
                              t_sysmidi_port *port, unsigned char *data, t_atom_long length);
QOR_API void stdin_sendinput(struct _scheduler *scheduler, t_atom_long *running, t_sysmidi_port *port,
                             unsigned char *data);

QOR_END_C
