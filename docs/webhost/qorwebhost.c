/* qorwebhost: one WebKitGTK web view in a GtkPlug, spoken to over its
 * standard input and output, one line a message, fields separated by tabs
 * (a tab, newline or backslash inside a field is written \t, \n, \\).
 *
 * In:  load URL | reload | back | forward | find TEXT | findnext | findprev | findstop |
 *      edit cut|copy|paste|selectall | editstate | scrollbars 0|1 | scroll X Y |
 *      print | source | loadhtml TEXT | quit
 * Out: window ID | embedded 0|1 | title TEXT | history URL | finished | error TEXT |
 *      resource COUNT COMPLETED FAILED | link KIND TEXT ORIGIN | editstate CUT COPY PASTE |
 *      found COUNT | scrolled X Y | source TEXT
 */
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <gtk/gtkx.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

/* The state of the one web view, shared by the signal handlers and the commands, which all run
   from the GTK main loop. */
typedef struct {
  WebKitWebView *view;
  int resources, completed, failed;
  /* Set once a non-empty title has gone out for the current load; while it is clear, finish_load
     supplies a substitute. */
  int got_title;
  char *committed; /* the URI of the main frame's document */
  /* Set by on_failed so that the finished event of a failed load does not also report success. */
  int load_failed;
  char *find_text;
  /* Answers of a running editstate query still to come, and the answers so far in the order cut,
     copy, paste. */
  int edit_pending, edit_answers[3];
} host;

static host h;

/* Escaping keeps one message on one line: a raw newline would end it and a raw tab would start
   another field. NULL writes nothing. unescape undoes this on the way in. */
static void put_field(GString *line, const char *text) {
  for (const char *c = text ? text : ""; *c; c++) {
    if (*c == '\t') g_string_append(line, "\\t");
    else if (*c == '\n') g_string_append(line, "\\n");
    else if (*c == '\\') g_string_append(line, "\\\\");
    else g_string_append_c(line, *c);
  }
}

/* One message of up to three fields. */
static void say(const char *what, const char *a, const char *b, const char *c) {
  GString *line = g_string_new(what);
  /* The first NULL ends the fields, so an empty field must be passed as "". For example, "link"
     with "0", "a" and "" goes out with three tabs, the last one followed directly by the newline. */
  const char *fields[3] = {a, b, c};
  for (int i = 0; i < 3 && fields[i]; i++) {
    g_string_append_c(line, '\t');
    put_field(line, fields[i]);
  }
  g_string_append_c(line, '\n');
  fwrite(line->str, 1, line->len, stdout);
  /* Standard output to a pipe is buffered in blocks, so without the flush a short message would
     wait for later ones. */
  fflush(stdout);
  g_string_free(line, TRUE);
}

static void say_resources(void) {
  char n[16], c[16], f[16];
  snprintf(n, sizeof n, "%d", h.resources);
  snprintf(c, sizeof c, "%d", h.completed);
  snprintf(f, sizeof f, "%d", h.failed);
  say("resource", n, c, f);
}

/* The view's address, with an empty one turned into NULL so that callers need a single test. */
static const char *page_uri(void) {
  const char *uri = webkit_web_view_get_uri(h.view);
  return uri && *uri ? uri : NULL;
}

static void on_title(GObject *o, GParamSpec *p, gpointer u);

/* Ends a load for the application: title and history go out before "finished". A title the view
   holds but has not yet reported is sent through on_title, which also sets got_title. If there is
   still none, the address stands in for it, or "Untitled" when there is no address, and then no
   history is sent. */
static void finish_load(void) {
  const char *title = webkit_web_view_get_title(h.view);
  if (!h.got_title && title && *title) on_title(NULL, NULL, NULL);
  if (!h.got_title) {
    const char *uri = page_uri();
    say("title", uri ? uri : "Untitled", NULL, NULL);
    if (uri) say("history", uri, NULL, NULL);
  }
  say("finished", NULL, NULL, NULL);
}

