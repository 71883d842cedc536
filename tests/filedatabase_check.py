"""The file database in the application, read back by Python's sqlite3.

filedatabase_check.py restart QOR FRAMEWORKS: a second start keeps row ids.
filedatabase_check.py kill QOR FRAMEWORKS: a kill -9 during a large scan
leaves a file whose integrity check answers "ok".
filedatabase_check.py together QOR FRAMEWORKS: two instances started at once
with the same home, 20 times, both complete their update without a statement
error, and the file each round adds is in the database."""
import glob
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

TIMEOUT = 60


def layout(folder, qor, frameworks):
    app_folder = os.path.join(folder, "app")
    os.mkdir(app_folder)
    app = os.path.join(app_folder, "Qor")
    shutil.copy2(qor, app)
    built = os.path.dirname(qor)
    shutil.copy2(os.path.join(built, "Info.json"), app_folder)
    shutil.copytree(os.path.join(built, "init"), os.path.join(app_folder, "init"))
    os.mkdir(os.path.join(app_folder, "interfaces"))
    os.mkdir(os.path.join(app_folder, "extensions"))
    shutil.copytree(os.path.join(built, "extensions", "sqlite.qvo"),
                    os.path.join(app_folder, "extensions", "sqlite.qvo"))
    shutil.copytree(frameworks, os.path.join(folder, "Frameworks"))
    return app, app_folder


def make_tree(root, folders, files):
    for i in range(folders):
        d = os.path.join(root, "tree", "f%03d" % i)
        os.makedirs(d)
        for j in range(files):
            with open(os.path.join(d, "file %d's \"%%_#;--.txt" % j), "w") as f:
                f.write("x")


