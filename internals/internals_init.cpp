/*
 * Runs the registration routine of each built-in class needed at start-up, one after another.
 */
#include "internals/internals_init.h"

#include "internals/builtin_lists.h"
#include "internals/sendreceive.h"
#include "internals/through.h"

void internals_initclass(void) {
  loadbang_initclass();
  send_initclass();
  receive_initclass();
  value_initclass();
  print_initclass();
  through_initclass();
}
