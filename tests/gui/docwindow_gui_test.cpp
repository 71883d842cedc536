// The documentation window and the web view box on screen, over the web view
// host: titles, program links from trusted and other pages, "qormessage:"
// links, find counters per view, failed loads.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/receiver/qor_receiver_app.h"
#include "app/startup/patcher_api_init.h"
#include "core/console_capture.h"
#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/objects/attr_typed.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/path_fixture.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/qor_receiver.h"
#include "core/runtime/tick.h"
#include "docs/docwindow.h"
#include "docs/zuve_component.h"
#include "docs/zuve_standin.h"
#include "gui_fixture.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"
#include "patcherview/patcherview.h"
#include "patcherview/patchercomponent.h"
#include "graphics/jpopupmenu.h"
#include "core/objects/command_table.h"
#include "interface_files.h"
#include "ui/jmenu.h"
#include "screen_pixel.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLoad = 20000;  // ms: a cold host starts WebKit's processes first

std::string file_url(const fs::path &p) {
  std::string out = "file://";
  for (char c : p.string()) out += c == ' ' ? std::string("%20") : std::string(1, c);
  return out;
}

void write(const fs::path &p, const std::string &text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

std::string redirect_page(const char *title, const std::string &to) {
  return std::string("<html><head><title>") + title + "</title></head><body><script>window.onload = function () { "
         "location.href = '" + to + "'; };</script><p>wait</p></body></html>";
}

// The toolkit's messages and the main-thread queues (deferred loads) until done.
bool run_until(const std::function<bool()> &done, int timeout = kLoad) {
  return gui_test::run_until([&] {
    qor_tick();
    return done();
  }, timeout);
}

std::string title_of(t_object *patcher) {
  t_symbol *t = object_attr_getsym(patcher, gensym("title"));
  return t ? t->s_name : "";
}

bool window_named(const std::string &part) {
  auto &desktop = juce::Desktop::getInstance();
  for (int i = 0; i < desktop.getNumComponents(); ++i)
    if (desktop.getComponent(i)->getName().contains(part)) return true;
  return false;
}

class DocWindowOnScreen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!qor_receiver()) m_obj_init();
    jpatcher_api_init();
    exe_ = fs::read_symlink("/proc/self/exe").parent_path();
    docs_ = exe_ / "docs" / "vignettes" / "guitest";
    other_ = fs::temp_directory_path() / ("qor_docwindow_gui_" + std::to_string(getpid()));
    write(docs_ / "metro.html",
          "<html><head><title>Metro Guide</title></head><body><p>tick tock tick</p></body></html>");
    write(docs_ / "jump.html", redirect_page("Jump", "qor:openfilefront/target.qorpat/target.qorpat"));
    write(other_ / "jump.html", redirect_page("Elsewhere", "qor:openfilefront/target.qorpat/target.qorpat"));
    // A docs page that leads to a page elsewhere whose script asks for the
    // link before that page has a title.
    write(docs_ / "out.html", redirect_page("Out", file_url(other_ / "early.html")));
    write(other_ / "early.html",
          "<html><head><script>location.href = 'qor:openfilefront/target.qorpat/target.qorpat';</script>"
          "<title>Early</title></head><body></body></html>");
    write(other_ / "message.html", redirect_page("Message", "qormessage:hello/1/2.5/a%2Fb"));
    write(other_ / "script.html",
          "<html><head><title>Script</title></head><body><script>window.onload = function () { location.href = "
          "'qormessage:script/' + encodeURIComponent(QorScript.exec()); };</script></body></html>");
    write(other_ / "find.html", "<html><head><title>Find</title></head><body><p>needle hay needle hay needle</p></body></html>");
    // Tutorials of the docs folder, titled out of file order: the related
    // pages' lists are built once, on first use.
    tutorials_ = exe_ / "docs" / "tutorials" / "qor-tut";
    write(tutorials_ / "t1.qortut.xml", "<chapter name=\"Tutorial 10: Last\"><p>ten</p></chapter>");
    write(tutorials_ / "t2.qortut.xml", "<chapter name=\"Tutorial 2: Middle\"><p>two</p></chapter>");
    write(tutorials_ / "t3.qortut.xml", "<chapter name=\"Tutorial 1: First\"><p>one</p></chapter>");
    write(other_ / "tall.html",
          "<html><head><title>Tall</title></head><body><div style='height:5000px'>top</div></body></html>");
    write(other_ / "target.qorpat", R"({"patcher":{"rect":[100,100,300,200],"boxes":[]}})");
  }
  static void TearDownTestSuite() {
    fs::remove_all(other_);
    fs::remove_all(docs_);
    fs::remove_all(tutorials_.parent_path());
  }
  void SetUp() override {
    short id = 0;
    char name[QOR_FILENAME_CHARS];
    ASSERT_EQ(path_frompathname(other_.c_str(), &id, name, sizeof name), 0);
    lists_.swap_in(id, id);
    console_capture::console_texts();
    listener_ = (zuve_test::listener *)object_alloc(zuve_test::listener_class());
    listener_->messages = &heard_;
  }
  void TearDown() override {
    object_free(listener_);
    lists_.restore();
  }

  // A shown patcher holding a jweb box at the URL, its outlet heard in heard_.
  t_object *web_patcher(const std::string &url, t_zuve **box) {
    t_object *patcher = (t_object *)jpatcher_new(gensym("jpatcher"), 0, nullptr);
    object_attr_setlong(patcher, gensym("locked"), 1);
    t_dictionary *d = dictionary_fromtext("@qorclass jweb @patching_rect 0 0 400 300");
    dictionary_appendsym(d, gensym("url"), gensym(url.c_str()));
    *box = (t_zuve *)newobject_fromdictionary(patcher, d);
    object_free(d);
    if (*box) outlet_add((*box)->outlet, listener_);
    object_method(patcher, gensym("vis"));
    return patcher;
  }

  static fs::path exe_, docs_, other_, tutorials_;
  SwappedPathLists lists_;
  std::vector<zuve_test::heard> heard_;
  zuve_test::listener *listener_ = nullptr;
};

