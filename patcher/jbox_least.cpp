// Least box services: reads the held object of a box record; knows nothing
// else of boxes yet.
#include "patcher/jbox_least.h"

t_object *jbox_get_object(t_object *box) { return box ? ((t_jbox_prefix *)box)->b_firstin : nullptr; }
