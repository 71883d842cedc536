// The class whose constructor is running a superclass's, per thread
// (class_inheritance_stack_get), for object allocation's inline path.
#pragma once

struct mclass;

extern __thread struct mclass *qor_inheritance_stack __attribute__((tls_model("initial-exec")));