fs::path DocWindowOnScreen::exe_, DocWindowOnScreen::docs_, DocWindowOnScreen::other_, DocWindowOnScreen::tutorials_;

}  // namespace

TEST_F(DocWindowOnScreen, APageOfTheDocsFolderTitlesTheWindowAndItsLinksOpenPatchers) {
  t_atom a[1];
  atom_setsym(a, gensym(file_url(docs_ / "metro.html").c_str()));
  typedmess((t_object *)qor_receiver(), gensym("showdoc"), 1, a);
  t_object *window = docwindow_front();
  ASSERT_NE(window, nullptr);
  t_object *patcher = docwindow_patcher(window);
  ASSERT_NE(patcher, nullptr);
  console_capture::console_texts();  // bundles this program does not load
  EXPECT_TRUE(run_until([&] { return title_of(patcher) == "Documentation: Metro Guide"; }, kLoad))
      << title_of(patcher);
  EXPECT_TRUE(run_until([&] { return window_named("Documentation: Metro Guide"); }, 2000));

  // The same link from a page of the docs folder opens the patcher ...
  t_object *web = docwindow_webbox(window);
  ASSERT_NE(web, nullptr);
  atom_setsym(a, gensym(file_url(docs_ / "jump.html").c_str()));
  object_method_typed(web, gensym("read"), 1, a, nullptr);
  EXPECT_TRUE(run_until([] { return window_named("target"); }, kLoad));
  EXPECT_EQ(console_capture::console_texts(), std::vector<std::string>{});
  // ... and from a page elsewhere it is refused with a console line.
  atom_setsym(a, gensym(file_url(other_ / "jump.html").c_str()));
  object_method_typed(web, gensym("read"), 1, a, nullptr);
  std::vector<std::string> lines;
  EXPECT_TRUE(run_until([&] {
    for (auto &l : console_capture::console_texts()) lines.push_back(l);
    return !lines.empty();
  }, kLoad));
  EXPECT_EQ(lines, std::vector<std::string>{"refused link qor:openfilefront/target.qorpat/target.qorpat from " +
                                            file_url(other_ / "jump.html")});
  // A page reached from a docs page is judged by its own URL, even while the
  // box still shows the docs page's.
  atom_setsym(a, gensym(file_url(docs_ / "out.html").c_str()));
  object_method_typed(web, gensym("read"), 1, a, nullptr);
  lines.clear();
  EXPECT_TRUE(run_until([&] {
    for (auto &l : console_capture::console_texts()) lines.push_back(l);
    return !lines.empty();
  }, kLoad));
  EXPECT_EQ(lines, std::vector<std::string>{"refused link qor:openfilefront/target.qorpat/target.qorpat from " +
                                            file_url(other_ / "early.html")});
  object_free(patcher);
}

