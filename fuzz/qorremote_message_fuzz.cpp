// Fuzz target of the remote-object message reader: the input arrives on a
// socket as a peer would send it, and messages are read until the reader
// fails. Every message read must have a selector; its atoms and content must
// lie within the limits, and the reader must end when the bytes do.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "app/startup/startup_hooks.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/runtime/sysmem.h"
#include "qorremote/qorremote.h"
#include "qorremote/tcpconnection.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  startup_fillhooks();
  fuzz_check(obex_kernel_startup() == QOR_ERR_NONE);
  qorremote_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds)) return 0;
  std::thread peer([&] {
    size_t done = 0;
    while (done < size) {
      ssize_t n = write(fds[1], data + done, size - done);
      if (n <= 0) break;
      done += (size_t)n;
    }
    close(fds[1]);
  });
  t_tcpconnection *c = tcpconnection_newwithsocket(fds[0], nullptr, nullptr);
  fuzz_check(c != nullptr);
  for (int messages = 0;; messages++) {
    fuzz_check((size_t)messages <= size);
    t_symbol *selector = nullptr;
    t_qor_int argc = 0, flags = 0, length = 0;
    t_atom *argv = nullptr;
    char *content = nullptr;
    t_qor_err err = qorremote_readmessage((t_object *)c, &selector, &argc, &argv, &flags, &length, &content);
    if (err) {
      fuzz_check(!selector && !argv && !content && !argc && !length);
      break;
    }
    fuzz_check(selector != nullptr && argc >= 0 && argc <= QORREMOTE_HEADER_LIMIT);
    fuzz_check(length >= 0 && length <= qorremote_getcontentlimit() && (length == 0) == (content == nullptr));
    if (argv) sysmem_freeptr(argv);
    if (content) sysmem_freeptr(content);
  }
  object_free(c);
  peer.join();
  return 0;
}
