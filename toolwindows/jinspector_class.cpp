// Start-up of the inspector: the object-list and attribute-row classes and the
// preference client that reads and writes the recent lists, and the
// selection-following window class.
#include "settings/preferences.h"
#include "toolwindows/jinspector.h"

void jinspector_initclass(void) {
  static bool done = false;
  if (done) return;
  done = true;
  objectlist_initclass();
  attreditor_initclass();
  jinspector_boxclass_init();
  preferences_addclient(jinspector_recent_prefsclient);
  inspectorcontroller_initclass();
}