TEST_F(DocWindowOnScreen, QormessageLinksAndQorScriptReachTheOutletAndFailedLoadsRestoreUrlAndTitle) {
  std::vector<zuve_test::heard> &heard = heard_;
  t_zuve *box = nullptr;
  t_object *patcher = web_patcher(file_url(other_ / "message.html"), &box);
  ASSERT_NE(box, nullptr);
  auto said = [&](const std::string &selector) {
    for (auto &h : heard)
      if (h.selector == selector) return &h;
    return (zuve_test::heard *)nullptr;
  };
  ASSERT_TRUE(run_until([&] { return said("qormessage") != nullptr; }, kLoad));
  zuve_test::heard *m = said("qormessage");
  ASSERT_EQ(m->atoms.size(), 4u);
  EXPECT_EQ(atom_getsym(&m->atoms[0]), gensym("hello"));
  EXPECT_EQ(atom_getlong(&m->atoms[1]), 1);
  EXPECT_FLOAT_EQ(atom_getfloat(&m->atoms[2]), 2.5f);
  EXPECT_EQ(atom_getsym(&m->atoms[3]), gensym("a/b"));
  ASSERT_TRUE(run_until([&] { return box->title == gensym("Message"); }, kLoad));
  // The page's scripts meet QorScript and its fixed answer.
  heard.clear();
  t_atom page;
  atom_setsym(&page, gensym(file_url(other_ / "script.html").c_str()));
  object_method_typed(box, gensym("read"), 1, &page, nullptr);
  ASSERT_TRUE(run_until([&] { return said("qormessage") != nullptr; }, kLoad));
  ASSERT_EQ(said("qormessage")->atoms.size(), 2u);
  EXPECT_EQ(atom_getsym(&said("qormessage")->atoms[1]), gensym("A String\n"));
  ASSERT_TRUE(run_until([&] { return box->title == gensym("Script"); }, kLoad));
  t_symbol *url = box->url, *title = box->title;
  heard.clear();
  t_atom a;
  atom_setsym(&a, gensym(file_url(other_ / "no such page.html").c_str()));
  object_method_typed(box, gensym("read"), 1, &a, nullptr);
  ASSERT_TRUE(run_until([&] { return said("error") != nullptr; }, kLoad));
  EXPECT_EQ(box->url, url);
  EXPECT_EQ(box->title, title);
  object_free(patcher);
}

TEST_F(DocWindowOnScreen, EachViewCountsItsOwnFindStepsAndEditingReachesTheFirstView) {
  t_zuve *box = nullptr;
  t_object *patcher = web_patcher(file_url(other_ / "find.html"), &box);
  ASSERT_NE(box, nullptr);
  t_object *first = jpatcher_get_firstview(patcher);
  t_atom a;
  atom_setobj(&a, patcher);
  t_object *second = (t_object *)object_new_typed(gensym("nobox"), gensym("patcherview"), 1, &a);
  ASSERT_NE(second, nullptr);
  object_method(second, gensym("vis"));
  MyWebComponent *one = zuve_component(box, first), *two = zuve_component(box, second);
  ASSERT_TRUE(one && two);
  ASSERT_TRUE(run_until([&] { return QorWebFinishedLoads(one->web) > 0 && QorWebFinishedLoads(two->web) > 0; }, kLoad));
  box->findtext = (char *)sysmem_newptr(8);
  strcpy(box->findtext, "needle");
  for (int i = 0; i < 3; i++) object_method(box, gensym("findnextclicked"));
  EXPECT_EQ(QorWebFindCounter(one->web), 3);
  EXPECT_EQ(QorWebFindCounter(two->web), 3);
  object_method(box, gensym("findprevclicked"));
  EXPECT_EQ(QorWebFindCounter(one->web), 2);
  EXPECT_TRUE(run_until([&] { return QorWebFindMatches(one->web) == 3 && QorWebFindMatches(two->web) == 3; }, kLoad));
  // Editing goes to the first view's page: once all is selected it can copy,
  // and a page that is not editable cannot be cut.
  object_method(box, gensym("selectall"));
  auto can = [&](const char *query) {
    char answer = 0;
    object_method(box, gensym(query), &answer);
    return answer;
  };
  EXPECT_TRUE(run_until([&] { return can("cancopy") == 1; }, kLoad));
  EXPECT_EQ(can("cancut"), 0);
  EXPECT_EQ(can("canselectall"), 1);
  object_free(second);
  object_free(patcher);
}

