// A temporary folder tree with a default and a search folder for loader
// tests, with the stand-in patcher class and the "#N" receiver in place.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internals/builtin_table.h"
#include "core/files/filetype.h"
#include "core/files/locatefile.h"
#include "console_capture.h"
#include "kernel_fixture.h"
#include "loader_standin.h"
#include "path_fixture.h"

namespace loader_test {

// A temporary folder tree on the search path with the stand-in patcher class
// and the "#N" receiver in place.
class LoaderTest : public PathTempTree {
 protected:
  static void SetUpTestSuite() {
    builtin_table_bind();
    fileformat_init();
  }
  void SetUp() override {
    PathTempTree::SetUp();
    stand_patcher_class().install();
    dir("home");
    dir("lib");
    g_record = record{};
    console_capture::console_lines();
  }
  void TearDown() override {
    console_capture::console_lines();
    if (ready_) {
      locatefile_setslowsearch(0);
      lists_.restore();
    }
    stand_patcher_class().uninstall();
    PathTempTree::TearDown();
  }
  // Once the files are written: "home" becomes the default list and "lib" the
  // search list.
  void ready() {
    home_ = id_of(at("home"));
    lib_ = id_of(at("lib"));
    lists_.swap_in(home_, lib_);
    locatefile_setslowsearch(1);  // the search list itself, not the file cache
    ready_ = true;
  }
  // A patcher file's text whose boxes hold the given texts.
  static std::string patcher_json(const std::vector<std::string> &texts) {
    std::string s = "{\"patcher\":{\"fileversion\":1,\"boxes\":[";
    for (size_t i = 0; i < texts.size(); i++) {
      if (i) s += ",";
      s += "{\"box\":{\"qorclass\":\"newobj\",\"id\":\"obj-" + std::to_string(i + 1) + "\",\"text\":\"" +
           texts[i] + "\"}}";
    }
    return s + "],\"lines\":[]}}";
  }
  // How many recorded events equal the text.
  static int count_events(const std::string &e) {
    int n = 0;
    for (const std::string &x : g_record.events) n += x == e;
    return n;
  }

  short home_ = 0, lib_ = 0;
  bool ready_ = false;
  SwappedPathLists lists_;
};

}  // namespace loader_test