/* The text after a program scheme, escapes resolved except an escaped "/". */
static char *link_text(const char *rest) {
  GString *out = g_string_new("");
  for (const char *c = rest; *c; c++) {
    /* A percent sign without two hex digits after it is copied as it stands. The digit tests run
       left to right, so they stop at the terminating zero and never read past it. */
    if (c[0] == '%' && g_ascii_isxdigit(c[1]) && g_ascii_isxdigit(c[2])) {
      char v = (char)(g_ascii_xdigit_value(c[1]) * 16 + g_ascii_xdigit_value(c[2]));
      /* An escaped slash stays escaped so that it can be told from a real separator: "a%20b%2Fc"
         becomes "a b%2Fc". */
      if (v == '/') g_string_append_len(out, c, 3);
      else g_string_append_c(out, v);
      /* Skips the two digits; the loop's own step takes the percent sign. */
      c += 2;
    } else {
      g_string_append_c(out, *c);
    }
  }
  return g_string_free(out, FALSE);
}

/* Timer callback: returning FALSE removes the timer, so it runs once for each load that scheduled
   it. */
static gboolean finish_later(gpointer u) {
  finish_load();
  return FALSE;
}

/* Reports a link in one of the program's own schemes and returns TRUE, which tells the caller not
   to load it. The order of the prefixes does not matter: "qormessage:" has an "m" where "qor:" has
   its colon, so no address matches both. The message's first field is 0 for "qor:" and 1 for
   "qormessage:". */
static gboolean program_link(const char *uri) {
  const char *kinds[2] = {"qor:", "qormessage:"};
  for (int k = 0; k < 2; k++) {
    if (g_str_has_prefix(uri, kinds[k])) {
      char *text = link_text(uri + strlen(kinds[k]));
      /* Until the next load commits, the document that asks is the one of
       * the last commit: its URI tells the application where the link came
       * from, whatever the view's URI already shows. */
      say("link", k ? "1" : "0", text, h.committed ? h.committed : "");
      g_free(text);
      return TRUE;
    }
  }
  return FALSE;
}

/* Decides on navigations before they start. Returning TRUE means the decision has been made here;
   FALSE leaves it to WebKit's default handling. */
static gboolean on_policy(WebKitWebView *view, WebKitPolicyDecision *d, WebKitPolicyDecisionType type, gpointer u) {
  /* Response decisions are a different type and carry no navigation action, so they must leave
     before the cast below. */
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction *a = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
  const char *uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(a));
  if (uri && program_link(uri)) {
    webkit_policy_decision_ignore(d);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {  /* opens in place */
    /* The request for a new window is refused and its address loaded into the existing view
       instead, so the host keeps a single view. */
    webkit_policy_decision_ignore(d);
    if (uri) webkit_web_view_load_uri(view, uri);
    return TRUE;
  }
  return FALSE;
}

/* Handles a page's request for a new view. Returning NULL creates none; the address goes to the
   application as a program link or loads in the present view. */
static GtkWidget *on_create(WebKitWebView *view, WebKitNavigationAction *a, gpointer u) {
  const char *uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(a));
  if (uri && !program_link(uri)) webkit_web_view_load_uri(view, uri);
  return NULL;
}

static void on_load(WebKitWebView *view, WebKitLoadEvent event, gpointer u) {
  if (event == WEBKIT_LOAD_STARTED) {
    /* A new load starts from zero: a title, failure or resource count left from the previous page
       would otherwise be reported for this one. */
    h.got_title = 0;
    h.load_failed = 0;
    h.resources = h.completed = h.failed = 0;
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    /* The string is owned here and replaced at each commit; g_free accepts the NULL of the first
       one. A load that never commits leaves the previous document's address in place, which is
       what program_link reports as the origin. */
    g_free(h.committed);
    h.committed = g_strdup(webkit_web_view_get_uri(view));
  } else if (event == WEBKIT_LOAD_FINISHED && !h.load_failed) {
    g_timeout_add(100, finish_later, NULL);  /* the title may follow the load */
  }
}

