// The least of the tool windows the kernel calls: no patcher windows to show
// boxes in exist yet.
#include "patcher/toolwindows_services.h"

void object_show(t_qor_int, t_object **, t_object *) {}            // no windows to show yet
void object_show_ifvisible(t_qor_int, t_object **, t_object *) {}  // no windows to show yet
