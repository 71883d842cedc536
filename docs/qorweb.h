// The native web view wrapper: a qorwebhost process (a WebKitGTK view in a
// GtkPlug) spoken to over its pipes. Callbacks run on the message thread.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct QorWeb QorWeb;

typedef void (*qorweb_text_fn)(void *context, const char *text);
typedef void (*qorweb_resource_fn)(void *context, int count, int completed, int failed);
// origin: the URL of the page whose document asked for the link ("" when
// not a page: a "qor:" text given to LoadURL).
typedef void (*qorweb_url_fn)(void *context, int kind, const char *text, const char *origin);
typedef void (*qorweb_finish_fn)(void *context);

// Starts a host: the program at the path, or "qorwebhost" beside the running
// program when null. Null when it cannot be started.
QOR_API QorWeb *NewQorWebInstance(const char *host, void *context);
QOR_API void FreeQorWebInstance(QorWeb *web);
QOR_API void SetTitleCallback(QorWeb *web, qorweb_text_fn fn);
QOR_API void SetResourceCallback(QorWeb *web, qorweb_resource_fn fn);
QOR_API void SetHistoryCallback(QorWeb *web, qorweb_text_fn fn);
QOR_API void SetErrorCallback(QorWeb *web, qorweb_text_fn fn);
QOR_API void SetQorUrlCallback(QorWeb *web, qorweb_url_fn fn);
QOR_API void SetFinishLoadCallback(QorWeb *web, qorweb_finish_fn fn);
// The host's X window to embed, 0 until it has reported it.
QOR_API unsigned long QorWebWindow(QorWeb *web);
// An empty text loads "about:blank"; "qor:" and "qormessage:" go to the
// program URL callback; a text without ":" gets "http://", one without "."
// gets ".com".
QOR_API void LoadURL(QorWeb *web, const char *text);
QOR_API void Reload(QorWeb *web);
// The web view's own back and forward steps (the box keeps its own history).
QOR_API void Back(QorWeb *web);
QOR_API void Forward(QorWeb *web);
// Scrolling: allowed or not; to a point of the page. QorWebScroll answers
// where the page last reported it was scrolled to.
QOR_API void SetScrollbars(QorWeb *web, int flag);
QOR_API void SetScroll(QorWeb *web, int x, int y);
QOR_API void QorWebScroll(QorWeb *web, int *x, int *y);
// Prints the page, backgrounds too.
QOR_API void Print(QorWeb *web);
// 1 once the host's window is embedded in a window of the application.
QOR_API int IsInHostWindow(QorWeb *web);
// The document's HTML source: QorWebFetchSource asks the page for its outer
// HTML, which becomes the source when it arrives; QorWebLoadSource keeps
// the text as source and shows it with no base URL.
QOR_API void QorWebFetchSource(QorWeb *web);
QOR_API const char *QorWebSource(QorWeb *web);
QOR_API void QorWebSetSource(QorWeb *web, const char *html);
QOR_API void QorWebLoadSource(QorWeb *web, const char *html);
// Editing: answers of the last state the host reported (asked anew each time).
QOR_API int CanCut(QorWeb *web);
QOR_API int CanCopy(QorWeb *web);
QOR_API int CanPaste(QorWeb *web);
QOR_API int CanSelectAll(void);
QOR_API void CutSelected(QorWeb *web);
QOR_API void CopySelected(QorWeb *web);
QOR_API void PasteSelected(QorWeb *web);
QOR_API void SelectAll(QorWeb *web);
// Find, case-insensitive and wrapping; restart starts again from the first
// match. Each wrapper keeps its own match counter.
QOR_API void SearchForward(QorWeb *web, const char *text, int restart);
QOR_API void SearchBackward(QorWeb *web, const char *text, int restart);
QOR_API int QorWebFindCounter(QorWeb *web);
// Matches the host last reported for the find text (-1 before any).
QOR_API int QorWebFindMatches(QorWeb *web);
// Loads the host has finished.
QOR_API int QorWebFinishedLoads(QorWeb *web);
// Reads what the host has written and runs the callbacks (the wrapper's own
// timer does this every few milliseconds).
QOR_API void QorWebPoll(QorWeb *web);

QOR_END_C
