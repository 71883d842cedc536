// Device files: the kind arguments, the output name, the bytes written, and
// the "makepqdv" message finding its file on the search path.
#include <cstdio>
#include <string>

#include "core/objects/atom.h"
#include "core/runtime/devicefile.h"
#include "kernel_fixture.h"
#include "core/path_fixture.h"
#include "core/qor_receiver_fixture.h"
#include "app/receiver/qor_receiver_app.h"

namespace {

// Lowest byte first, whatever the byte order of the machine: 4 becomes the bytes 04 00 00 00.
std::string le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = (char)(v >> (8 * i));
  return s;
}

// Twenty bytes in five fields of four. The kind is given as text, so 0x6D6D6D6D appears as "mmmm".
std::string header(const char *kind, uint32_t length) { return "ampf" + le32(4) + kind + "ptch" + le32(length); }

class DeviceFile : public PathTempTree {};

}  // namespace

TEST(DeviceFileArgs, KindArgumentsAndOutputNames) {
  struct {
    t_atom atom;
    t_qor_int iskind;
    t_qor_uint kind;
  } rows[] = {{{}, 1, 0x61616161u}, {{}, 1, 0x61616161u}, {{}, 1, 0x6D6D6D6Du}, {{}, 1, 0x6D6D6D6Du},
              {{}, 1, 0x69696969u}, {{}, 1, 0x69696969u}, {{}, 1, 0},           {{}, 1, 0},
              {{}, 0, 0},           {{}, 0, 0}};
  // Runs parallel to rows. The null entry stands for an integer atom; that and the empty symbol
  // are accepted as kind 0. "Audio" is refused because case matters.
  const char *names[] = {"audio", "a", "midi", "m", "instrument", "i", nullptr, "", "song.json", "Audio"};
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    if (names[i])
      atom_setsym(&rows[i].atom, gensym(names[i]));
    else
      atom_setlong(&rows[i].atom, 3);
    // A starting value no row expects, so a kind of 0 must really have been written.
    t_qor_uint kind = 0xdeadu;
    EXPECT_EQ(devicefile_kindarg(&rows[i].atom, &kind), rows[i].iskind) << i;
    if (rows[i].iskind) EXPECT_EQ(kind, rows[i].kind) << i;
  }
  struct {
    // Only the last extension is replaced, so "a.b.c" keeps its ".b"; a name without one gets it
    // appended.
    const char *in, *out;
  } const outs[] = {{"song.json", "song.pqdv"}, {"a.b.c", "a.b.pqdv"}, {"noext", "noext.pqdv"}};
  for (const auto &o : outs) {
    char out[64];
    devicefile_outputname(o.in, out, sizeof out);
    EXPECT_STREQ(out, o.out);
  }
}

TEST_F(DeviceFile, WrapsThePatcherBytesAfterTheHeader) {
  const std::string patcher = "{\"patcher\":{\"boxes\":[]}}\n";
  put("song.json", patcher);
  put("song.pqdv", std::string(1000, 'x'));  // a longer old file is cut to the new length
  ASSERT_EQ(devicefile_write("song.json", root_id_, 0x6D6D6D6Du), QOR_ERR_NONE);
  EXPECT_EQ(get("song.pqdv"), header("mmmm", (uint32_t)patcher.size()) + patcher);
  put("empty.json", "");
  // An empty source counts as success but leaves no output, whereas a missing source is an error.
  EXPECT_EQ(devicefile_write("empty.json", root_id_, 0x61616161u), QOR_ERR_NONE);
  EXPECT_FALSE(exists("empty.pqdv"));
  EXPECT_NE(devicefile_write("missing.json", root_id_, 0x61616161u), QOR_ERR_NONE);
  EXPECT_FALSE(exists("missing.pqdv"));
}

TEST_F(DeviceFile, MakepqdvFindsTheFileOnTheSearchPath) {
  m_obj_init();
  SwappedPathLists lists;
  // Makes the temporary folder the search path until restore() at the end.
  lists.swap_in(root_id_, root_id_);
  const std::string patcher = "{\"patcher\":{}}";
  put("dev.json", patcher);
  struct {
    // Leaving out the kind or giving 0 both produce "aaaa". Each row's kind differs from that of
    // the row before, so an old dev.pqdv cannot pass for a new one.
    const char *args;
    const char *kind;
  } const rows[] = {{"makepqdv midi dev.json", "mmmm"}, {"makepqdv dev.json", "aaaa"},
                    {"makepqdv i dev.json", "iiii"},    {"makepqdv 0 dev.json", "aaaa"}};
  for (const auto &r : rows) {
    qor_send_text(r.args);
    EXPECT_EQ(get("dev.pqdv"), header(r.kind, (uint32_t)patcher.size()) + patcher) << r.args;
  }
  // Removed so that the final check can tell whether the failed search wrote to it.
  std::remove(at("dev.pqdv").c_str());
  // Not found and no dialog to choose one: nothing is written.
  qor_send_text("makepqdv midi nothere.json");
  EXPECT_FALSE(exists("nothere.pqdv"));
  EXPECT_FALSE(exists("dev.pqdv"));
  lists.restore();
}
