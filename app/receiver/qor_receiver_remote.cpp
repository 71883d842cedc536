// Receiver messages that start and stop the remote-object server.
#include "app/receiver/qor_receiver_groups.h"
#include "qorremote/qorserver.h"

namespace {

// Starts the one server; while it runs, a further start does nothing.
void *qor_startqorserver(t_qor *x, t_symbol *s, t_qor_int argc, t_atom *argv) {
  if (argc < 1 || !argv || qorserver_instance()) return nullptr;
  if (t_qorserver *server = qorserver_new()) qorserver_start(server, s, 1, argv);
  return nullptr;
}

void *qor_stopqorserver(t_qor *x) {
  qorserver_free(qorserver_instance());
  return nullptr;
}

}  // namespace

const qor_message g_qor_remote_messages[] = {
    {"startqorserver", QOR_METHOD(qor_startqorserver), {A_GIMME}},
    {"stopqorserver", QOR_METHOD(qor_stopqorserver), {}},
    {nullptr, nullptr, {}},
};
