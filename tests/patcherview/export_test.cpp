// Image export of a view: the resolution's zoom, the save dialog with its
// own folder key and proposed name, and what an empty patcher writes.
#include <cstdio>
#include <fstream>
#include <string>

#include "core/files/filedialogs.h"
#include "core/files/path.h"
#include "patcherview/patcherview_commands.h"
#include "app/receiver/qor_receiver_app.h"
#include "core/runtime/qor_receiver.h"
#include "settings/preferences.h"
#include "view_fixture.h"

namespace view_test {
namespace {

// Passes data both ways between a test and the scripted dialog: the test sets answer and folder
// before exporting, and the handler fills in calls, key, firsttype and proposed. It is a global
// because the handler is a plain function without a context argument.
struct DialogSeen {
  int calls = 0;
  t_qor_uint key = 0;
  t_qor_uint firsttype = 0;
  std::string proposed;
  bool answer = false;
  std::string folder;  // native folder to answer with
};
DialogSeen g_seen;

// Stands in for the real dialog. It returns 1 for a cancelled dialog and 0 for an accepted one, in
// which case name and path have been filled in.
short scripted_dialog(e_qor_filedialog_kind kind, short, const char *, char *name, short *path, t_qor_uint *,
                      const t_qor_uint *types, short count) {
  g_seen.calls++;
  // The key is read during the call, while the export's own key should be in force.
  g_seen.key = dialog_getkey();
  g_seen.firsttype = count > 0 && types ? types[0] : 0;
  // name carries the proposal in and the chosen file out, so it is recorded before being
  // overwritten below.
  g_seen.proposed = name ? name : "";
  if (kind != QOR_FILEDIALOG_SAVE || !g_seen.answer) return 1;
  char file[QOR_FILENAME_CHARS];
  // Splits the full native name into the folder, written to path, and the bare file name.
  path_frompotentialpathname((g_seen.folder + "/dialog.png").c_str(), path, file, sizeof file);
  std::snprintf(name, QOR_FILENAME_CHARS, "%s", file);
  return 0;
}

bool exists(const std::string &path) { return std::ifstream(path).good(); }

class Export : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    g_seen = DialogSeen{};
    g_seen.folder = testing::TempDir();
    // Cuts a trailing slash, so that "/tmp/" becomes "/tmp" and appending "/dialog.png" gives one
    // slash. It must follow the reset, which clears the folder.
    if (!g_seen.folder.empty() && g_seen.folder.back() == '/') g_seen.folder.pop_back();
    previous_ = filedialog_sethandler(scripted_dialog);
  }
  void TearDown() override {
    // Puts back the earlier handler and a zero key, and removes the written file, since a leftover
    // would defeat the next test that expects no file.
    filedialog_sethandler(previous_);
    dialog_setkey(0);
    std::remove((g_seen.folder + "/dialog.png").c_str());
    ViewTest::TearDown();
  }
  qor_filedialog_handler previous_ = nullptr;
};

// The rows ask for the resolution divided by 72, rounded down: 143 still gives 1 and 144 gives 2.
// For 36 the quotient is 0 and is raised to 1.
TEST(ExportZoom, WholeMultiplesOf72DotsPerInchAndAtLeastOne) {
  const struct {
    t_qor_int dpi;
    double zoom;
  } rows[] = {{72, 1}, {96, 1}, {150, 2}, {300, 4}, {143, 1}, {144, 2}, {36, 1}, {1, 1}};
  for (const auto &r : rows) EXPECT_EQ(patcherview_exportzoom(r.dpi), r.zoom) << r.dpi;
}

TEST_F(Export, WithoutAFileNameTheSaveDialogAsksUnderItsOwnKey) {
  box("@patching_rect 20 20 60 22");
  jpatcher_set_name(&p_->p_ob, gensym("shot"));
  t_object *v = make_unlocked_view();
  g_seen.answer = true;
  patcherview_exportimage((t_patcherview *)v);
  EXPECT_EQ(g_seen.calls, 1);
  // Four characters packed into one number, the first in the highest byte. The file type below
  // fills its fourth byte with a space.
  EXPECT_EQ(g_seen.key, (t_qor_uint)(('e' << 24) | ('x' << 16) | ('p' << 8) | 'i'));
  EXPECT_EQ(g_seen.firsttype, (t_qor_uint)(('P' << 24) | ('N' << 16) | ('G' << 8) | ' '));
  // The proposal is the patcher's name with the extension of the first file type.
  EXPECT_EQ(g_seen.proposed, "shot.png");
  EXPECT_TRUE(exists(g_seen.folder + "/dialog.png"));
  object_free(v);
}

