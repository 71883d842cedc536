// Whether this thread keeps a class stack for any object
// (object_class_stack_set), for the check at every object's free.
#pragma once

// Set while the thread's class stacks may hold an entry: a plain flag, so
// that freeing an object on a thread without any reads no map.
extern __thread bool qor_any_class_stack __attribute__((tls_model("initial-exec")));