// A view without the box's page component (views here are locked for good:
// the view has let the box go) paints the placeholder: palette colour 21
// with the URL and the title, centred.
TEST_F(DocWindowOnScreen, AViewWithoutThePagePaintsThePlaceholderWithUrlAndTitle) {
  t_zuve *box = nullptr;
  t_object *patcher = web_patcher(file_url(other_ / "find.html"), &box);
  ASSERT_NE(box, nullptr);
  t_object *view = jpatcher_get_firstview(patcher);
  MyWebComponent *web = zuve_component(box, view);
  ASSERT_TRUE(web);
  ASSERT_TRUE(run_until([&] { return box->title == gensym("Find"); }, kLoad));
  object_method(box, gensym("freepatcherview"), view);
  EXPECT_EQ(zuve_component(box, view), nullptr);
  web->setVisible(false);  // the view still holds it
  jbox_redraw(&box->box);
  run_until([] { return false; }, 300);
  qor_view::PatcherComponent *surface = patcherview_getsurface(view);
  ASSERT_NE(surface, nullptr);
  juce::Image shot = surface->createComponentSnapshot(surface->getLocalBounds(), true, 1.0f);
  juce::Component *holder = web->getParentComponent();
  // The box component holds the box's rectangle inside a margin.
  t_rect r = {};
  ASSERT_EQ(jbox_get_rect_for_view((t_object *)box, view, &r), QOR_ERR_NONE);
  const juce::Rectangle<int> outer = surface->getLocalArea(holder, holder->getLocalBounds());
  const juce::Rectangle<int> place = outer.withSizeKeepingCentre((int)r.width, (int)r.height);
  const int width = place.getWidth();
  t_jrgba c = {};
  set_jrgba_from_palette_index(21, &c);
  const juce::Colour fill = juce::Colour::fromFloatRGBA((float)c.red, (float)c.green, (float)c.blue, 1.0f);
  ASSERT_GT(fill.getBrightness(), 0.5f);  // a light grey, under dark text
  auto at = [&](int x, int y) { return shot.getPixelAt(place.getX() + x, place.getY() + y); };
  EXPECT_TRUE(gui_test::near_colour(at(20, 150), fill, 8)) << at(20, 150).toDisplayString(false);
  // Dark text in the URL's band and in the title's, centred.
  auto dark_in_band = [&](int top, int bottom, int &left, int &right) {
    left = 10000;
    right = -1;
    for (int y = top; y < bottom; y++)
      for (int x = 3; x < width - 3; x++)
        if (at(x, y).getBrightness() < 0.35f) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
    return right >= 0;
  };
  int left = 0, right = 0;
  // The URL centred on y 20 (a line 20 high from y 10), the title on y 35.
  ASSERT_TRUE(dark_in_band(12, 26, left, right));
  EXPECT_NEAR((left + right) / 2.0, width / 2.0, 12);  // the URL
  EXPECT_GT(right - left, 150);
  ASSERT_TRUE(dark_in_band(28, 42, left, right));
  EXPECT_NEAR((left + right) / 2.0, width / 2.0, 12) << left << " " << right << " of " << width;  // "Find"
  EXPECT_LT(right - left, 60) << left << " " << right << " of " << width;
  object_free(patcher);
}

// The wrapper's own steps: the host's window embedded, the page's source,
// scrolling, the web view's back and forward, and a source shown as a page.
TEST_F(DocWindowOnScreen, TheWrapperHandsOutTheSourceScrollsAndStepsBackAndForward) {
  t_zuve *box = nullptr;
  t_object *patcher = web_patcher(file_url(other_ / "find.html"), &box);
  ASSERT_NE(box, nullptr);
  MyWebComponent *c = zuve_component(box, jpatcher_get_firstview(patcher));
  ASSERT_TRUE(c && c->web);
  QorWeb *web = c->web;
  ASSERT_TRUE(run_until([&] { return box->title == gensym("Find") && IsInHostWindow(web); }, kLoad));
  QorWebFetchSource(web);
  ASSERT_TRUE(run_until([&] { return strstr(QorWebSource(web), "needle hay needle") != nullptr; }, kLoad))
      << QorWebSource(web);
  EXPECT_EQ(std::string(QorWebSource(web)).rfind("<html", 0), 0u);
  LoadURL(web, file_url(other_ / "tall.html").c_str());
  ASSERT_TRUE(run_until([&] { return box->title == gensym("Tall"); }, kLoad));
  SetScroll(web, 0, 300);
  int x = -1, y = -1;
  EXPECT_TRUE(run_until([&] {
    QorWebScroll(web, &x, &y);
    return y == 300;
  }, kLoad)) << x << " " << y;
  Back(web);
  EXPECT_TRUE(run_until([&] { return box->title == gensym("Find"); }, kLoad));
  Forward(web);
  EXPECT_TRUE(run_until([&] { return box->title == gensym("Tall"); }, kLoad));
  const char *made = "<html><head><title>Made Here</title></head><body>made</body></html>";
  QorWebLoadSource(web, made);
  EXPECT_STREQ(QorWebSource(web), made);
  EXPECT_TRUE(run_until([&] { return box->title == gensym("Made Here"); }, kLoad));
  object_free(patcher);
}

