// The MIDI port manager "#SM": drivers, their input and output ports, the
// packet ring from the drivers' threads to the scheduler, preference files.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct _scheduler;
struct linklist;
struct binbuf;

// Flags of sysmidi_createport.
#define SYSMIDI_PORT_ENABLED 0x1
#define SYSMIDI_PORT_REQUESTED 0x2
#define SYSMIDI_PORT_SAVED 0x4

// A port: made by its driver, owned by the manager's list.
typedef struct _sysmidi_port {
  t_symbol *p_name;           // unique within its list
  t_object *p_driver;
  int32_t p_driverword;
  short p_id;                 // unique within its list
  short p_abbrev;             // 0 none, n the letter 96 + n
  short p_chanoffset;         // added to incoming channels
  char p_enabled;
  char p_requested;           // made on request ("createinport")
  char p_saved;               // written to the preference file
  char p_marked;              // to be deleted
  int32_t p_data1, p_data2, p_data3;  // the driver's own
  // Input dispatch state, written only by the scheduler's dispatch.
  t_qor_int p_running;      // message kind: bits 4 to 6 of the last status
  t_qor_int p_channel;      // channel offset plus the status's channel
  t_qor_int p_sysex;        // inside a system-exclusive message
  t_qor_int p_length;       // packet being dispatched
  unsigned char *p_data;
} t_sysmidi_port;

struct _sysmidi_driver;
// Sends count (1 to 3) bytes on the port.
typedef void (*t_sysmidi_sendfn)(struct _sysmidi_driver *driver, t_sysmidi_port *port, t_qor_int count,
                                 t_qor_int b1, t_qor_int b2, t_qor_int b3);

// The head of every driver object.
typedef struct _sysmidi_driver {
  t_object d_ob;
  t_symbol *d_name;           // names the preference file
  char d_available;           // set by "mididriverinfo" when it can run
  t_sysmidi_sendfn d_send;
} t_sysmidi_driver;

#define SYSMIDI_RING_CAPACITY 150000
#define SYSMIDI_RING_SPARE 300

typedef struct _sysmidi {
  t_object m_ob;
  short m_inchans, m_outchans;
  int32_t m_capacity, m_read, m_write, m_wrap;
  unsigned char *m_ring;      // capacity plus the spare bytes
  struct linklist *m_drivers;
  struct linklist *m_inports, *m_outports;
  void *m_setupwindow;
  short m_opened;
  short m_destfolder;
  short m_driverfolder;
  void *m_changed;            // change queue element
  unsigned char *m_readcopy;  // the bytes handed out by sysmidi_rcvpacket
  t_qor_int m_dropped;      // packets that did not fit
} t_sysmidi;

typedef void (*t_sysmidi_iterfn)(t_sysmidi_port *port, void *arg);

QOR_API void sysmidi_init(void);
// The start-up step: sysmidi_init.
QOR_API void sched_midiinit(void);
// Dispatch of a received MIDI packet at its time on a scheduler (null: the
// global one).
QOR_API void sched_midipacket_scheduler(void *port, unsigned char *data, double time, t_qor_int length,
                                        struct _scheduler *scheduler);
QOR_API void sched_midipacket(void *port, unsigned char *data, double time, t_qor_int length);
QOR_API void sysmidi_stop(void);
QOR_API t_sysmidi *sysmidi_getinstance(void);
QOR_API t_qor_int sysmidi_hasdriver(void);
QOR_API t_qor_int sysmidi_usingdriver(void);
QOR_API t_qor_int sysmidi_nodriver(void);
QOR_API void sysmidi_finishsetup(void);
// Tries every driver bundle of the folder; the number added.
QOR_API t_qor_int sysmidi_loadfolder(t_sysmidi *x, short path);
QOR_API void sysmidi_adddriver(t_sysmidi *x, t_sysmidi_driver *driver);
QOR_API void *sysmidi_instantiatedriver(t_sysmidi *x, t_qor_uint type, short path, t_symbol *classname,
                                        t_qor_int argc, t_atom *argv);

// ---- Ports -------------------------------------------------------------------------

QOR_API t_qor_int sysmidi_numinports(void);
QOR_API t_qor_int sysmidi_numoutports(void);
QOR_API t_qor_int sysmidi_inchans(void);
QOR_API t_qor_int sysmidi_outchans(void);
QOR_API t_sysmidi_port *sysmidi_indextoport(t_qor_int index, t_qor_int isinput);
QOR_API t_qor_int sysmidi_indextoid(t_qor_int index, t_qor_int isinput);
QOR_API t_symbol *sysmidi_indextoname(t_qor_int index, t_qor_int isinput);
QOR_API t_sysmidi_port *sysmidi_idtoport(t_qor_int id, t_qor_int isinput);
QOR_API t_qor_int sysmidi_idtooffset(t_qor_int id, t_qor_int isinput);
QOR_API t_symbol *sysmidi_idtoname(t_qor_int id, t_qor_int isinput);
QOR_API t_qor_int sysmidi_idtoindex(t_qor_int id, t_qor_int isinput);
QOR_API t_qor_int sysmidi_nametoid(t_symbol *name, t_qor_int isinput);
QOR_API t_sysmidi_port *sysmidi_nametoport(t_sysmidi *x, t_symbol *name, t_qor_int isinput);
QOR_API t_sysmidi_port *sysmidi_abbrevtoport(t_qor_int abbrev, t_qor_int isinput);
QOR_API t_qor_int sysmidi_abbrevtoid(t_qor_int abbrev, t_qor_int isinput);
QOR_API t_sysmidi_port *sysmidi_offsettoport(t_qor_int offset, t_qor_int isinput);
QOR_API t_qor_int sysmidi_offsettoid(t_qor_int offset, t_qor_int isinput);
QOR_API t_qor_int sysmidi_chantoid(t_qor_int channel, t_qor_int isinput);
QOR_API t_qor_int sysmidi_rawport(t_qor_int isinput, t_qor_int n);
QOR_API t_sysmidi_port *sysmidi_data1toport(t_qor_int value, t_qor_int isinput);
QOR_API t_qor_int sysmidi_porttoindex(t_sysmidi_port *port, t_qor_int isinput);
QOR_API t_qor_int sysmidi_numdriverports(t_sysmidi *x, t_object *driver, t_qor_int isinput);
QOR_API t_sysmidi_port *sysmidi_indextodriverport(t_sysmidi *x, t_object *driver, t_qor_int n,
                                                  t_qor_int isinput);