static gboolean on_failed(WebKitWebView *view, WebKitLoadEvent event, char *uri, GError *error, gpointer u) {
  /* Set for every kind of failure, including the silent ones below, so on_load schedules no finish
     for any of them. */
  h.load_failed = 1;
  /* A plugin taking over the load is not an error to the user, so it is reported as a normal
     finish. It has to be done here because load_failed now blocks the usual way. */
  if (error->domain == WEBKIT_PLUGIN_ERROR && error->code == WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD) {
    finish_load();
  } else if (!(error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED) &&
             !(error->domain == WEBKIT_POLICY_ERROR &&
               error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    /* Cancelled loads and those interrupted by a policy decision send neither "error" nor
       "finished"; other failures send the error's text. */
    say("error", error->message, NULL, NULL);
  }
  return TRUE;  /* no error page */
}

/* Serves the title signal and is also called by finish_load with NULL arguments, so it must not
   use its parameters. */
static void on_title(GObject *o, GParamSpec *p, gpointer u) {
  const char *title = webkit_web_view_get_title(h.view);
  /* An empty title is not reported and leaves got_title clear, so finish_load can still send a
     substitute. */
  if (!title || !*title) return;
  say("title", title, NULL, NULL);
  if (page_uri()) say("history", page_uri(), NULL, NULL);
  h.got_title = 1;
}

/* The user data tells the two outcomes apart: NULL from the "finished" connection, non-NULL from
   on_resource_failed. */
static void on_resource_done(WebKitWebResource *r, gpointer failed) {
  if (failed) h.failed++;
  else h.completed++;
  say_resources();
}

/* The "failed" signal passes an error before the user data, so it needs a handler with its own
   parameter list and cannot be connected to on_resource_done directly. */
static void on_resource_failed(WebKitWebResource *r, GError *e, gpointer u) { on_resource_done(r, (gpointer)1); }

static void on_resource(WebKitWebView *v, WebKitWebResource *r, WebKitURIRequest *req, gpointer u) {
  h.resources++;
  say_resources();
  g_signal_connect(r, "finished", G_CALLBACK(on_resource_done), NULL);
  g_signal_connect(r, "failed", G_CALLBACK(on_resource_failed), NULL);
}

static gboolean on_menu(WebKitWebView *v, WebKitContextMenu *menu, GdkEvent *e, WebKitHitTestResult *hit, gpointer u) {
  static const WebKitContextMenuAction dropped[] = {
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,
      WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, WEBKIT_CONTEXT_MENU_ACTION_CUSTOM};
  /* Removing an item changes the menu's own list, so the loop walks a copy. Only the copy's links
     are freed afterwards; the items belong to the menu. */
  GList *items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList *i = items; i; i = i->next) {
    WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(i->data);
    for (size_t k = 0; k < G_N_ELEMENTS(dropped); k++)
      if (action == dropped[k]) webkit_context_menu_remove(menu, i->data);
  }
  g_list_free(items);
  return webkit_context_menu_get_n_items(menu) == 0;  /* TRUE: no menu */
}

static void on_found(WebKitFindController *f, guint count, gpointer u) {
  char n[16];
  snprintf(n, sizeof n, "%u", count);
  say("found", n, NULL, NULL);
}

static void on_not_found(WebKitFindController *f, gpointer u) { say("found", "0", NULL, NULL); }

/* One of three asynchronous answers. The slot number travels in the user data, so the answers may
   come in any order; the last to arrive sends the message with all three. */
static void edit_answer(GObject *o, GAsyncResult *r, gpointer slot) {
  h.edit_answers[GPOINTER_TO_INT(slot)] = webkit_web_view_can_execute_editing_command_finish(h.view, r, NULL);
  if (--h.edit_pending == 0)
    say("editstate", h.edit_answers[0] ? "1" : "0", h.edit_answers[1] ? "1" : "0", h.edit_answers[2] ? "1" : "0");
}

/* Page scripts run in a world of their own: the page's scripts cannot
 * change what these see. */
static const char kWorld[] = "qorwebhost";

static void script_answer(GObject *o, GAsyncResult *r, gpointer what) {
  JSCValue *v = webkit_web_view_evaluate_javascript_finish(h.view, r, NULL);
  char *text = v ? jsc_value_to_string(v) : NULL;
  if (!strcmp(what, "scrolled")) {
    /* The script's answer is two numbers with a blank between: "0 340" is cut at the blank into
       the fields 0 and 340. Without an answer both fields are 0. */
    char *space = text ? strchr(text, ' ') : NULL;
    if (space) *space++ = 0;
    say("scrolled", text ? text : "0", space ? space : "0", NULL);
  } else {
    say(what, text ? text : "", NULL, NULL);
  }
  g_free(text);
  if (v) g_object_unref(v);
}