// The related pages pop up at the mouse, in chapter order; the chosen one is
// shown in the same window.
namespace {
std::vector<std::string> s_highlighted;  // the items highlighted, in turn
void on_highlight(void *, const char *text, t_qor_int, t_qor_int, t_qor_int, t_qor_int, void *) {
  if (text && *text && (s_highlighted.empty() || s_highlighted.back() != text)) s_highlighted.push_back(text);
}
}  // namespace

TEST_F(DocWindowOnScreen, TheRelatedPagesPopUpInChapterOrderAndShowTheChosenPage) {
  // The chosen page is asked for by name: the docs folder is on the search path.
  SwappedPathLists docs;
  short id = 0;
  char name[QOR_FILENAME_CHARS];
  ASSERT_EQ(path_frompathname((exe_ / "docs").c_str(), &id, name, sizeof name), 0);
  docs.swap_in(id, id);
  const short slow = locatefile_getslowsearch();
  locatefile_setslowsearch(1);
  t_object *window = docwindow_open(gensym(file_url(tutorials_ / "t2.qortut.xml").c_str()), gensym("tutorial"), 0);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(run_until([] { return window_named("Documentation"); }, kLoad));
  ASSERT_NE(object_commandenabled(window, gensym("browser_related")), 0);
  gui_test::FocusWindow focus;
  // The menu is the window that was not there before.
  auto &desktop = juce::Desktop::getInstance();
  std::vector<juce::Component *> before;
  for (int i = 0; i < desktop.getNumComponents(); ++i) before.push_back(desktop.getComponent(i));
  auto shown_menu = [&]() -> juce::Component * {
    for (int i = 0; i < desktop.getNumComponents(); ++i) {
      juce::Component *c = desktop.getComponent(i);
      if (c->isShowing() && std::find(before.begin(), before.end(), c) == before.end()) return c;
    }
    return nullptr;
  };
  gui_test::move_to({700, 600});
  s_highlighted.clear();
  jpopupmenu_setitemcallback(on_highlight, nullptr);
  std::string failure;
  int step = 0;
  juce::uint32 since = 0, last = 0;
  gui_test::Stepper stepper([&] {
    juce::Component *menu = shown_menu();
    if (!menu || menu->getNumChildComponents() < 3) return true;  // not open yet
    const juce::uint32 now = juce::Time::getMillisecondCounter();
    if (since == 0) since = last = now;
    if (now - since > 10000) {
      failure = "timed out at step " + std::to_string(step);
      jpopupmenu_closeall();
      return false;
    }
    if (now - last < 250) return true;
    last = now;
    // Over each item in turn, then a click on the third (again when a
    // loaded machine lost it).
    gui_test::move_to(menu->getChildComponent(std::min(step, 2))->getScreenBounds().getCentre());
    if (step >= 3) gui_test::xdotool("mousedown 1 sleep 0.15 mouseup 1");
    step++;
    return true;
  });
  object_handlecommand(window, gensym("browser_related"), 0, nullptr, nullptr);
  jpopupmenu_setitemcallback(nullptr, nullptr);
  EXPECT_EQ(failure, "");
  EXPECT_EQ(s_highlighted, (std::vector<std::string>{"Tutorial 1: First", "Tutorial 2: Middle", "Tutorial 10: Last"}));
  ASSERT_TRUE(run_until([&] { return strstr(docwindow_geturl(window)->s_name, "t1.qortut.xml") != nullptr; }, kLoad))
      << docwindow_geturl(window)->s_name;
  EXPECT_EQ(docwindow_front(), window);
  object_free(docwindow_patcher(window));
  locatefile_setslowsearch(slow);
  docs.restore();
}