def start(app, home):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env["HOME"] = home
    env["XDG_CONFIG_HOME"] = os.path.join(home, ".config")
    env["XDG_STATE_HOME"] = os.path.join(home, ".state")
    return subprocess.Popen([app], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def wait_for(proc, text):
    deadline = time.time() + TIMEOUT
    seen = []
    while time.time() < deadline:
        line = proc.stdout.readline()
        if not line:
            break
        seen.append(line)
        if text in line:
            return True, seen
    return False, seen


def database(home):
    found = glob.glob(os.path.join(home, ".config", "Qor", "*.db3"))
    return found[0] if found else None


def finish(proc):
    """Waits for the update to complete, then quits: whether it did, and the output."""
    done, seen = wait_for(proc, "Qor: db update complete")
    proc.send_signal(signal.SIGTERM)
    try:
        rest = proc.communicate(timeout=TIMEOUT)[0]
    except subprocess.TimeoutExpired:
        proc.kill()
        rest = proc.communicate()[0]
    return done and proc.returncode == 0, "".join(seen) + (rest or "")


def run_to_completion(app, home):
    return finish(start(app, home))


def installation(folder, qor, frameworks, folders, files):
    """The application laid out in folder with a tree to index, and an empty home."""
    app, app_folder = layout(folder, qor, frameworks)
    make_tree(app_folder, folders, files)
    home = os.path.join(folder, "home")
    os.mkdir(home)
    return app, app_folder, home


def check_file_alone(path):
    """After a clean quit the ".db3" file, copied without its log, holds the tables."""
    wal = path + "-wal"
    if os.path.exists(wal) and os.path.getsize(wal) > 0:
        return "a log of %d bytes is left beside the database" % os.path.getsize(wal)
    with tempfile.TemporaryDirectory(prefix="qor-db3-") as folder:
        copy = os.path.join(folder, "alone.db3")
        shutil.copyfile(path, copy)
        con = sqlite3.connect(copy)
        try:
            files = con.execute("SELECT count(*) FROM files").fetchall()
        except sqlite3.Error as e:
            return "the file alone holds no files table: %s" % e
        finally:
            con.close()
    if files[0][0] == 0:
        return "the file alone holds no files rows"
    return None


def check_restart(qor, frameworks):
    with tempfile.TemporaryDirectory(prefix="qor-filedb-") as folder:
        app, app_folder, home = installation(folder, qor, frameworks, 5, 5)
        rows = []
        for attempt in range(2):
            ok, out = run_to_completion(app, home)
            path = database(home)
            if not ok or not path:
                print(out)
                print("run %d did not complete its update" % attempt)
                return 1
            alone = check_file_alone(path)
            if alone:
                print(alone)
                return 1
            con = sqlite3.connect(path)
            rows.append(con.execute("SELECT file_id, path_id_ext, filename, validity FROM files ORDER BY file_id").fetchall())
            version = con.execute("SELECT value FROM environment WHERE key = 'version'").fetchall()
            integrity = con.execute("PRAGMA integrity_check").fetchall()
            con.close()
            if version != [("6.0.1",)] or integrity != [("ok",)]:
                print("version %r, integrity %r" % (version, integrity))
                return 1
        names = [r[2] for r in rows[0]]
        if rows[0] != rows[1] or "file 0's \"%_#;--.txt" not in names or any(r[3] != 1 for r in rows[1]):
            print("first run: %r\nsecond run: %r" % (rows[0][:20], rows[1][:20]))
            return 1
        # A database of another version is moved aside to ".old" and rebuilt.
        con = sqlite3.connect(path)
        con.execute("UPDATE environment SET value = '5.0' WHERE key = 'version'")
        con.commit()
        con.close()
        ok, out = run_to_completion(app, home)
        con = sqlite3.connect(path)
        version = con.execute("SELECT value FROM environment WHERE key = 'version'").fetchall()
        count = con.execute("SELECT count(*) FROM files").fetchall()
        con.close()
        old = sqlite3.connect(path + ".old").execute("SELECT value FROM environment").fetchall()
        if not ok or version != [("6.0.1",)] or old != [("5.0",)] or count != [(len(rows[0]),)]:
            print(out)
            print("after an old version: %r %r %r" % (version, old, count))
            return 1
    return 0


def check_kill(qor, frameworks):
    with tempfile.TemporaryDirectory(prefix="qor-filedb-") as folder:
        app, app_folder, home = installation(folder, qor, frameworks, 300, 40)
        proc = start(app, home)
        started, seen = wait_for(proc, "Qor: starting db update")
        time.sleep(0.4)
        proc.kill()
        proc.wait()
        path = database(home)
        if not started or not path:
            print("".join(seen))
            print("the update did not start")
            return 1
        con = sqlite3.connect(path)
        integrity = con.execute("PRAGMA integrity_check").fetchall()
        con.close()
        if integrity != [("ok",)]:
            print("integrity after kill -9: %r" % integrity)
            return 1
    return 0


def check_together(qor, frameworks):
    from concurrent.futures import ThreadPoolExecutor
    with tempfile.TemporaryDirectory(prefix="qor-filedb-") as folder:
        app, app_folder, home = installation(folder, qor, frameworks, 5, 5)
        for attempt in range(20):
            added = "round %d.txt" % attempt
            changed = os.path.join(app_folder, "tree", "f000")
            with open(os.path.join(changed, added), "w") as f:
                f.write("x")
            # Folder dates count whole seconds: each round's is another.
            when = time.time() - 100 + attempt
            os.utime(changed, (when, when))
            procs = [start(app, home), start(app, home)]
            with ThreadPoolExecutor(2) as pool:
                results = list(pool.map(finish, procs))
            for ok, out in results:
                errors = [l for l in out.splitlines() if "ERROR" in l or "SQL:" in l]
                if not ok or errors:
                    print(out)
                    print("round %d: an instance %s" % (attempt, "posted %r" % errors if errors else
                                                         "did not complete its update"))
                    return 1
            con = sqlite3.connect(database(home))
            found = con.execute("SELECT validity FROM files WHERE filename = ?", (added,)).fetchall()
            integrity = con.execute("PRAGMA integrity_check").fetchall()
            con.close()
            if found != [(1,)] or integrity != [("ok",)]:
                print("round %d: %r in the database %r, integrity %r" % (attempt, added, found, integrity))
                return 1
    return 0


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "restart":
        return check_restart(sys.argv[2], sys.argv[3])
    if len(sys.argv) == 4 and sys.argv[1] == "together":
        return check_together(sys.argv[2], sys.argv[3])
    if len(sys.argv) == 4 and sys.argv[1] == "kill":
        return check_kill(sys.argv[2], sys.argv[3])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
