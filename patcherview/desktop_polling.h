// The toolkit's desktop polls the pointer every 100 ms once a mouse event has
// reached a global mouse listener, to report moves outside the application's
// windows. Only a listener that follows the pointer there needs it (the
// magnifier); the others hear the windows' own events, so the polling runs
// only while such a follower asks for it.
#pragma once

namespace qor_view {

// A follower of the pointer outside the windows starts (true) or ends (false).
void desktop_polling_want(bool on);
// Stops the desktop's polling unless a follower wants it; called after the
// events that restart it.
void desktop_polling_settle();
// Whether the desktop's polling timer runs.
bool desktop_polling_runs();

}  // namespace qor_view
