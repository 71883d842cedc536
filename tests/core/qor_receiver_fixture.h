// The qor receiver made once per test program, and a probe object bound to a
// symbol that keeps the replies it receives.
#pragma once

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/binbuf.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/runtime/qor_receiver.h"
#include "app/receiver/qor_receiver_app.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "kernel_fixture.h"

struct qor_probe {
  t_object ob;
};

// Replies as "int 2", "float 60." and so on, oldest first.
inline std::vector<std::string> &probe_replies() {
  static std::vector<std::string> replies;
  return replies;
}

inline void *qor_probe_int(qor_probe *, t_qor_int v) {
  probe_replies().push_back("int " + std::to_string(v));
  return nullptr;
}

inline void *qor_probe_float(qor_probe *, double v) {
  char text[64];
  snprintf(text, sizeof text, "float %g", v);
  probe_replies().push_back(text);
  return nullptr;
}

inline t_class *qor_probe_class() {
  static t_class *c = [] {
    t_class *k = class_new("qor_reply_probe", nullptr, nullptr, sizeof(qor_probe), nullptr, 0);
    class_addmethod(k, QOR_METHOD(qor_probe_int), "int", A_INT, 0);
    class_addmethod(k, QOR_METHOD(qor_probe_float), "float", A_FLOAT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

// Sends a message to the receiver as message text ("; qor <text>").
inline void qor_send_text(const std::string &text) {
  t_binbuf *b = binbuf_new();
  std::string line = "; qor " + text;
  t_handle h = sysmem_newhandle((t_qor_size)line.size());
  memcpy(*h, line.data(), line.size());
  binbuf_text(b, h, (t_qor_int)line.size());
  binbuf_eval(b, 0, nullptr, nullptr);
  sysmem_freehandle(h);
  object_free(b);
}

class QorReceiverFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    m_obj_init();
    qor_ = qor_receiver();
    ASSERT_NE(qor_, nullptr);
    probe_ = (t_object *)object_alloc(qor_probe_class());
    ASSERT_NE(probe_, nullptr);
    reply_ = gensym("qor_test_reply");
    reply_->s_thing = probe_;
    probe_replies().clear();
  }
  void TearDown() override {
    reply_->s_thing = nullptr;
    object_free(probe_);
  }

  static void send_text(const std::string &text) { qor_send_text(text); }
  // The replies to one getter.
  std::vector<std::string> ask(const char *getter) {
    probe_replies().clear();
    send_text(std::string(getter) + " qor_test_reply");
    return probe_replies();
  }

  t_qor *qor_ = nullptr;
  t_object *probe_ = nullptr;
  t_symbol *reply_ = nullptr;
};