/* Runs the script and reports its answer as the message named what. */
static void run_script(const char *script, const char *what) {
  /* The name is kept as a bare pointer until the answer arrives, so it must outlive this call; the
     callers pass string literals. The length -1 marks the script as zero-terminated. */
  webkit_web_view_evaluate_javascript(h.view, script, -1, kWorld, NULL, NULL, script_answer, (gpointer)what);
}

static void on_embedded(GObject *o, GParamSpec *p, gpointer u) {
  gboolean embedded = FALSE;
  g_object_get(o, "embedded", &embedded, NULL);
  say("embedded", embedded ? "1" : "0", NULL, NULL);
}

/* A field with its escapes resolved, in place. */
static void unescape(char *s) {
  /* Writing never overtakes reading, since two characters become at most one. An unknown escape
     yields its second character, and a lone backslash at the end is kept. */
  char *o = s;
  for (; *s; s++) {
    if (*s == '\\' && s[1]) {
      s++;
      *o++ = *s == 't' ? '\t' : *s == 'n' ? '\n' : *s;
    } else {
      *o++ = *s;
    }
  }
  *o = 0;
}

/* Runs one input line, which it modifies: the first tab ends the command's name and the rest is
   its argument. A command that needs an argument but has none matches no branch and is ignored, as
   is an unknown name. */
static void command(char *line) {
  char *arg = strchr(line, '\t');
  if (arg) *arg++ = 0;
  if (arg) unescape(arg);
  WebKitFindController *find = webkit_web_view_get_find_controller(h.view);
  const guint options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
  if (!strcmp(line, "load") && arg) {
    /* Cleared here as well as in on_load, so a title is already due from the moment the load is
       asked for. */
    h.got_title = 0;
    webkit_web_view_load_uri(h.view, *arg ? arg : "about:blank");
  } else if (!strcmp(line, "reload")) {
    webkit_web_view_reload(h.view);
  } else if (!strcmp(line, "back")) {
    webkit_web_view_go_back(h.view);
  } else if (!strcmp(line, "forward")) {
    webkit_web_view_go_forward(h.view);
  } else if (!strcmp(line, "scrollbars") && arg) {
    /* Both scripts end in an empty string, so the answer is a "scrollbars" message with one empty
       field. */
    run_script(atoi(arg) ? "document.documentElement.style.overflow = ''; ''"
                         : "document.documentElement.style.overflow = 'hidden'; ''", "scrollbars");
  } else if (!strcmp(line, "scroll") && arg) {
    char script[96];
    /* Numbers that cannot be read stay 0. The blank in the format matches a tab as well, so either
       may separate the two. */
    int x = 0, y = 0;
    sscanf(arg, "%d %d", &x, &y);
    /* The position is read back after scrolling, so the reply gives where the page really ended
       up, which may differ from the request at its edges. */
    snprintf(script, sizeof script, "window.scrollTo(%d, %d); window.scrollX + ' ' + window.scrollY", x, y);
    run_script(script, "scrolled");
  } else if (!strcmp(line, "print")) {
    WebKitPrintOperation *op = webkit_print_operation_new(h.view);
    webkit_print_operation_print(op);
    g_object_unref(op);
  } else if (!strcmp(line, "source")) {
    run_script("document.documentElement.outerHTML", "source");
  } else if (!strcmp(line, "loadhtml") && arg) {
    h.got_title = 0;
    webkit_web_view_load_html(h.view, arg, NULL);
  } else if (!strcmp(line, "find") && arg) {
    webkit_find_controller_search(find, arg, options, G_MAXUINT);
  } else if (!strcmp(line, "findnext")) {
    webkit_find_controller_search_next(find);
  } else if (!strcmp(line, "findprev")) {
    webkit_find_controller_search_previous(find);
  } else if (!strcmp(line, "findstop")) {
    webkit_find_controller_search_finish(find);
  } else if (!strcmp(line, "edit") && arg) {
    const char *commands[][2] = {{"cut", WEBKIT_EDITING_COMMAND_CUT},
                                 {"copy", WEBKIT_EDITING_COMMAND_COPY},
                                 {"paste", WEBKIT_EDITING_COMMAND_PASTE},
                                 {"selectall", WEBKIT_EDITING_COMMAND_SELECT_ALL}};
    for (size_t i = 0; i < G_N_ELEMENTS(commands); i++)
      if (!strcmp(arg, commands[i][0])) webkit_web_view_execute_editing_command(h.view, commands[i][1]);
  } else if (!strcmp(line, "editstate") && !h.edit_pending) {
    const char *commands[3] = {WEBKIT_EDITING_COMMAND_CUT, WEBKIT_EDITING_COMMAND_COPY, WEBKIT_EDITING_COMMAND_PASTE};
    /* The full count is set before the first request, so that no answer can bring it to zero
       early. */
    h.edit_pending = 3;
    for (int i = 0; i < 3; i++)
      webkit_web_view_can_execute_editing_command(h.view, commands[i], NULL, edit_answer, GINT_TO_POINTER(i));
  } else if (!strcmp(line, "quit")) {
    gtk_main_quit();
  }
}

