// The client of the web view host: a child process on two pipes, its lines
// read on the message thread.
#include "docs/qorweb.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <juce_events/juce_events.h>

#include "core/files/path.h"
#include "docs/filedatabase_private.h"

// Runs a web view in a child process and speaks to it in lines of text over two pipes. Requests
// leave through QorWeb::send as a command word with at most one argument; a timer calls
// QorWebPoll, which gathers the host's output, cuts it into lines and has QorWeb::line store
// reports or hand them to callbacks. Requests return before the host has answered, so the getters
// give the last stored report. An instance owns its process and both pipe ends from
// NewQorWebInstance until FreeQorWebInstance.
extern char **environ;

struct QorWeb : juce::Timer {
  pid_t pid = -1;
  int in = -1, out = -1;  // the host's standard input and output
  // Output that has no newline yet waits here until a later poll brings the rest of its line.
  std::string pending;
  void *context = nullptr;
  qorweb_text_fn title = nullptr, history = nullptr, error = nullptr;
  qorweb_resource_fn resource = nullptr;
  qorweb_url_fn qorurl = nullptr;
  qorweb_finish_fn finish = nullptr;
  unsigned long window = 0;
  // In the order the host reports them: cut, copy, paste.
  int edit[3] = {0, 0, 0};
  int counter = 0, matches = -1, loads = 0;
  int scroll[2] = {0, 0};
  bool embedded = false;
  std::string source;
  bool freeing = false;

  void timerCallback() override { QorWebPoll(this); }
  void send(const char *what, const std::string *arg = nullptr);
  void line(const std::string &text);
};

