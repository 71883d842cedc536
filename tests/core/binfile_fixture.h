// Test helpers for binary message files: atom builders, the bytes the writer
// makes, the atoms the reader gives, console checks and a fixture with a
// folder of its own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "atom_build.h"
#include "core/objects/binfile.h"
#include "core/objects/bytestream.h"
#include "core/files/path.h"
#include "core/objects/symbol.h"
#include "dispatch_fixture.h"
#include "temp_folder.h"

namespace binfile_test {

using Bytes = std::vector<unsigned char>;
using dispatch_test::console_lines;

using atom_build::DS;
using atom_build::F;
using atom_build::L;
using atom_build::S;
using atom_build::same;
using atom_build::T;

// Moves message atoms to bytes and back through memory handles, so a test can compare exact bytes
// or exact atoms. write_atoms runs one writer session and copies the result out before freeing its
// handle, while read_atoms wraps bytes in a toolfile and pulls atoms until the reader stops. The
// bf_ calls name no session, so each helper opens and closes its own. Binfile adds a fresh folder
// per test.
inline Bytes handle_bytes(t_handle h) {
  return Bytes(reinterpret_cast<unsigned char *>(*h), reinterpret_cast<unsigned char *>(*h) + sysmem_handlesize(h));
}

// The bytes the writer makes of the atoms.
inline Bytes write_atoms(const std::vector<t_atom> &atoms) {
  t_handle h = sysmem_newhandle(0);
  EXPECT_EQ(bf_writetohandle(h), 0);
  for (const t_atom &a : atoms) bf_putatom(&a);
  EXPECT_EQ(bf_closewrite(), 0);
  Bytes out = handle_bytes(h);
  sysmem_freehandle(h);
  return out;
}

// Puts four fixed bytes in front, so a body of 0A becomes 02 00 00 00 0A.
inline Bytes with_header(Bytes body) {
  Bytes out = {0x02, 0x00, 0x00, 0x00};
  for (unsigned char b : body) out.push_back(b);
  return out;
}

struct read_result {
  std::vector<t_atom> atoms;
  // The result of opening, where 0 means success; atoms stays empty for anything else.
  short opened;
};

// Every atom the reader gives for the bytes.
inline read_result read_atoms(const Bytes &bytes) {
  t_handle h = sysmem_newhandle(bytes.size());
  // The copy is skipped for an empty list, whose data() may be null.
  if (!bytes.empty()) memcpy(*h, bytes.data(), bytes.size());
  read_result r{{}, 1};
  t_toolfile *s = toolfile_fromhandle(h, bytes.size());
  r.opened = bf_openfromtoolfile(s, 1);
  if (r.opened == 0) {
    t_atom a;
    while (bf_getatom(&a) == 0) r.atoms.push_back(a);
    // The call that ends the loop must still write the atom, even when it is the first call and a
    // was never set.
    EXPECT_EQ(a.a_type, A_NOTHING);
    bf_closeread();
  } else {
    // Only a failed open leaves the toolfile to be freed here.
    toolfile_free(s);
  }
  sysmem_freehandle(h);
  return r;
}

// Takes every waiting console line, so a second call cannot find a text posted before the first.
inline bool error_posted(const std::string &text) {
  for (const auto &line : console_lines())
    if (line.text == text) return true;
  return false;
}

class Binfile : public dispatch_test::KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    dir_ = make_temp_folder("qor_binfile_");
    ASSERT_FALSE(dir_.empty());
    char file[QOR_FILENAME_CHARS];
    ASSERT_EQ(path_frompathname(dir_.c_str(), &path_, file, sizeof file), 0);
  }
  void TearDown() override {
    ASSERT_TRUE(remove_folder(dir_));
  }
  std::string file(const std::string &name) const { return dir_ + "/" + name; }
  Bytes file_bytes(const std::string &name) const {
    std::ifstream in(file(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void put_file(const std::string &name, const Bytes &bytes) const {
    std::ofstream out(file(name), std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
  }
  // Lists dot files too, so a hidden leftover shows up; if the command cannot start, the list is
  // empty.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    std::string cmd = "ls -A '" + dir_ + "'";
    FILE *p = popen(cmd.c_str(), "r");
    char line[512];
    while (p && fgets(line, sizeof line, p)) {
      std::string n = line;
      if (!n.empty() && n.back() == '\n') n.pop_back();
      names.push_back(n);
    }
    if (p) pclose(p);
    return names;
  }
  std::string dir_;
  short path_ = 0;
};

}  // namespace binfile_test
