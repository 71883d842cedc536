/* Fake plug-in API frameworks for the binding's tests: each setter and
   abi_set append a call to a record that the test reads back. */
#ifndef MACHOGLUE_RECORDER_H
#define MACHOGLUE_RECORDER_H

#define RECORDER_ABI_SET (-1)

typedef struct recorder_call {
  int index;       /* the name's place in the export table, or RECORDER_ABI_SET */
  void *argument;  /* the address handed over, or the level given to abi_set */
} t_recorder_call;

#define RECORDER_EXPORT __attribute__((visibility("default")))

void recorder_note(int index, void *argument);

#define RECORDER_SETTER(name, index) \
  RECORDER_EXPORT void fset_##name(void *address) { recorder_note(index, address); }

#endif