namespace {

// A tab parts fields and a newline ends a message, so neither may stand raw inside an argument.
// The backslash is doubled so that fields() can tell an escape from plain text.
std::string escaped(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

// Undoes escaped() while splitting at raw tabs. A backslash before a character other than t or n
// yields that character, and one that ends the line is kept as it is.
std::vector<std::string> fields(const std::string &line) {
  // Starting with one empty field means even an empty line has an f[0] for QorWeb::line to read.
  std::vector<std::string> out(1);
  for (size_t i = 0; i < line.size(); i++) {
    char c = line[i];
    if (c == '\t') out.emplace_back();
    else if (c == '\\' && i + 1 < line.size()) {
      c = line[++i];
      out.back() += c == 't' ? '\t' : c == 'n' ? '\n' : c;
    } else out.back() += c;
  }
  return out;
}

std::string default_host() { return filedb::native_path(path_getapppath(), "qorwebhost"); }

}  // namespace

void QorWeb::send(const char *what, const std::string *arg) {
  if (in < 0) return;
  std::string text = what;
  if (arg) text += "\t" + escaped(*arg);
  text += "\n";
  const char *p = text.data();
  size_t left = text.size();
  // A host that has gone makes the write fail with EPIPE, not end the program.
  sigset_t pipe_only, old;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  // Blocked in this thread, a SIGPIPE from the write below stays pending instead of taking its
  // default action, which ends the process.
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
  // A pipe may accept only part of a long text, so p and left move on by what was taken.
  while (left > 0) {
    ssize_t n = write(in, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= (size_t)n;
  }
  // The pending signal must be consumed before the old mask returns, or it would be delivered at
  // that moment. The zero timeout keeps this from waiting when none is pending.
  if (left > 0 && errno == EPIPE) {
    struct timespec zero = {0, 0};
    sigtimedwait(&pipe_only, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// The first field chooses the case. A message whose callback is unset, or whose word is unknown,
// matches no branch and is dropped.
void QorWeb::line(const std::string &text) {
  std::vector<std::string> f = fields(text);
  const std::string &what = f[0];
  // A missing field reads as empty text, which the number conversions below turn into 0.
  auto at = [&](size_t i) { return i < f.size() ? f[i] : std::string(); };
  if (what == "window") window = strtoul(at(1).c_str(), nullptr, 10);
  else if (what == "title" && title) title(context, at(1).c_str());
  else if (what == "history" && history) history(context, at(1).c_str());
  else if (what == "error" && error) error(context, at(1).c_str());
  else if (what == "finished") {
    // Counted even when no finish callback is set, so QorWebFinishedLoads works by itself.
    loads++;
    if (finish) finish(context);
  }
  else if (what == "resource" && resource) resource(context, atoi(at(1).c_str()), atoi(at(2).c_str()), atoi(at(3).c_str()));
  else if (what == "link" && qorurl) qorurl(context, atoi(at(1).c_str()), at(2).c_str(), at(3).c_str());
  else if (what == "found" && matches < 0) matches = atoi(at(1).c_str());  // the first answer counts them all
  else if (what == "embedded") embedded = at(1) == "1";
  else if (what == "scrolled") {
    scroll[0] = atoi(at(1).c_str());
    scroll[1] = atoi(at(2).c_str());
  } else if (what == "source") source = at(1);
  else if (what == "editstate")
    for (int i = 0; i < 3; i++) edit[i] = at((size_t)i + 1) == "1";
}

QorWeb *NewQorWebInstance(const char *host, void *context) {
  std::string program = host ? host : default_host();
  int to[2], from[2];
  // Close-on-exec keeps these descriptors out of other child processes; a stray copy of the write
  // end would stop the host from seeing its input close.
  if (pipe2(to, O_CLOEXEC) != 0) return nullptr;
  if (pipe2(from, O_CLOEXEC) != 0) {
    close(to[0]);
    close(to[1]);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 on 0 and 1 do not carry close-on-exec, so they alone survive into the
  // host.
  posix_spawn_file_actions_adddup2(&actions, to[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from[1], 1);
  pid_t pid = -1;
  char *argv[] = {const_cast<char *>(program.c_str()), nullptr};
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the host's ends: with its own copy of the read end open, a write to a dead
  // host would not give EPIPE.
  close(to[0]);
  close(from[1]);
  if (rc != 0) {
    close(to[1]);
    close(from[0]);
    return nullptr;
  }
  // QorWebPoll reads until nothing is left, so a blocking descriptor would hang the message thread
  // whenever the host is quiet.
  fcntl(from[0], F_SETFL, fcntl(from[0], F_GETFL) | O_NONBLOCK);
  auto *web = new QorWeb;
  web->pid = pid;
  web->in = to[1];
  web->out = from[0];
  web->context = context;
  web->startTimer(5);
  return web;
}

void FreeQorWebInstance(QorWeb *web) {
  if (!web) return;
  web->freeing = true;
  // Stopping the timer first keeps later ticks from polling closed descriptors or a deleted
  // object.
  web->stopTimer();
  web->send("quit");
  close(web->in);
  close(web->out);
  // The host quits when its input closes; one that does not is ended.
  for (int i = 0; i < 100 && waitpid(web->pid, nullptr, WNOHANG) == 0; i++) usleep(10000);
  // If the loop has already collected the child, this answers -1 and the kill is skipped, so a
  // reused process id is not hit.
  if (waitpid(web->pid, nullptr, WNOHANG) == 0) {
    kill(web->pid, SIGKILL);
    waitpid(web->pid, nullptr, 0);
  }
  delete web;
}

void QorWebPoll(QorWeb *web) {
  if (!web || web->out < 0 || web->freeing) return;
  char buffer[8192];
  // Ends on end of file, or on the error a non-blocking read gives when the pipe is empty.
  for (;;) {
    ssize_t n = read(web->out, buffer, sizeof buffer);
    if (n > 0) {
      web->pending.append(buffer, (size_t)n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  size_t start = 0, end;
  // Only whole lines are handled: from "ab\ncd" the line "ab" goes out and "cd" stays in pending.
  while ((end = web->pending.find('\n', start)) != std::string::npos && !web->freeing) {
    web->line(web->pending.substr(start, end - start));
    start = end + 1;
  }
  web->pending.erase(0, start);
}

void SetTitleCallback(QorWeb *web, qorweb_text_fn fn) { if (web) web->title = fn; }
void SetResourceCallback(QorWeb *web, qorweb_resource_fn fn) { if (web) web->resource = fn; }
void SetHistoryCallback(QorWeb *web, qorweb_text_fn fn) { if (web) web->history = fn; }
void SetErrorCallback(QorWeb *web, qorweb_text_fn fn) { if (web) web->error = fn; }
void SetQorUrlCallback(QorWeb *web, qorweb_url_fn fn) { if (web) web->qorurl = fn; }
void SetFinishLoadCallback(QorWeb *web, qorweb_finish_fn fn) { if (web) web->finish = fn; }
unsigned long QorWebWindow(QorWeb *web) { return web ? web->window : 0; }

void LoadURL(QorWeb *web, const char *text) {
  if (!web || !text) return;
  std::string url = text;
  for (auto [scheme, kind] : {std::pair<const char *, int>{"qor:", 0}, {"qormessage:", 1}}) {
    if (url.rfind(scheme, 0) == 0) {
      // The callback gets the text after the scheme, so "qor:help" arrives as kind 0 with "help".
      // Without a callback the text is dropped, not loaded.
      if (web->qorurl) web->qorurl(web->context, kind, url.c_str() + strlen(scheme), "");
      return;
    }
  }
  if (url.empty()) url = "about:blank";
  else {
    if (url.find(':') == std::string::npos) url = "http://" + url;
    if (url.find('.') == std::string::npos) url += ".com";
  }
  web->send("load", &url);
}

void Reload(QorWeb *web) { if (web) web->send("reload"); }
void Back(QorWeb *web) { if (web) web->send("back"); }
void Forward(QorWeb *web) { if (web) web->send("forward"); }

void SetScrollbars(QorWeb *web, int flag) {
  const std::string a = flag ? "1" : "0";
  if (web) web->send("scrollbars", &a);
}

// Both numbers travel in one argument parted by a space, as in "10 200", because send takes a
// single argument.
void SetScroll(QorWeb *web, int x, int y) {
  const std::string a = std::to_string(x) + " " + std::to_string(y);
  if (web) web->send("scroll", &a);
}

void QorWebScroll(QorWeb *web, int *x, int *y) {
  if (x) *x = web ? web->scroll[0] : 0;
  if (y) *y = web ? web->scroll[1] : 0;
}

void Print(QorWeb *web) { if (web) web->send("print"); }
int IsInHostWindow(QorWeb *web) { return web && web->embedded; }
void QorWebFetchSource(QorWeb *web) { if (web) web->send("source"); }
// The pointer belongs to the instance and holds only until the source is next replaced or the
// instance is freed; copy the text to keep it.
const char *QorWebSource(QorWeb *web) { return web ? web->source.c_str() : ""; }
void QorWebSetSource(QorWeb *web, const char *html) { if (web) web->source = html ? html : ""; }

void QorWebLoadSource(QorWeb *web, const char *html) {
  if (!web) return;
  QorWebSetSource(web, html);
  // Sends the stored copy, so a null html loads an empty document.
  web->send("loadhtml", &web->source);
}

// The request's answer is read by a later poll, so this call returns the state known before it;
// until a first report that is 0.
int CanCut(QorWeb *web) {
  if (!web) return 0;
  web->send("editstate");
  return web->edit[0];
}
int CanCopy(QorWeb *web) {
  if (!web) return 0;
  web->send("editstate");
  return web->edit[1];
}
int CanPaste(QorWeb *web) {
  if (!web) return 0;
  web->send("editstate");
  return web->edit[2];
}
int CanSelectAll(void) { return 1; }

void CutSelected(QorWeb *web) { static const std::string a = "cut"; if (web) web->send("edit", &a); }
void CopySelected(QorWeb *web) { static const std::string a = "copy"; if (web) web->send("edit", &a); }
void PasteSelected(QorWeb *web) { static const std::string a = "paste"; if (web) web->send("edit", &a); }
void SelectAll(QorWeb *web) { static const std::string a = "selectall"; if (web) web->send("edit", &a); }

namespace {

// A new find text: the host counts its matches again from the first.
void restart_find(QorWeb *web, const char *text) {
  std::string t = text;
  web->counter = 1;
  // Below zero, this lets QorWeb::line accept the next "found" count; later counts for the same
  // text are ignored.
  web->matches = -1;
  web->send("find", &t);
}

}  // namespace

// Without a restart the text is not sent, since the host goes on with the one it has, but it must
// still not be null.
void SearchForward(QorWeb *web, const char *text, int restart) {
  if (!web || !text) return;
  if (restart) {
    restart_find(web, text);
  } else {
    web->counter++;
    web->send("findnext");
  }
}

void SearchBackward(QorWeb *web, const char *text, int restart) {
  if (!web || !text) return;
  if (restart) {
    restart_find(web, text);
    web->send("findprev");
  } else {
    // Stepping back from the first match wraps to the last: with 5 matches, 3 goes to 2 and 1 goes
    // to 5. While the total is unknown or zero it stays at 1.
    web->counter = web->counter > 1 ? web->counter - 1 : (web->matches > 0 ? web->matches : 1);
    web->send("findprev");
  }
}

int QorWebFindCounter(QorWeb *web) { return web ? web->counter : 0; }
int QorWebFindMatches(QorWeb *web) { return web ? web->matches : -1; }

int QorWebFinishedLoads(QorWeb *web) { return web ? web->loads : 0; }
