// Processes: ids and paths from /proc, launching a program with one
// document argument (no shell, no search path; launched children are reaped
// so an ended one is never counted as running), and watchers that call back
// once when a process has ended.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/systhread.h"

QOR_BEGIN_C

QOR_API t_qor_int sysprocess_getcurrentid(void);
// The program path of a running process, cut before "/Contents", as a new
// text (sysmem_freeptr). 0, or -1 without such a process or out place.
QOR_API t_qor_err sysprocess_getpath(t_qor_int pid, char **path);
// The first running process whose program is the file at path; 0 when none.
QOR_API t_qor_int sysprocess_getid(const char *path);
// Starts the program at path with the document (when not empty) as its one
// argument: the process id, or 0 when the path is no program or the launch failed.
QOR_API t_qor_int sysprocess_launch(const char *path, const char *document);
// Bringing a process to the front is not supported here: always -1.
QOR_API t_qor_err sysprocess_activate(t_qor_int pid);
// 1 while a process with the id runs (an ended, unreaped one does not).
QOR_API t_qor_int sysprocess_isrunning(t_qor_int pid);

// Calls callback(argument) once on its own thread when the process has
// ended, checking every 100 ms; freeing it first means no call.
typedef struct _sysprocesswatcher {
  t_object ob;
  t_qor_int stop;
  t_qor_int pid;  // attribute "pid"
  method callback;
  void *argument;
  t_systhread thread;
  int wakefd;       // ends the wait between two checks
} t_sysprocesswatcher;

QOR_API t_sysprocesswatcher *sysprocesswatcher_new(t_qor_int pid, method callback, void *argument);

QOR_END_C
