/*
 * Reads what another X11 program holds on the CLIPBOARD selection, over short-lived connections
 * separate from the toolkit's. To read, a Connection with its own small window asks the
 * selection's owner to convert to a target, wait blocks until the answer or the deadline, and take
 * fetches the property the owner stored on that window. Large values follow the INCR protocol and
 * arrive in chunks, which read joins.
 */
#include "toolwindows/systemclip_x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <time.h>

namespace {

// Monotonic, so a change of the system clock cannot stretch or cut a deadline.
double now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

struct Connection {
  Display *display = XOpenDisplay(nullptr);
  Window window = 0;
  Connection() {
    if (display) window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  }
  ~Connection() {
    if (!display) return;
    XDestroyWindow(display, window);
    XCloseDisplay(display);
  }
  Atom atom(const char *name) const { return XInternAtom(display, name, False); }

  // The next event of that type for our window, within the deadline.
  bool wait(int type, double deadline, XEvent &event) {
    for (;;) {
      while (XPending(display)) {
        XNextEvent(display, &event);
        if (event.type == type && event.xany.window == window) return true;
      }
      const double left = deadline - now_ms();
      if (left <= 0) return false;
      pollfd fd = {ConnectionNumber(display), POLLIN, 0};
      // Rounded up: with 0.4 ms left the cast gives 0, and adding 1 makes poll sleep instead of
      // spinning until the deadline.
      poll(&fd, 1, (int)left + 1);
    }
  }

  // The property's whole value (deleted after reading), and its type.
  bool take(Atom property, Atom &type, std::vector<uint8_t> &out) {
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 0x1FFFFFFF, True, AnyPropertyType, &type, &format, &count,
                           &after, &data) != Success)
      return false;
    // Xlib hands over format 32 as an array of long, 8 bytes each on 64-bit Linux, so that size
    // cannot come from format / 8.
    const size_t unit = format == 32 ? sizeof(long) : (size_t)format / 8;
    if (data) out.insert(out.end(), data, data + count * unit);
    if (data) XFree(data);
    return true;
  }
};

// The targets the owner lists, as atoms.
bool targets(Connection &c, Atom clipboard, double deadline, std::vector<Atom> &out) {
  const Atom list = c.atom("TARGETS"), property = c.atom("QOR_CLIPBOARD_TARGETS");
  XConvertSelection(c.display, clipboard, list, property, c.window, CurrentTime);
  XEvent event;
  if (!c.wait(SelectionNotify, deadline, event) || event.xselection.property == None) return false;
  Atom type = 0;
  std::vector<uint8_t> raw;
  if (!c.take(property, type, raw) || type != XA_ATOM) return false;
  const Atom *atoms = (const Atom *)raw.data();
  out.assign(atoms, atoms + raw.size() / sizeof(Atom));
  return true;
}

bool offers(Connection &c, Atom clipboard, Atom wanted, double deadline) {
  std::vector<Atom> list;
  if (!targets(c, clipboard, deadline, list)) return false;
  for (Atom a : list)
    if (a == wanted) return true;
  return false;
}

bool read(Connection &c, Atom clipboard, Atom wanted, double deadline, std::vector<uint8_t> &bytes) {
  const Atom property = c.atom("QOR_CLIPBOARD_DATA"), incr = c.atom("INCR");
  // Selected before the request, so that no chunk's PropertyNotify is missed. The one for the INCR
  // property itself comes ahead of SelectionNotify and is dropped by wait.
  XSelectInput(c.display, c.window, PropertyChangeMask);
  XConvertSelection(c.display, clipboard, wanted, property, c.window, CurrentTime);
  XEvent event;
  if (!c.wait(SelectionNotify, deadline, event) || event.xselection.property == None) return false;
  Atom type = 0;
  std::vector<uint8_t> first;
  if (!c.take(property, type, first)) return false;
  if (type != incr) {
    bytes = std::move(first);
    return !bytes.empty();
  }
  // Deleting the INCR property asked for the first chunk; an empty one ends.
  bytes.clear();
  for (;;) {
    if (!c.wait(PropertyNotify, deadline, event)) return false;
    // take deletes each chunk, which asks the owner for the next and also raises a PropertyDelete
    // event, skipped here. One deadline covers the whole transfer; when it passes, bytes may hold
    // a part, so only the result counts.
    if (event.xproperty.atom != property || event.xproperty.state != PropertyNewValue) continue;
    std::vector<uint8_t> chunk;
    if (!c.take(property, type, chunk)) return false;
    if (chunk.empty()) return !bytes.empty();
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
  }
}

}  // namespace

bool systemclip_x11_read(unsigned long own, const char *target, std::vector<uint8_t> *bytes, int timeout_ms) {
  Connection c;
  if (!c.display) return false;
  const Atom clipboard = c.atom("CLIPBOARD"), type = c.atom(target);
  const Window owner = XGetSelectionOwner(c.display, clipboard);
  // Either the selection has no owner or the caller's own window holds it, so there is no other
  // program to ask.
  if (owner == None || owner == (Window)own) return false;
  const double deadline = now_ms() + timeout_ms;
  if (!bytes) return offers(c, clipboard, type, deadline);
  return read(c, clipboard, type, deadline, *bytes);
}

bool systemclip_x11_offered(unsigned long own, const std::vector<std::string> &names, std::vector<bool> *offered,
                            int timeout_ms) {
  Connection c;
  if (!c.display || !offered) return false;
  const Atom clipboard = c.atom("CLIPBOARD");
  const Window owner = XGetSelectionOwner(c.display, clipboard);
  if (owner == None || owner == (Window)own) return false;
  std::vector<Atom> list;
  if (!targets(c, clipboard, now_ms() + timeout_ms, list)) return false;
  // Compared as atoms: a listed value need not name an atom at all.
  offered->assign(names.size(), false);
  // With names STRING and TEXT and only TEXT listed, the result is false, true. When the function
  // returns false instead, no list was obtained and offered is untouched.
  for (size_t i = 0; i < names.size(); ++i) {
    const Atom wanted = c.atom(names[i].c_str());
    for (Atom a : list) (*offered)[i] = (*offered)[i] || a == wanted;
  }
  return true;
}

void systemclip_x11_claim(unsigned long own) {
  Connection c;
  if (!c.display || !own) return;
  XSetSelectionOwner(c.display, c.atom("CLIPBOARD"), (Window)own, CurrentTime);
  // Waits until the server has handled the request before the destructor closes the connection.
  XSync(c.display, False);
}
