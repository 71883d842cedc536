#!/usr/bin/env python3
"""The laid-out umbrella header declares exactly the exported functions; the
check refuses a copy of it that declares one more function or variable, or
one exported function less; the lay-out drops a QOR_API declaration the
export table does not list, with its own comment and padding macro.

Usage: qorapi_header_check.py DECLARED LAY_OUT CLANG HEADERS TABLE
"""
import os
import shutil
import subprocess
import sys
import tempfile

PROBE_HEADER = """\
// A probe.
#pragma once

#define QOR_API

// Makes a symbol.
QOR_API void *gensym(const char *name);

// Not exported, with a comment of its own
// over two lines.
QOR_API void qor_probe_unexported(int a,
                                  int b);  // (a, b)
#define qor_probe_unexported(...) qor_probe_unexported(__VA_ARGS__, 0)

// Shared by a kept and a dropped declaration.
QOR_API void qor_probe_dropped(void);
QOR_API void post(const char *fmt, ...);
"""

PROBE_LAID_OUT = """\
// A probe.
#pragma once

#define QOR_API

// Makes a symbol.
QOR_API void *gensym(const char *name);

// Shared by a kept and a dropped declaration.
QOR_API void post(const char *fmt, ...);
"""


def edited_copy(headers, folder, path, edit):
    """A copy of the laid-out headers in which edit changes the text of path."""
    copy = os.path.join(folder, "headers")
    shutil.rmtree(copy, ignore_errors=True)
    shutil.copytree(headers, copy)
    target = os.path.join(copy, path)
    os.chmod(target, 0o644)
    text = open(target).read()
    changed = edit(text)
    assert changed != text, "the edit of %s changes nothing" % path
    with open(target, "w") as f:
        f.write(changed)
    return copy


def before_last_endif(line):
    return lambda text: text[:text.rindex("#endif")] + line + "\n" + text[text.rindex("#endif"):]


def check_cases(declared, clang, headers, table, folder):
    cases = [
        ("the laid-out header", None, None, None),
        ("a function without an export", "QorAPI.h", before_last_endif("void qor_probe_unexported(void);"),
         "qor_probe_unexported is declared to bundles"),
        ("a C++ overload without an export", "QorAPI.h",
         before_last_endif('#ifdef __cplusplus\nextern "C++" t_symbol *gensym(const char *, int);\n#endif'),
         "is declared to bundles (c++)"),
        ("a variable", "QorAPI.h", before_last_endif("extern int qor_probe_variable;"),
         "qor_probe_variable is declared to bundles"),
        ("an exported function left out", "core/objects/symbol.h",
         lambda text: text.replace("QOR_API t_symbol *gensym(const char *s);\n", ""),
         "does not declare the exported gensym"),
    ]
    failures = 0
    for title, path, edit, expected in cases:
        tree = headers if edit is None else edited_copy(headers, folder, path, edit)
        done = subprocess.run([sys.executable, declared, clang, tree, "check", table], capture_output=True, text=True)
        said = (done.stdout + done.stderr).strip()
        ok = done.returncode == 0 if expected is None else (done.returncode == 1 and expected in said)
        if not ok:
            failures += 1
            print("%s: exit %d\n%s" % (title, done.returncode, said))
    return failures, len(cases)


def lay_out_case(lay_out, table, folder):
    root = os.path.join(folder, "root")
    os.makedirs(os.path.join(root, "probe"))
    with open(os.path.join(root, "QorAPI.h"), "w") as f:
        f.write('#include "probe/probe.h"\n')
    with open(os.path.join(root, "probe", "probe.h"), "w") as f:
        f.write(PROBE_HEADER)
    dest = os.path.join(folder, "laid-out")
    done = subprocess.run([sys.executable, lay_out, "--exports", table, root, os.path.join(root, "QorAPI.h"), dest],
                          capture_output=True, text=True)
    got = open(os.path.join(dest, "probe", "probe.h")).read() if done.returncode == 0 else done.stderr
    if got != PROBE_LAID_OUT:
        print("the lay-out of a probe header gives:\n%s" % got)
        return 1
    return 0


def main():
    declared, lay_out, clang, headers, table = sys.argv[1:6]
    with tempfile.TemporaryDirectory(prefix="qorapi-header-") as folder:
        failures, count = check_cases(declared, clang, headers, table, folder)
        failures += lay_out_case(lay_out, table, folder)
    print("%d passed, %d failed" % (count + 1 - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
