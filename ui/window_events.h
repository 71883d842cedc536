// Window-system events that the toolkit has read but not yet handed out.
#pragma once

namespace qor_ui {

// Hands out the events already read from the display connection. Destroying
// a window reads the display's pending events into the client's queue,
// where the toolkit only finds them on the next traffic; every later destroy
// then searches that growing queue, so a run of closes slows down with each.
void dispatchPendingWindowEvents();
// Waits until the display has carried out every request sent so far.
void syncWithDisplay();
// Soon after a window left the screen: the display's requests to repaint
// what it uncovered wait in the client's queue until they are handed out.
void repaintUncoveredSoon();

}  // namespace qor_ui
