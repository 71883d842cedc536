// What the scheduler calls of the MIDI port manager, which fills the table
// when it starts. Unfilled, the scheduler reads no MIDI.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct _scheduler;

typedef struct _sched_midihooks {
  // Stops the drivers at shutdown.
  void (*stop)(void);
  // Nonzero while a driver delivers packets.
  t_qor_int (*usingdriver)(void);
  // 0 with the oldest received packet: its port, bytes, time stamp and length.
  t_qor_int (*rcvpacket)(void **port, unsigned char **data, double *stamp, t_qor_int *length);
  // Puts a received packet on the scheduler's time line (null: the global one).
  void (*packet)(void *port, unsigned char *data, double time, t_qor_int length, struct _scheduler *scheduler);
  // Nonzero while received packets wait to be read (null: never).
  t_qor_int (*waiting)(void);
} t_sched_midihooks;

// Copies the table (null: unfilled).
QOR_API void sched_setmidihooks(const t_sched_midihooks *hooks);
QOR_API const t_sched_midihooks *sched_midihooks(void);

QOR_END_C
