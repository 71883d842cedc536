// A received MIDI packet put on a scheduler's time line and handed to the
// MIDI input objects, keeping the port's running status and
// system-exclusive state.
#include "core/runtime/sched.h"
#include "core/objects/legacy_install.h"
#include "core/runtime/scheduler.h"
#include "internals/sysmidi.h"

// Records a packet in its port, sets the scheduler to the packet's time and passes the bytes to
// the raw and the parsed MIDI inputs. The port carries running status, channel and the
// system-exclusive flag from one packet to the next, so the packets of a port must arrive in
// order.
void sched_midipacket_scheduler(void *portp, unsigned char *data, double time, t_qor_int length,
                                t_scheduler *scheduler) {
  t_sysmidi_port *port = (t_sysmidi_port *)portp;
  if (!port) return;
  if (!scheduler) scheduler = scheduler_getglobal(0);
  port->p_data = data;
  port->p_length = length;
  evnum_incr();
  scheduler_settime(scheduler, time);
  // An empty packet still moves the time and replaces the port's data pointer and length.
  if (!data || length <= 0) return;

  const unsigned char status = data[0];
  // Real-time bytes may come between the parts of another message, so they leave the running state
  // alone.
  if (status >= 0xF8) {
    midiin_sendinput(1, scheduler, &port->p_running, port, data, 1);
    return;
  }
  midiin_sendinput(2, scheduler, &port->p_running, port, data, length);
  unsigned char *rest = data;
  if (status >= 0x80) {
    // For 0x93 this gives 1, and the channel is 3 plus the port's offset.
    port->p_running = (status >> 4) & 7;
    port->p_channel = (status & 0x0F) + port->p_chanoffset;
    if (status == 0xF0 || status == 0xF7)
      port->p_sysex = 1;
    else
      rest++;
  }
  stdin_sendinput(scheduler, &port->p_running, port, rest);
  if (port->p_sysex) {
    midiin_sendinput(3, scheduler, &port->p_running, port, data, length);
    for (t_qor_int i = 0; i < length; i++)
      if (data[i] == 0xF7) {
        // Cleared after the packet was sent, so the inputs also receive the closing part.
        port->p_sysex = 0;
        break;
      }
  }
}

void sched_midiinit(void) { sysmidi_init(); }

void sched_midipacket(void *port, unsigned char *data, double time, t_qor_int length) {
  sched_midipacket_scheduler(port, data, time, length, nullptr);
}
