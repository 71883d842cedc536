// Start-up and shutdown hooks only: no project class or project lists yet.
#include "projects/project.h"

void project_init(void) {}

t_qor_err project_shutdown(void) { return QOR_ERR_NONE; }
