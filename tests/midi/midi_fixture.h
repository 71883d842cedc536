// The MIDI test program: a private preferences folder, the kernel, and the
// port manager with the loopback driver from the build's "mididrivers"
// folder. pump() does what the scheduler's poll does with the ring; a Log
// records the ints that reach it, tagged with the outlet they came from.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/startup/startup_hooks.h"
#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/objects/class.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/sched.h"
#include "internals/sysmidi.h"
#include "system/macho/machoglue.h"

namespace midi_test {

inline std::string &prefs_home() {
  static std::string home;
  return home;
}

inline short folder_id(const char *native) {
  short id = 0;
  char file[QOR_FILENAME_CHARS];
  path_frompathname(native, &id, file, sizeof file);
  return id;
}

class MidiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    char tmpl[] = "/tmp/qor_midi_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    prefs_home() = tmpl;
    setenv("XDG_CONFIG_HOME", tmpl, 1);
    startup_fillhooks();
    machoglue_init();
    ASSERT_EQ(obex_kernel_startup(), QOR_ERR_NONE);
    // The application's folder, which holds "mididrivers", and that folder are the search path.
    std::string drivers = QOR_MIDIDRIVERS_DIR;
    path_build(pathlist_search(), folder_id(drivers.substr(0, drivers.rfind('/')).c_str()), 0);
    path_build(pathlist_search(), folder_id(drivers.c_str()), 0);
    sysmidi_init();
    ASSERT_NE(sysmidi_getinstance(), nullptr);
    ASSERT_TRUE(sysmidi_hasdriver());
    sysmidi_openports();
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(prefs_home(), ec);
  }
};

inline ::testing::Environment *const midi_environment = ::testing::AddGlobalTestEnvironment(new MidiEnvironment);

// Takes every packet out of the ring and dispatches it.
inline int pump_once() {
  int n = 0;
  t_sysmidi_port *port = nullptr;
  unsigned char *data = nullptr;
  double stamp = 0;
  t_qor_int length = 0;
  while (sysmidi_rcvpacket(&port, &data, &stamp, &length) == 0) {
    sched_midipacket(port, data, stamp, length);
    ++n;
  }
  return n;
}

// Waits for the loopback's thread to deliver what was sent, then dispatches.
inline void pump() {
  for (int quiet = 0; quiet < 5;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    quiet = pump_once() ? 0 : quiet + 1;
  }
}

struct t_logger {
  t_object ob;
  std::vector<std::string> *log;
  int tag;
};

inline t_class *logger_class() {
  static t_class *c = [] {
    t_class *k = class_new("miditest_log", nullptr, nullptr, sizeof(t_logger), nullptr, A_CANT, 0);
    class_addmethod(k, QOR_METHOD(+[](t_logger *x, t_qor_int n) {
      x->log->push_back(std::to_string(x->tag) + ":" + std::to_string(n));
    }), "int", A_INT, 0);
    class_addmethod(k, QOR_METHOD(+[](t_logger *x) { x->log->push_back(std::to_string(x->tag) + ":bang"); }),
                    "bang", 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

// Connects every outlet of the object to a logger tagged with its number.
class Log {
 public:
  explicit Log(t_object *o) : o_(o) {
    for (t_qor_int i = 0, n = outlet_count(o); i < n; ++i) {
      t_logger *l = (t_logger *)object_alloc(logger_class());
      l->log = &lines;
      l->tag = (int)i;
      outlet_add(outlet_nth(o, i), l);
      loggers_.push_back(&l->ob);
    }
  }
  ~Log() {
    if (o_) object_free(o_);
    for (t_object *l : loggers_) object_free(l);
  }
  t_object *obj() const { return o_; }
  std::vector<std::string> lines;

 private:
  t_object *o_;
  std::vector<t_object *> loggers_;
};

}  // namespace midi_test
