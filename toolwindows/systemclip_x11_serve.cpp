// Serving this process's large texts on the X11 CLIPBOARD selection: the
// toolkit's owner answers in one property, which the server refuses above its
// request size, so a text past one chunk is served here, from a window and a
// thread of its own, in INCR chunks to every program that asks.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "toolwindows/systemclip_x11.h"

namespace {

// Both the limit and the chunk size: a text of 65536 bytes is declined by systemclip_x11_serve,
// one of 65537 is served.
constexpr size_t kChunk = 64 * 1024;

// After start(), run() alone uses the connection and the transfers until the destructor has joined
// it; other threads touch only the window, the constant text and the atomic flags.
class Server {
 public:
  explicit Server(std::string utf8) : text(std::move(utf8)) {}
  // The thread must end before the display it uses is closed. An idle thread notices stop after at
  // most one poll timeout, 50 ms.
  ~Server() {
    stop = true;
    if (thread.joinable()) thread.join();
    if (display) {
      XDestroyWindow(display, window);
      XCloseDisplay(display);
    }
  }

  bool start() {
    display = XOpenDisplay(nullptr);
    if (!display) return false;
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    clipboard = atom("CLIPBOARD");
    targets = atom("TARGETS");
    incr = atom("INCR");
    utf8 = atom("UTF8_STRING");
    textTypes = {utf8, atom("TEXT"), atom("text/plain;charset=utf-8"), XA_STRING};
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    // The claim itself returns no verdict, so the server is asked who owns the selection now. On
    // false the destructor closes the display; no thread was started.
    if (XGetSelectionOwner(display, clipboard) != window) return false;
    XFlush(display);
    thread = std::thread([this] { run(); });
    return true;
  }

  Window owner() const { return owning ? window : 0; }
  const std::string &served() const { return text; }

 private:
  struct Transfer {
    Window requestor;
    Atom property, type;
    size_t offset;
  };

  Atom atom(const char *name) { return XInternAtom(display, name, False); }

  bool isText(Atom target) const {
    for (Atom a : textTypes)
      if (a == target) return true;
    return false;
  }

  void answer(const XSelectionRequestEvent &r) {
    XSelectionEvent reply = {};
    reply.type = SelectionNotify;
    reply.display = display;
    reply.requestor = r.requestor;
    reply.selection = r.selection;
    reply.target = r.target;
    reply.time = r.time;
    // A requestor that names no property gets the answer in one named after the target, as older
    // clients expect.
    reply.property = r.property == None ? r.target : r.property;
    if (r.target == targets) {
      std::vector<Atom> list = {targets};
      list.insert(list.end(), textTypes.begin(), textTypes.end());
      XChangeProperty(display, r.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                      (const unsigned char *)list.data(), (int)list.size());
    } else if (isText(r.target) && text.size() <= kChunk) {
      XChangeProperty(display, r.requestor, reply.property, r.target, 8, PropModeReplace,
                      (const unsigned char *)text.data(), (int)text.size());
    } else if (isText(r.target)) {
      // The size announced, then a chunk each time the requestor deletes the property.
      XSelectInput(display, r.requestor, PropertyChangeMask);
      // Xlib reads format 32 data as an array of long, whatever the width of long, so the size is
      // held in one.
      const long size = (long)text.size();
      XChangeProperty(display, r.requestor, reply.property, incr, 32, PropModeReplace, (const unsigned char *)&size, 1);
      transfers.push_back({r.requestor, reply.property, r.target, 0});
    } else {
      reply.property = None;
    }
    XSendEvent(display, r.requestor, False, NoEventMask, (XEvent *)&reply);
  }

  // The next chunk, or the empty one that ends the transfer.
  void next(const XPropertyEvent &e) {
    for (size_t i = 0; i < transfers.size(); i++) {
      Transfer &t = transfers[i];
      if (t.requestor != e.window || t.property != e.atom) continue;
      // 150000 bytes go out as 65536, 65536 and 18928, then 0: the empty property tells the
      // requestor that the text is complete.
      const size_t n = std::min(kChunk, text.size() - t.offset);
      XChangeProperty(display, t.requestor, t.property, t.type, 8, PropModeReplace,
                      (const unsigned char *)text.data() + t.offset, (int)n);
      t.offset += n;
      if (n == 0) {
        XSelectInput(display, t.requestor, NoEventMask);
        transfers.erase(transfers.begin() + (long)i);
      }
      return;
    }
  }

  void run() {
    // Losing the selection does not cut off requestors halfway: the loop goes on until their
    // transfers end. Only stop leaves them.
    while (!stop && (owning || !transfers.empty())) {
      // Events Xlib has already read into its queue no longer show on the socket, so the queue is
      // emptied before poll() waits.
      while (XPending(display)) {
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == SelectionRequest) answer(e.xselectionrequest);
        else if (e.type == SelectionClear && e.xselectionclear.window == window) owning = false;
        else if (e.type == PropertyNotify && e.xproperty.state == PropertyDelete) next(e.xproperty);
      }
      XFlush(display);
      pollfd fd = {ConnectionNumber(display), POLLIN, 0};
      poll(&fd, 1, 50);
    }
    owning = false;
  }

  const std::string text;
  Display *display = nullptr;
  Window window = 0;
  Atom clipboard = 0, targets = 0, incr = 0, utf8 = 0;
  std::vector<Atom> textTypes;
  std::vector<Transfer> transfers;  // the thread's own
  std::atomic<bool> stop{false}, owning{true};
  std::thread thread;
};

std::mutex s_lock;
std::unique_ptr<Server> s_server;

}  // namespace

bool systemclip_x11_serve(const std::string *utf8) {
  std::lock_guard<std::mutex> hold(s_lock);
  // The old server goes first, even for a null or short text: its thread is joined before another
  // claims the selection. That thread never takes s_lock, so joining under it cannot deadlock.
  s_server.reset();
  if (!utf8 || utf8->size() <= kChunk) return false;
  auto server = std::make_unique<Server>(*utf8);
  if (!server->start()) return false;
  s_server = std::move(server);
  return true;
}

bool systemclip_x11_served(std::string *utf8) {
  std::lock_guard<std::mutex> hold(s_lock);
  if (!s_server || !s_server->owner()) return false;
  if (utf8) *utf8 = s_server->served();
  return true;
}