// The documentation shipped beside the application, as a new user meets it:
// Help > Documentation shows the introduction with text on the page, its link
// to a built-in object's reference page shows that page's sections, and the
// web view's back step returns to the introduction.
namespace {

// Pixels of the screen region darker than the page's background.
int dark_pixels(juce::Rectangle<int> r) {
  Display *d = XOpenDisplay(nullptr);
  if (!d) return -1;
  int dark = 0;
  if (XImage *img = XGetImage(d, DefaultRootWindow(d), r.getX(), r.getY(), (unsigned)r.getWidth(),
                              (unsigned)r.getHeight(), AllPlanes, ZPixmap)) {
    for (int y = 0; y < r.getHeight(); y++)
      for (int x = 0; x < r.getWidth(); x++) {
        const unsigned long v = XGetPixel(img, x, y);
        if (((v >> 16) & 0xff) + ((v >> 8) & 0xff) + (v & 0xff) < 3 * 100) dark++;
      }
    XDestroyImage(img);
  }
  XCloseDisplay(d);
  return dark;
}

}  // namespace

TEST_F(DocWindowOnScreen, HelpDocumentationShowsTheIntroductionAndItsLinksOpenReferencePages) {
  const fs::path docs = QOR_APP_DOCS_DIR;
  ASSERT_TRUE(fs::exists(docs / "vignettes" / "intro" / "docintro.qorvig.xml")) << docs;
  SwappedPathLists shipped;
  short id = 0;
  char name[QOR_FILENAME_CHARS];
  ASSERT_EQ(path_frompathname(docs.c_str(), &id, name, sizeof name), 0);
  shipped.swap_in(id, id);
  const short slow = locatefile_getslowsearch();
  locatefile_setslowsearch(1);  // no file cache of an earlier search path
  ASSERT_TRUE(gui_test::load_interface_files());
  t_jm *help = jmenu_lookup(gensym("helpmenu"));
  ASSERT_NE(help, nullptr);
  t_jcommand *command = jcommand_lookup(gensym("docintro"));
  t_jm_item *item = jmenu_getitemforcommand(help, command);
  ASSERT_NE(item, nullptr);
  ASSERT_STREQ(item->text->s_name, "Documentation");
  jmenu_command_process(command, item->cmdid, nullptr);
  t_object *window = docwindow_front();
  ASSERT_NE(window, nullptr);
  t_object *patcher = docwindow_patcher(window);
  EXPECT_TRUE(run_until([&] { return title_of(patcher) == "Documentation: Qor Documentation"; })) << title_of(patcher);
  auto *box = (t_zuve *)docwindow_webbox(window);
  MyWebComponent *page = zuve_component(box, jpatcher_get_firstview(patcher));
  ASSERT_TRUE(page && page->web);
  // Readable text: dark pixels on the light page, in the page's area.
  int dark = 0;
  EXPECT_TRUE(run_until([&] {
    dark = dark_pixels(page->getScreenBounds().reduced(4));
    return dark > 2000;
  })) << dark << " dark pixels in " << page->getScreenBounds().toString();
  EXPECT_LT(dark, page->getScreenBounds().getWidth() * page->getScreenBounds().getHeight() / 3) << "a page, not a dark area";
  // The introduction's link to a built-in object's reference page.
  QorWebFetchSource(page->web);
  const std::string link = "../../refpages/qor-ref/trigger.qorref.xml";
  ASSERT_TRUE(run_until([&] { return strstr(QorWebSource(page->web), ("href=\"" + link + "\"").c_str()) != nullptr; }))
      << QorWebSource(page->web);
  const std::string intro = box->url->s_name;
  const std::string target = intro.substr(0, intro.rfind('/') + 1) + link;
  t_atom a;
  atom_setsym(&a, gensym(target.c_str()));
  object_method_typed((t_object *)box, gensym("read"), 1, &a, nullptr);
  EXPECT_TRUE(run_until([&] { return title_of(patcher) == "Documentation: trigger Reference"; })) << title_of(patcher);
  QorWebFetchSource(page->web);
  ASSERT_TRUE(run_until([&] { return strstr(QorWebSource(page->web), ">OUTLETS</h2>") != nullptr; }))
      << QorWebSource(page->web);
  EXPECT_NE(strstr(QorWebSource(page->web), ">INLETS</h2>"), nullptr);
  object_method(box, gensym("back"));
  EXPECT_TRUE(run_until([&] { return title_of(patcher) == "Documentation: Qor Documentation"; })) << title_of(patcher);
  object_free(patcher);
  locatefile_setslowsearch(slow);
  shipped.restore();
}