static gboolean on_input(GIOChannel *in, GIOCondition c, gpointer u) {
  gchar *line = NULL;
  gsize length = 0;
  /* The line is allocated by the channel and freed below. It can be NULL when no complete line is
     available yet; the watch then stays and tries again. */
  GIOStatus status = g_io_channel_read_line(in, &line, &length, NULL, NULL);
  if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
    gtk_main_quit();  /* the application went away */
    return FALSE;
  }
  if (line) {
    /* Cuts the line feed that the channel leaves on the line, so the last argument does not carry
       it. */
    line[strcspn(line, "\n")] = 0;
    command(line);
    g_free(line);
  }
  return TRUE;
}

/* Makes exec answer a fixed string whatever it is given. The doubled backslash leaves the escape
   for JavaScript to resolve. */
static const char kScript[] =
    "window.QorScript = Object.freeze({ exec: function () { return 'A String\\n'; } });";

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  /* The embedding window may go before this program does: X errors about it
   * are not fatal here. */
  gdk_x11_display_error_trap_push(gdk_display_get_default());
  WebKitUserContentManager *content = webkit_user_content_manager_new();
  /* Added at document start in all frames, so the object exists before a page's own scripts run.
     No world is named, so it lands in the page's world and not in the one run_script uses. */
  webkit_user_content_manager_add_script(
      content, webkit_user_script_new(kScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL));
  h.view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
  WebKitSettings *settings = webkit_web_view_get_settings(h.view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_print_backgrounds(settings, TRUE);
  /* A local page may read the local files it names (its style sheet);
   * pages of other origins gain nothing. */
  webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  /* The handlers are connected before the main loop starts, and so before the first command is
     read. */
  g_signal_connect(h.view, "decide-policy", G_CALLBACK(on_policy), NULL);
  g_signal_connect(h.view, "create", G_CALLBACK(on_create), NULL);
  g_signal_connect(h.view, "load-changed", G_CALLBACK(on_load), NULL);
  g_signal_connect(h.view, "load-failed", G_CALLBACK(on_failed), NULL);
  g_signal_connect(h.view, "notify::title", G_CALLBACK(on_title), NULL);
  g_signal_connect(h.view, "resource-load-started", G_CALLBACK(on_resource), NULL);
  g_signal_connect(h.view, "context-menu", G_CALLBACK(on_menu), NULL);
  WebKitFindController *find = webkit_web_view_get_find_controller(h.view);
  g_signal_connect(find, "found-text", G_CALLBACK(on_found), NULL);
  g_signal_connect(find, "failed-to-find-text", G_CALLBACK(on_not_found), NULL);

  /* The plug starts without a socket; its window number is sent below so that the application can
     embed it. */
  GtkWidget *plug = gtk_plug_new(0);
  gtk_container_add(GTK_CONTAINER(plug), GTK_WIDGET(h.view));
  g_signal_connect(plug, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  g_signal_connect(plug, "notify::embedded", G_CALLBACK(on_embedded), NULL);
  gtk_widget_show_all(plug);
  char id[32];
  snprintf(id, sizeof id, "%lu", (unsigned long)gtk_plug_get_id(GTK_PLUG(plug)));
  say("window", id, NULL, NULL);

  GIOChannel *in = g_io_channel_unix_new(0);
  g_io_add_watch(in, G_IO_IN | G_IO_HUP | G_IO_ERR, on_input, NULL);
  /* Runs until "quit", the end of the input or the plug's destruction stops it. */
  gtk_main();
  return 0;
}