TEST_F(Export, ACancelledDialogWritesNothing) {
  box("@patching_rect 20 20 60 22");
  t_object *v = make_unlocked_view();
  g_seen.answer = false;
  patcherview_exportimage((t_patcherview *)v);
  EXPECT_EQ(g_seen.calls, 1);
  EXPECT_FALSE(exists(g_seen.folder + "/dialog.png"));
  object_free(v);
}

TEST_F(Export, AnEmptyPatcherSaysSoAndAsksNothing) {
  t_object *v = make_unlocked_view();
  const std::string file = g_seen.folder + "/empty_export.png";
  const t_rect none{0, 0, 0, 0};
  // The empty patcher is reported by an error code and a console line; no dialog opens even though
  // nothing can be written.
  EXPECT_NE(patcherview_doexportimage((t_patcherview *)v, gensym(file.c_str()), 72, &none), QOR_ERR_NONE);
  EXPECT_EQ(g_seen.calls, 0);
  EXPECT_FALSE(exists(file));
  EXPECT_THAT(console_capture::console_lines(),
              testing::Contains(testing::Field(&console_capture::Line::text,
                                               testing::HasSubstr("export image: nothing to do since patcher is empty"))));
  // The menu item follows the same rule: disabled for the empty patcher, enabled as soon as it
  // holds one box.
  EXPECT_EQ(patcherview_exportimage_enable((t_patcherview *)v, gensym("exportimage")), 0);
  box("@patching_rect 20 20 60 22");
  EXPECT_EQ(patcherview_exportimage_enable((t_patcherview *)v, gensym("exportimage")), 1);
  object_free(v);
}

TEST_F(Export, TheViewsZoomIsLeftAsItWas) {
  box("@patching_rect 20 20 60 22");
  t_object *v = make_unlocked_view();
  // 300 dots per inch call for an export zoom of 4, so a view left at the export's zoom would not
  // read 1.5 afterwards.
  patcherview_set_zoomfactor(v, 1.5);
  const std::string file = g_seen.folder + "/zoom_export.png";
  const t_rect none{0, 0, 0, 0};
  EXPECT_EQ(patcherview_doexportimage((t_patcherview *)v, gensym(file.c_str()), 300, &none), QOR_ERR_NONE);
  EXPECT_EQ(patcherview_get_zoomfactor(v), 1.5);
  EXPECT_TRUE(exists(file));
  std::remove(file.c_str());
  object_free(v);
}

TEST_F(Export, TheReceiversDoexportimageWritesTheGivenRectangle) {
  box("@patching_rect 20 20 60 22");
  // This box lies outside the given rectangle, so the image size shows that the rectangle counts
  // and not the extent of the boxes.
  box("@patching_rect 300 200 60 22");
  t_object *v = make_unlocked_view();
  const std::string file = g_seen.folder + "/message_export.png";
  // The rectangle's doubles come by pointer, as the qor receiver sends them.
  double rx = 0, ry = 0, rw = 100, rh = 50;
  // Reads the size from the PNG header, where width and height are big-endian 32-bit numbers at
  // bytes 16 and 20. The file is removed after reading, so the next export has to write it anew; a
  // missing file leaves the header zero and gives (0, 0).
  auto size_of = [&]() {
    std::ifstream in(file, std::ios::binary);
    unsigned char header[24] = {};
    in.read((char *)header, sizeof header);
    auto be32 = [&](int at) { return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3]; };
    std::remove(file.c_str());
    return std::make_pair(be32(16), be32(20));
  };
  object_method(v, gensym("doexportimage"), gensym(file.c_str()), (void *)(intptr_t)150, &rx, &ry, &rw, &rh);
  EXPECT_EQ(size_of(), std::make_pair(200, 100));  // twice the rectangle at 150 dots per inch
  // No resolution: the preferred one, a preference of the qor receiver.
  if (!qor_receiver()) m_obj_init();
  const t_qor_int preferred = preferences_getlong("export_dpi");
  // 300 gives a zoom of 4, so the 100 by 50 rectangle becomes 400 by 200. The preference is put
  // back before the result is checked, so a failed check cannot leave it changed.
  preferences_setlong("export_dpi", 300);
  object_method(v, gensym("doexportimage"), gensym(file.c_str()), (void *)(intptr_t)0, &rx, &ry, &rw, &rh);
  preferences_setlong("export_dpi", preferred);
  EXPECT_EQ(size_of(), std::make_pair(400, 200));
  EXPECT_EQ(g_seen.calls, 0);
  object_free(v);
}

}  // namespace
}  // namespace view_test
