// The toolkit gives every window a repaint timer at the display's rate (100
// Hz where the display names none), which runs whether or not anything waits
// to be painted. The idler slows the timer of a window that has asked for no
// repaint for a second, and brings it back to its rate at the next repaint.
// It sees a window's repaints through the image cache slot of the window's
// component (a window that holds an image cache of its own keeps its timer),
// and the server's exposures of it on a display connection of its own.
#pragma once

namespace qor_view {

// The period of a slowed repaint timer.
constexpr int kIdleRepaintMs = 200;

// Looks at the windows again a second after the last repaint (a window may
// have opened).
void vblank_idler_arm();
// The period of the repaint timer of a window (its toolkit peer); 0 when it
// does not run.
int vblank_idler_repaintperiod(const void *peer);

}  // namespace qor_view