QOR_API t_object *sysmidi_idtodriver(t_sysmidi *x, t_qor_int id, t_qor_int isinput);
// The function runs under the ring's mutex: it may queue packets, but must
// not delete ports or wait on the scheduler (the poll takes the two the other
// way round).
QOR_API t_qor_int sysmidi_iterate(t_sysmidi_iterfn fn, void *arg, t_qor_int isinput);
QOR_API t_qor_int sysmidi_uniqueid(void);
QOR_API t_sysmidi_port *sysmidi_createport(t_qor_int id, t_qor_int driverword, t_symbol *name,
                                           t_object *driver, t_qor_int isinput, t_qor_int flags);
QOR_API void sysmidi_deletemarked(t_qor_int isinput);
QOR_API void sysmidi_deleteport(t_symbol *name, t_qor_int isinput);
// The port's id by name or letter; found and abbreviation tell how.
QOR_API t_qor_int sysmidi_parseport(t_symbol *name, t_qor_int isinput, t_qor_int *abbrev,
                                      t_qor_int *found);
QOR_API void sysmidi_openports(void);
QOR_API void sysmidi_sendbytes(t_sysmidi_port *port, t_qor_int count, t_qor_int b1, t_qor_int b2,
                               t_qor_int b3);
// Posts "input ports" and "output ports", each followed by one line per port.
QOR_API void sysmidi_listinfo(void);
// Inspector items; flags bit 0 clear gives the channel form. A new array the
// caller frees (sysmem_freeptr).
QOR_API void sysmidi_listportitems(t_qor_int flags, t_sysmidi_port *current, t_qor_int isinput,
                                   t_qor_int *count, t_symbol ***items);
// The port pop-up menu: 1 when a choice was stored in *current.
QOR_API t_qor_int sysmidi_inputdialog(void *ignored, t_qor_int flags, t_sysmidi_port **current);
QOR_API t_qor_int sysmidi_outputdialog(void *ignored, t_qor_int flags, t_sysmidi_port **current);
QOR_API void sysmidi_initstate(t_sysmidi_port *state);
QOR_API void sysmidi_resume(void);
QOR_API void sysmidi_suspend(void);
QOR_API void sysmidi_changed(void);
QOR_API t_qor_int sysmidi_deleted(void);
QOR_API t_qor_int sysmidi_rebuild(void);

// Opens MIDI setup ("midisetup"), and how often it was opened.
QOR_API void sysmidi_setup(void);
QOR_API t_qor_int sysmidi_setupshown(void);

// ---- The packet ring ------------------------------------------------------------------

QOR_API void sysmidi_initqueue(t_sysmidi *x);
QOR_API void sysmidi_critical_enter(void);
QOR_API void sysmidi_critical_exit(void);
// Appends a packet (any thread). Stamp in scheduler ms unless now. A packet
// that does not fit is dropped whole and counted.
QOR_API void sysmidi_enqbigpacket(t_sysmidi_port *port, unsigned char *data, double stamp, t_qor_int length,
                                  t_qor_int now);
QOR_API void sysmidi_enqpacket(t_sysmidi_port *port, unsigned char *data, double stamp, t_qor_int length,
                               t_qor_int now);
// The oldest received packet; 0, or -1 when there is none. The bytes stay
// valid until the next call.
QOR_API t_qor_int sysmidi_rcvpacket(t_sysmidi_port **port, unsigned char **data, double *time,
                                      t_qor_int *length);
QOR_API t_qor_int sysmidi_droppedpackets(void);

// ---- Preference files ---------------------------------------------------------------------

// "midi@NAME.txt"; 0, or -1 when the driver's name is not made of
// letters, digits, '.', '_' and '-' only.
QOR_API short sysmidi_driverprefname(t_sysmidi_driver *driver, char *buffer, t_qor_int size);
QOR_API void sysmidi_saveprefs(t_sysmidi *x);
QOR_API void sysmidi_restoreprefs(t_sysmidi *x, t_sysmidi_driver *driver);

// ---- Built applications ------------------------------------------------------------------

// Copies every loaded driver's bundle "NAME.qvo" from the driver folder into
// a "mididrivers" folder of the path (made when missing). 0, or -1 with the
// error posted.
QOR_API short sysmidi_copysupport(short path);
// Finds a patcher by name among the patcher file types and hands it to the
// application builder (not registered with it). 0, or -1 when not found.
QOR_API short sysmidi_copypatcher(const char *name);
// Registers the copy with the application builder as "midisupport".
QOR_API void sysmidi_registersupport(void);

// ---- The scheduler's dispatch ----------------------------------------------------------------

// Kind 1 a real-time byte, 2 a whole packet, 3 system-exclusive data.
QOR_API void midiin_sendinput(t_qor_int kind, struct _scheduler *scheduler, t_qor_int *running,
                              t_sysmidi_port *port, unsigned char *data, t_qor_int length);
QOR_API void stdin_sendinput(struct _scheduler *scheduler, t_qor_int *running, t_sysmidi_port *port,
                             unsigned char *data);

QOR_END_C
