#!/usr/bin/env python3
"""A Python peer of the remote-object server, written apart from the kernel.

    qorremote_check.py tcp|local|ipc TOOL

tcp, local: starts `TOOL serve` on a free port or a socket name and checks that
good requests are answered, other classes refused, and that bad peers (no or a
wrong token, huge headers, huge or short content, binary bytes, 64 idle
connections) get no response while the server neither grows nor stops
answering, and that 40 silent peers or 64 that send one byte and wait do not
starve good requests. ipc: shared memory and semaphores of the kernel seen from here,
and a launched program's one document argument.
"""
import json
import os
import random
import socket
import stat
import subprocess
import sys
import tempfile
import time

HEADER_MS = 300  # the server's header time-out for these checks


def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)


def check(cond, msg):
    if not cond:
        fail(msg)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Peer:
    def __init__(self, tool, transport):
        self.transport = transport
        # The folder any peer of this user looks in.
        self.folder = "/tmp/com.karvo93.%d" % os.geteuid()
        self.port = free_port() if transport == "tcp" else None
        self.name = "checksock-%d" % os.getpid()
        param = str(self.port) if self.port else self.name
        self.proc = subprocess.Popen([tool, "serve", param, str(HEADER_MS)], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        check(line.startswith("ready"), "server did not start: %r" % line)
        self.token = None
        if self.port:
            with open(os.path.join(self.folder, "remote-%d.token" % self.port)) as f:
                self.token = f.read()
            check(len(self.token) == 32, "token of 128 bits in hex")

    def stop(self):
        self.proc.stdin.close()
        out = self.proc.stdout.read()
        self.proc.wait(timeout=30)
        check("stopped" in out, "server stops when its input closes")
        if self.port:
            check(not os.path.exists(os.path.join(self.folder, "remote-%d.token" % self.port)),
                  "token file removed on stop")

    def open(self):
        if self.port:
            s = socket.create_connection(("127.0.0.1", self.port), timeout=5)
        else:
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            s.settimeout(5)
            s.connect(os.path.join(self.folder, self.name))
        return s

    def header(self, rest, token=True):
        """A request header; the token goes just before "message "."""
        auth = ("auth %s " % self.token).encode() if (token and self.token) else b""
        at = rest.index(b"message ")
        return b"remote " + rest[:at] + auth + rest[at:]

    def ask(self, selector, atoms=""):
        body = b"message " + selector.encode() + ((b" " + atoms.encode() + b"\0") if atoms else b"")
        return self.exchange(self.header(body) + b"\r\n")

    def exchange(self, data, wait=5.0):
        s = self.open()
        s.settimeout(wait)
        try:
            s.sendall(data)
        except OSError:
            pass
        got = b""
        try:
            while b"\r\n" not in got:
                chunk = s.recv(4096)
                if not chunk:
                    break
                got += chunk
        except socket.timeout:
            got += b"<timeout>"
        s.close()
        return got

    def rss_kb(self):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0


def atoms_of(response, selector):
    prefix = ("remote message %s " % selector).encode()
    check(response.startswith(prefix), "response %r to %s" % (response, selector))
    return response[len(prefix):].split(b"\0")[0].decode().split()


def good_requests(p):
    made = atoms_of(p.ask("object_new_typed", '"nobox" "dictionary"'), "object_new_typed_response")
    check(made[0] == "0" and int(made[1]) > 0, "a dictionary is made: %r" % made)
    probe = atoms_of(p.ask("object_new_typed", '"nobox" "remoteprobe"'), "object_new_typed_response")
    check(probe[0] == "0", "a probe is made")
    pid = probe[1]
    check(atoms_of(p.ask("object_method_typed", '%s "echo" 42' % pid), "object_method_typed_response") == ["0", "42"],
          "echo answers its atom")
    check(atoms_of(p.ask("object_attr_setvalueof", '%s "value" 9' % pid), "object_attr_setvalueof_response") == ["0"],
          "attribute set")
    check(atoms_of(p.ask("object_attr_getvalueof", '%s "value"' % pid), "object_attr_getvalueof_response") == ["0", "9"],
          "attribute read back")
    got = atoms_of(p.ask("object_get", '"shared"'), "object_get_response")
    check(got[0] == "0" and int(got[1]) > int(pid), "the shared dictionary is found under a new id")
    check(atoms_of(p.ask("object_free", made[1]), "object_free_response") == ["0"], "freed")
    # Classes outside the allow-list, made or found, and ids of nothing.
    check(atoms_of(p.ask("object_new_typed", '"nobox" "hashtab"'), "object_new_typed_response") == ["-1", "0"],
          "hashtab refused")
    check(atoms_of(p.ask("object_get", '"qor"'), "object_get_response") == ["-1", "0"], "the qor receiver refused")
    check(atoms_of(p.ask("object_method_typed", '%s "echo" 1' % made[1]), "object_method_typed_response") == ["-1"],
          "a freed id reaches nothing")


def answered_again(p):
    """A good request is answered (idle peers may still be letting go of their slots)."""
    for _ in range(100):
        r = p.ask("object_get", '"shared"')
        if r.startswith(b"remote message object_get_response 0 "):
            return
        time.sleep(0.05)
    fail("a good request is no longer answered")


def bad_peers(p):
    rnd = random.Random(7)
    cases = [
        ("a 100,000-byte header", p.header(b"message object_get \"" + b"a" * 100000 + b"\"\0") + b"\r\n"),
        ("content-length 4294967295", p.header(b"content-length 4294967295 message object_get \"shared\"\0") + b"\r\n"),
        ("content cut short", p.header(b"content-length 100 message object_get \"shared\"\0") + b"\r\n" + b"x" * 10),
        ("binary bytes", bytes(rnd.randrange(256) for _ in range(3000))),
        ("a line that never ends", b"remote message object_get"),
    ]
    if p.token:
        cases += [
            ("no token", p.header(b"message object_get \"shared\"\0", token=False) + b"\r\n"),
            ("a wrong token", b"remote auth " + b"0" * 32 + b" message object_get \"shared\"\0\r\n"),
            ("a token of the wrong length", b"remote auth abc message object_get \"shared\"\0\r\n"),
        ]
    for what, data in cases:
        s = p.open()
        try:
            s.sendall(data)
            if what == "content cut short":
                s.shutdown(socket.SHUT_WR)
        except OSError:
            pass
        s.settimeout(HEADER_MS / 1000.0 + 5)
        got = b""
        try:
            while True:
                chunk = s.recv(4096)
                if not chunk:
                    break
                got += chunk
        except (socket.timeout, ConnectionResetError):
            pass
        s.close()
        check(got == b"", "%s gets no response: %r" % (what, got[:80]))
    # 64 idle connections wait, without a thread, until their time runs out.
    idle = [p.open() for _ in range(64)]
    deadline = time.time() + HEADER_MS / 1000.0 + 10
    for s in idle:
        s.settimeout(max(0.1, deadline - time.time()))
        try:
            check(s.recv(1) == b"", "an idle connection gets no response")
        except socket.timeout:
            fail("an idle connection stays open past the header time-out")
        except ConnectionResetError:
            pass
        s.close()


def flood(p, count, first, what):
    """count peers that send first and then wait stay connected (each
    reconnects once closed) while 100 good requests are made: at least 95 are
    answered within 5 s each."""
    import threading
    stop = threading.Event()

    def bad_peer():
        while not stop.is_set():
            try:
                s = p.open()
                if first:
                    s.sendall(first)
                s.settimeout(0.5)
                while not stop.is_set():
                    try:
                        if s.recv(1) == b"":
                            break
                    except socket.timeout:
                        continue
                s.close()
            except OSError:
                time.sleep(0.01)

    peers = [threading.Thread(target=bad_peer, daemon=True) for _ in range(count)]
    for t in peers:
        t.start()
    time.sleep(0.5)
    answered = 0
    for _ in range(100):
        r = p.exchange(p.header(b'message object_get "shared"\0') + b"\r\n", wait=5.0)
        answered += r.startswith(b"remote message object_get_response 0 ")
    stop.set()
    for t in peers:
        t.join(timeout=10)
    print("answered %d of 100 good requests beside %d %s peers" % (answered, count, what))
    check(answered >= 95, "good requests are answered beside %d %s peers: %d of 100" % (count, what, answered))


# Peers that starve no good request: (how many, what each sends first, what they are).
FLOODS = [
    (40, b"", "silent"),
    (64, b"r", "one-byte"),
]


def main():
    mode, tool = sys.argv[1], sys.argv[2]
    if mode == "ipc":
        return ipc(tool)
    p = Peer(tool, mode)
    try:
        if p.port:
            listening = []
            for table in ("/proc/net/tcp", "/proc/net/tcp6"):
                if not os.path.exists(table):
                    continue
                with open(table) as f:
                    for line in list(f)[1:]:
                        local, state = line.split()[1], line.split()[3]
                        if state == "0A" and int(local.split(":")[1], 16) == p.port:
                            listening.append(local.split(":")[0])
            check(listening == ["0100007F"], "listens on 127.0.0.1 only: %r" % listening)
        else:
            socket_path = os.path.join(p.folder, p.name)
            check(stat.S_ISSOCK(os.lstat(socket_path).st_mode), "the socket lies at %s" % socket_path)
            check(stat.S_IMODE(os.lstat(socket_path).st_mode) == 0o600, "socket 0600")
        check(stat.S_IMODE(os.lstat(p.folder).st_mode) == 0o700, "runtime folder 0700")
        good_requests(p)
        for count, first, what in FLOODS:
            flood(p, count, first, what)
        start = p.rss_kb()
        bad_peers(p)
        answered_again(p)
        # Threads take their memory arenas in the first rounds; later rounds add nothing.
        sizes = [start]
        for _ in range(4):
            bad_peers(p)
            answered_again(p)
            sizes.append(p.rss_kb())
        print("rss kB after each round of bad peers: %r" % sizes)
        check(max(sizes[3:]) - sizes[2] < 8192, "the server does not grow with bad peers")
        check(p.proc.poll() is None, "the server still runs")
        good_requests(p)
    finally:
        if p.proc.poll() is None:
            p.stop()
    print("1 passed, 0 failed")


def ipc(tool):
    tag = str(os.getpid())
    shm, sem = "/qorcheck-" + tag, "/qorchecksem-" + tag
    proc = subprocess.Popen([tool, "shmem", shm, sem], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    check(proc.stdout.readline().startswith("ready"), "shared memory made")
    try:
        import mmap
        path = "/dev/shm" + shm
        check(stat.S_IMODE(os.stat(path).st_mode) == 0o600, "shared memory 0600")
        check(stat.S_IMODE(os.stat("/dev/shm/sem." + sem[1:]).st_mode) == 0o600, "semaphore 0600")
        with open(path, "rb") as f:
            m = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
            check(m[:16] == b"qor shared bytes", "the kernel's bytes are in the mapping: %r" % m[:16])
            check(len(m) == 4096, "the whole segment")
            m.close()
    finally:
        proc.stdin.close()
        proc.wait(timeout=30)
    # A document with ";" and blanks reaches a launched program as one argument.
    folder = tempfile.mkdtemp(prefix="qorlaunch-")
    program = os.path.join(folder, "program.py")
    out = os.path.join(folder, "args.json")
    with open(program, "w") as f:
        f.write("#!%s\nimport json, sys\njson.dump(sys.argv[1:], open(%r, 'w'))\n" % (sys.executable, out))
    os.chmod(program, 0o755)
    document = 'one; two  "three" $HOME `x` & four'
    run = subprocess.run([tool, "launch", program, document], capture_output=True, text=True, timeout=60)
    check(run.returncode == 0, "launched: %r" % run.stdout)
    check("ended 1 running 0" in run.stdout, "the watcher fired once and the child is not running: %r" % run.stdout)
    with open(out) as f:
        check(json.load(f) == [document], "one argument")
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
