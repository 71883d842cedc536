// Pieces shared by the time-object files.
#pragma once

#include <vector>

#include "itmlib/timeobj.h"

namespace time_private {

// The owner's interface record under "time", or null.
t_itm_interface *interface_of(t_object *owner);
// Makes the owner's interface with one reference on the transport.
t_itm_interface *interface_new(t_object *owner, t_itm *transport);
// The time objects of an interface's table.
std::vector<t_timeobject *> objects_of(t_itm_interface *face);
// The transport of the owner's interface, or null.
t_itm *transport_of(t_timeobject *x);
// Calls the owner's callback with the owner and the defer value.
void call_owner(t_timeobject *x);
// Sets the listened attribute of the owner to the value in ms.
void update_listened(t_timeobject *x);
// Asks the owner when the flags say so, then schedules.
void may_schedule(t_timeobject *x);
// Parses atoms into the value; false (and nothing changed) on a parse error.
bool parse_into(t_timeobject *x, t_qor_int argc, t_atom *argv);

}  // namespace time_private
