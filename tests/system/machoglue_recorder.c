/* The record of a fake framework; the test reads it through recorder_calls
   and empties it with recorder_clear. RECORDER_NO_ABI_SET leaves abi_set out;
   RECORDER_UNRESOLVED makes the library fail to load with every symbol bound. */
#include <stdint.h>

#include "machoglue_recorder.h"

enum { RECORDER_CAPACITY = 4096 };

static t_recorder_call s_calls[RECORDER_CAPACITY];
static int s_count;

void recorder_note(int index, void *argument) {
  if (s_count < RECORDER_CAPACITY) s_calls[s_count++] = (t_recorder_call){index, argument};
}

RECORDER_EXPORT const t_recorder_call *recorder_calls(int *count) {
  *count = s_count;
  return s_calls;
}

RECORDER_EXPORT void recorder_clear(void) { s_count = 0; }

#ifndef RECORDER_NO_ABI_SET
RECORDER_EXPORT void abi_set(int level) { recorder_note(RECORDER_ABI_SET, (void *)(intptr_t)level); }
#endif

#ifdef RECORDER_UNRESOLVED
void qor_test_function_nobody_defines(void);
RECORDER_EXPORT void recorder_unresolved(void) { qor_test_function_nobody_defines(); }
#endif
