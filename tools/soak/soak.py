#!/usr/bin/env python3
"""The soak run's helpers; tools/soak.sh starts them.

  soak.py setup    RUN.json ...  makes the folders, task files, the monitor's settings and the wrapper's settings
  soak.py generate RUN.json      changes files in the watched folders until the run's time is up
  soak.py sample   RUN.json PID  samples the monitor's memory, descriptors, threads, children, windows, settings
  soak.py settled  RUN.json PID  exit 0 when every change is backed up and nothing runs any more
  soak.py check    RUN.json      the final checks; writes summary.txt, exit 1 on FAIL

Only the standard library: it runs wherever Python 3 does.
"""

import argparse
import hashlib
import json
import math
import os
import random
import re
import shutil
import signal
import statistics
import subprocess
import sys
import time
from pathlib import Path

# ----------------------------------------------------------------------------------------------------------------
# The watched folders. Six watch their whole tree (three of them also see folder renames), two only themselves;
# names with a blank and a non-ASCII letter, as users' folders have them.

FOLDERS = [
    # name, whole tree, folder names watched (and renamed by the generator)
    ("w1", True, False),
    ("w2 Ablage", True, False),
    ("w3-Bücher", True, False),
    ("w4", True, True),
    ("w5", True, True),
    ("w6 Fotos", True, True),
    ("w7", False, False),
    ("w8-flach", False, False),
]
WATCH_FILES_WRITES = 17  # file names and last-write times, what a new task watches
WATCH_FILES_DIRS_WRITES = 19  # and folder names

TOP_DIRS = ["d1", "d2", "Unterordner ä", "d 4"]
NESTED_DIRS = ["n1", "n2"]
SMALL_NAMES = [
    ("Datei %02d ö.txt" % i) if i % 7 == 0 else ("s%02d.dat" % i) if i % 11 == 0 else ("s%02d.txt" % i)
    for i in range(40)
]
BIG_NAMES = ["big0.bin", "big1.bin", "big2.bin"]
SAVE_TMP = "~save.tmp"  # where an editor-like save writes before it renames over the file
SMALL_MAX = 64 * 1024
BIG_MIN, BIG_MAX = 512 * 1024, 3 * 1024 * 1024

# Kestrova's log markers.
SECTION_MARKER = "Kestrova -"
ERROR_MARKER = "  *** "


def now():
    return time.time()


def load(run_file):
    with open(run_file, encoding="utf-8") as f:
        return json.load(f)


def write_ini(path, sections, unicode=False):
    """An INI file in UTF-8, or with unicode as the monitor keeps its own: UTF-16 LE with its mark and "[Unicode]"."""
    lines = ["[Unicode]"] if unicode else []
    for name, values in sections:
        lines.append("[%s]" % name)
        lines += ["%s=%s" % (k, v) for k, v in values]
    text = "\r\n".join(lines) + "\r\n"
    Path(path).write_bytes(b"\xff\xfe" + text.encode("utf-16-le") if unicode else text.encode("utf-8"))


def read_ini(path):
    """Sections of an INI file as the monitor writes it (UTF-16 with its mark) or as we wrote it (UTF-8)."""
    data = Path(path).read_bytes()
    if data.startswith(b"\xff\xfe") or data.startswith(b"\xfe\xff"):
        text = data.decode("utf-16")
    else:
        text = data.decode("utf-8", errors="replace")
    sections = {}
    current = None
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            current = sections.setdefault(line[1:-1], {})
        elif current is not None and "=" in line:
            key, value = line.split("=", 1)
            current[key.strip()] = value.strip()
    return sections


def monitor_sections(ini):
    return {name: values for name, values in ini.items() if re.fullmatch(r"Monitor\d\d", name)}


# ----------------------------------------------------------------------------------------------------------------
# setup


def cmd_setup(a):
    out = Path(a.out)
    data = out / "data"
    home = out / "home"
    folders = []
    for d in ["src", "dst", "tasks"]:
        (data / d).mkdir(parents=True, exist_ok=True)
    for sub in [".config/Kestrova6", ".local/share", ".cache", ".local/state", "runtime", "etc-xdg", "Documents"]:
        (home / sub).mkdir(parents=True, exist_ok=True)
    os.chmod(home / "runtime", 0o700)
    for index, (name, subtree, dirs) in enumerate(FOLDERS):
        src, dst, task = data / "src" / name, data / "dst" / name, data / "tasks" / (name + ".buj")
        src.mkdir(exist_ok=True)
        write_ini(task, [("Global", [("Source", src), ("Destination", dst), ("LogName", "%taskname%.log")])])
        folders.append(
            {
                "index": index,
                "name": name,
                "src": str(src),
                "dst": str(dst),
                "task": str(task),
                "subtree": subtree,
                "dir_renames": dirs,
                "watches": WATCH_FILES_DIRS_WRITES if dirs else WATCH_FILES_WRITES,
            }
        )
    settings = home / ".config/Kestrova6/KsMon.ini"
    sections = [("Config", [("Interval", a.interval), ("SysTray", 1), ("Count", len(folders))])]
    for f in folders:
        sections.append(
            (
                "Monitor%02d" % f["index"],
                [
                    ("Directory", f["src"]),
                    ("BackupTask", f["task"]),
                    ("Enabled", 1),
                    ("Watches", f["watches"]),
                    ("SubTree", 1 if f["subtree"] else 0),
                ],
            )
        )
    write_ini(settings, sections, unicode=True)

    work = out / "work"
    (work / "locks").mkdir(parents=True, exist_ok=True)
    (out / "kestrova").mkdir(exist_ok=True)
    run = {
        "out": str(out),
        "seed": a.seed,
        "duration": a.duration,
        "interval": a.interval,
        "sample_every": a.sample_every,
        "budget": a.budget_mb * 1024 * 1024,
        "home": str(home),
        "settings": str(settings),
        "logdir": str(home / ".config/Kestrova6"),
        "folders": folders,
        "oplog": str(out / "ops.tsv"),
        "runs": str(out / "runs.tsv"),
        "runs_out": str(out / "kestrova"),
        "samples": str(out / "samples.tsv"),
        "events": str(out / "events.tsv"),
        "ksmon_log": str(out / "ksmon.log"),
        "end": str(out / "end.json"),
        "summary": str(out / "summary.txt"),
        "faults_off": str(work / "faults-off"),
        "hang_max": a.hang_max,
        "expected_args": ["/force", "/hide", "/status:behind", "/nosound", "/wait:2"],
    }
    conf = {
        "real": a.real,
        "runs": run["runs"],
        "outdir": run["runs_out"],
        "locks": str(work / "locks"),
        "seed": a.seed,
        "fail": a.fail,
        "hang": a.hang,
        "kill": a.kill,
        "hang_min": a.hang_min,
        "hang_max": a.hang_max,
        "faults_off": run["faults_off"],
    }
    Path(a.wrapper_dir, "wrapper.conf").write_text("".join("%s=%s\n" % kv for kv in conf.items()), encoding="utf-8")
    Path(out / "run.json").write_text(json.dumps(run, indent=1, ensure_ascii=False), encoding="utf-8")


# ----------------------------------------------------------------------------------------------------------------
# generate


class Generator:
    """Random creates, edits, renames and deletes in the watched folders, in bursts, trickles and quiet spells.
    It is the only writer there, so it keeps the folders' contents in memory instead of listing them."""

    def __init__(self, run):
        self.run = run
        self.rng = random.Random(run["seed"])
        self.folders = run["folders"]
        self.files = [dict() for _ in self.folders]  # relative path -> size
        self.dirs = [set([""]) for _ in self.folders]
        self.total = 0
        self.count = 0
        self.stop = False
        self.log = open(run["oplog"], "a", encoding="utf-8", buffering=1)
        if self.log.tell() == 0:
            self.log.write("n\tt\tfolder\top\tpath\tto\tsize\n")

    # -- helpers

    def note(self, t, fi, op, path, to="", size=""):
        self.count += 1
        self.log.write("%d\t%.6f\t%d\t%s\t%s\t%s\t%s\n" % (self.count, t, fi, op, path, to, size))

    def abs(self, fi, rel):
        return os.path.join(self.folders[fi]["src"], rel)

    def small_size(self):
        return int(math.exp(self.rng.uniform(0, math.log(SMALL_MAX + 1)))) - 1

    def content(self, size):
        return self.rng.randbytes(size)

    def is_big(self, rel):
        return os.path.basename(rel) in BIG_NAMES

    def free_name(self, fi, d, pool):
        names = [n for n in pool if os.path.join(d, n) not in self.files[fi]]
        return os.path.join(d, self.rng.choice(names)) if names else None

    def pick_file(self, fi, small_only=False):
        files = [p for p in self.files[fi] if not (small_only and self.is_big(p))]
        return self.rng.choice(files) if files else None

    def set_size(self, fi, rel, size):
        self.total += size - self.files[fi].get(rel, 0)
        self.files[fi][rel] = size

    def forget(self, fi, rel):
        self.total -= self.files[fi].pop(rel, 0)

    def new_size(self, rel):
        return self.rng.randint(BIG_MIN, BIG_MAX) if self.is_big(rel) else self.small_size()

    def fill(self, fi, rel, op):
        """Gives the file new content of a new size."""
        size = self.new_size(rel)
        t = self.write(fi, rel, size)
        self.set_size(fi, rel, size)
        self.note(t, fi, op, rel, size=size)
        return True

    def write(self, fi, rel, size, mode="wb"):
        """Writes size random bytes (appends them with mode "ab"); returns the time the change began."""
        t = now()
        with open(self.abs(fi, rel), mode) as f:
            f.write(self.content(size))
        return t

    # -- operations; each returns False when it has nothing to work on

    def op_create(self, fi):
        top_only = not self.folders[fi]["subtree"]
        d = "" if top_only else self.rng.choice(sorted(self.dirs[fi]))
        big = d == "" and self.rng.random() < 0.02 and self.total < self.run["budget"] * 0.7
        rel = self.free_name(fi, d, BIG_NAMES if big else SMALL_NAMES)
        if rel is None:
            return False
        return self.fill(fi, rel, "create")

    def op_append(self, fi):
        rel = self.pick_file(fi)
        if rel is None:
            return False
        limit = BIG_MAX if self.is_big(rel) else SMALL_MAX
        add = min(self.rng.randint(1, 16 * 1024), max(0, limit - self.files[fi][rel]))
        if add == 0:
            return self.op_overwrite(fi)
        t = self.write(fi, rel, add, "ab")
        self.set_size(fi, rel, self.files[fi][rel] + add)
        self.note(t, fi, "append", rel, size=self.files[fi][rel])
        return True

    def op_overwrite(self, fi):
        rel = self.pick_file(fi)
        if rel is None:
            return False
        return self.fill(fi, rel, "overwrite")

    def op_replace(self, fi):
        """An editor's save: the new content goes to a temporary file that is renamed over the old one."""
        rel = self.pick_file(fi)
        if rel is None:
            return False
        size = self.new_size(rel)
        tmp = os.path.join(os.path.dirname(rel), SAVE_TMP)
        t = self.write(fi, tmp, size)
        os.replace(self.abs(fi, tmp), self.abs(fi, rel))
        self.set_size(fi, rel, size)
        self.note(t, fi, "replace", tmp, rel, size)
        return True

    def op_rename(self, fi):
        rel = self.pick_file(fi)
        if rel is None:
            return False
        d = os.path.dirname(rel)
        pool = BIG_NAMES if self.is_big(rel) else SMALL_NAMES
        if self.rng.random() < 0.2:
            to = os.path.join(d, self.rng.choice(pool))  # over an existing file now and then
            if to == rel:
                return False
        else:
            to = self.free_name(fi, d, pool)
            if to is None:
                return False
        t = now()
        os.rename(self.abs(fi, rel), self.abs(fi, to))
        size = self.files[fi][rel]
        self.forget(fi, rel)
        self.forget(fi, to)
        self.set_size(fi, to, size)
        self.note(t, fi, "rename", rel, to, size)
        return True

    def op_move(self, fi):
        """A file into another subfolder, under the same or another name."""
        if not self.folders[fi]["subtree"] or len(self.dirs[fi]) < 2:
            return False
        rel = self.pick_file(fi, small_only=True)
        if rel is None:
            return False
        d = self.rng.choice(sorted(self.dirs[fi] - {os.path.dirname(rel)}))
        to = os.path.join(d, os.path.basename(rel))
        if to in self.files[fi]:
            to = self.free_name(fi, d, SMALL_NAMES)
            if to is None:
                return False
        t = now()
        os.rename(self.abs(fi, rel), self.abs(fi, to))
        size = self.files[fi][rel]
        self.forget(fi, rel)
        self.set_size(fi, to, size)
        self.note(t, fi, "move", rel, to, size)
        return True

    def op_delete(self, fi):
        rel = self.pick_file(fi)
        if rel is None:
            return False
        t = now()
        os.remove(self.abs(fi, rel))
        self.forget(fi, rel)
        self.note(t, fi, "delete", rel)
        return True

    def op_mkdir(self, fi):
        if not self.folders[fi]["subtree"]:
            return False
        candidates = [n for n in TOP_DIRS if n not in self.dirs[fi]]
        for top in self.dirs[fi]:
            if top and os.sep not in top:
                candidates += [os.path.join(top, n) for n in NESTED_DIRS if os.path.join(top, n) not in self.dirs[fi]]
        if not candidates:
            return False
        rel = self.rng.choice(candidates)
        t = now()
        os.mkdir(self.abs(fi, rel))
        self.dirs[fi].add(rel)
        self.note(t, fi, "mkdir", rel)
        return True

    def inside(self, rel, d):
        return rel == d or rel.startswith(d + os.sep)

    def op_rmtree(self, fi):
        dirs = sorted(d for d in self.dirs[fi] if d)
        if not dirs:
            return False
        d = self.rng.choice(dirs)
        t = now()
        shutil.rmtree(self.abs(fi, d))
        gone = [p for p in self.files[fi] if self.inside(p, d)]
        for rel in gone:
            self.forget(fi, rel)
        self.dirs[fi] = {x for x in self.dirs[fi] if not self.inside(x, d)}
        self.note(t, fi, "rmtree", d, size=len(gone))  # how many files went with it
        return True

    def op_dirrename(self, fi):
        if not self.folders[fi]["dir_renames"]:
            return False
        dirs = sorted(d for d in self.dirs[fi] if d)
        if not dirs:
            return False
        d = self.rng.choice(dirs)
        parent = os.path.dirname(d)
        pool = NESTED_DIRS if parent else TOP_DIRS
        names = [n for n in pool if os.path.join(parent, n) not in self.dirs[fi]]
        if not names:
            return False
        to = os.path.join(parent, self.rng.choice(names))
        t = now()
        os.rename(self.abs(fi, d), self.abs(fi, to))
        moved = {}
        for rel in [p for p in self.files[fi] if self.inside(p, d)]:
            moved[to + rel[len(d) :]] = self.files[fi].pop(rel)
        self.files[fi].update(moved)
        self.dirs[fi] = {(to + x[len(d) :]) if self.inside(x, d) else x for x in self.dirs[fi]}
        self.note(t, fi, "dirrename", d, to)
        return True

    OPS = [
        ("create", 24),
        ("append", 14),
        ("overwrite", 13),
        ("replace", 9),
        ("rename", 10),
        ("move", 8),
        ("delete", 14),
        ("mkdir", 4),
        ("rmtree", 1),
        ("dirrename", 3),
    ]

    def one_op(self, fi):
        names = [n for n, _ in self.OPS]
        weights = [w for _, w in self.OPS]
        if self.total > self.run["budget"]:
            weights[names.index("delete")] *= 6
            weights[names.index("create")] //= 4
        for _ in range(8):
            op = self.rng.choices(names, weights)[0]
            if getattr(self, "op_" + op)(fi):
                return

    # -- the schedule

    def sleep_until(self, t):
        while not self.stop and now() < t:
            time.sleep(min(0.5, max(0, t - now())))

    def main(self, deadline):
        n = len(self.folders)
        # First every folder gets some files, so that there is something to edit, rename and delete.
        for _ in range(25):
            for fi in range(n):
                self.op_create(fi)
        while not self.stop and now() < deadline:
            kind = self.rng.choices(["burst", "trickle", "quiet"], [35, 35, 30])[0]
            if kind == "burst":
                focus = self.rng.sample(range(n), self.rng.randint(1, 3)) if self.rng.random() < 0.7 else list(range(n))
                for i in range(self.rng.randint(100, 400)):
                    if self.stop or now() >= deadline:
                        break
                    self.one_op(self.rng.choice(focus))
                    if i % 50 == 49:
                        time.sleep(self.rng.uniform(0, 0.02))
            elif kind == "trickle":
                end = min(deadline, now() + self.rng.uniform(5, 40))
                while not self.stop and now() < end:
                    self.one_op(self.rng.randrange(n))
                    self.sleep_until(min(end, now() + self.rng.uniform(0.1, 2)))
            else:
                self.sleep_until(min(deadline, now() + self.rng.uniform(2, 60)))
        self.log.close()


def cmd_generate(a):
    run = load(a.run)
    gen = Generator(run)

    def stop(*_):
        gen.stop = True

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    gen.main(now() + run["duration"])


# ----------------------------------------------------------------------------------------------------------------
# sample


def proc_children(pid):
    """(pid, state) of every child of pid."""
    result = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rfind(")") + 2 :].split()
        if int(fields[1]) == pid:
            result.append((int(entry), fields[0]))
    return result


def proc_status(pid):
    values = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            values[key] = value.strip()
    return values


INOTIFY_WATCH = re.compile(r"^inotify wd:\S+ ino:([0-9a-f]+) ", re.M)


def proc_fds(pid):
    """Descriptor counts by kind, and the inodes that the process's inotify instances watch."""
    kinds = {"total": 0, "inotify": 0, "pidfd": 0, "watches": 0, "watched": set()}
    for fd in os.listdir("/proc/%d/fd" % pid):
        kinds["total"] += 1
        try:
            target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
        except OSError:
            continue
        if target == "anon_inode:inotify":
            kinds["inotify"] += 1
            try:
                with open("/proc/%d/fdinfo/%s" % (pid, fd)) as f:
                    inodes = [int(x, 16) for x in INOTIFY_WATCH.findall(f.read())]
            except OSError:
                continue
            kinds["watches"] += len(inodes)
            kinds["watched"].update(inodes)
        elif target == "anon_inode:[pidfd]":
            kinds["pidfd"] += 1
    return kinds


def folder_inodes(folder):
    """Inode -> relative path of the folder itself and, when its whole tree is watched, of every folder below."""
    result = {}
    try:
        result[os.stat(folder["src"]).st_ino] = "."
    except OSError:
        return result
    if folder["subtree"]:
        for dirpath, dirnames, _ in os.walk(folder["src"]):
            for name in dirnames:
                path = os.path.join(dirpath, name)
                try:
                    result[os.lstat(path).st_ino] = os.path.relpath(path, folder["src"])
                except OSError:
                    pass
    return result


def visible_windows():
    """Visible top-level windows of the monitor, but its tray icon: (id, name, width, height, window type)."""
    try:
        ids = subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--class", "KsMon"], capture_output=True, text=True, timeout=20
        ).stdout.split()
    except subprocess.TimeoutExpired:
        return [("?", "xdotool did not answer", 0, 0)]
    result = []
    for w in ids:
        geo = subprocess.run(["xdotool", "getwindowgeometry", "--shell", w], capture_output=True, text=True).stdout
        size = dict(line.split("=", 1) for line in geo.split() if "=" in line)
        width, height = int(size.get("WIDTH", 0)), int(size.get("HEIGHT", 0))
        if width <= 32 and height <= 32:
            continue
        name = subprocess.run(["xdotool", "getwindowname", w], capture_output=True, text=True).stdout.strip()
        types = subprocess.run(["xprop", "-id", w, "_NET_WM_WINDOW_TYPE"], capture_output=True, text=True).stdout
        kind = ",".join(re.findall(r"(?<![A-Z])_NET_WM_WINDOW_TYPE_(\w+)", types)).lower() or "unknown"
        result.append((w, name, width, height, kind))
    return result


def cmd_sample(a):
    run = load(a.run)
    pid = a.pid
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    start = now()
    samples = open(run["samples"], "a", encoding="utf-8", buffering=1)
    if samples.tell() == 0:
        samples.write("t\telapsed\trss_kb\tfds\tthreads\tinotify\twatches\tunwatched\tpidfds\tchildren\tzombies\n")
    events = open(run["events"], "a", encoding="utf-8", buffering=1)
    if events.tell() == 0:
        events.write("t\tkind\tdetail\n")

    def event(kind, detail):
        events.write("%.3f\t%s\t%s\n" % (now(), kind, detail))

    zombie_since = {}
    unwatched_before = set()  # (folder, inode) not watched at the last sample
    unwatched_said = set()
    zombie_said = set()
    windows_said = set()
    settings_seen = {}
    settings_mtime = None
    linger = run["interval"] + 5
    next_sample = start
    tick = 0
    while not stop:
        t = now()
        if not os.path.exists("/proc/%d" % pid):
            event("ksmon-gone", "the monitor's process is gone")
            break
        try:
            children = proc_children(pid)
            zombies = [c for c, state in children if state == "Z"]
            for z in zombies:
                zombie_since.setdefault(z, t)
                if t - zombie_since[z] > linger and z not in zombie_said:
                    zombie_said.add(z)
                    event("zombie", "child %d stayed a zombie for more than %d s" % (z, linger))
            zombie_since = {z: s for z, s in zombie_since.items() if z in zombies}
            if t >= next_sample:
                next_sample += run["sample_every"]
                status = proc_status(pid)
                fds = proc_fds(pid)
                # A folder that no watch covers at two samples in a row is not a folder just made that the
                # watcher has yet to reach: its changes go unseen.
                unwatched = set()
                for folder in run["folders"]:
                    for inode, rel in folder_inodes(folder).items():
                        if inode not in fds["watched"]:
                            unwatched.add((folder["index"], inode))
                            if (folder["index"], inode) in unwatched_before and (folder["index"], inode) not in unwatched_said:
                                unwatched_said.add((folder["index"], inode))
                                event("unwatched", "%s/%s has had no watch for %d s and more" % (folder["name"], rel, run["sample_every"]))
                unwatched_before = unwatched
                samples.write(
                    "%.3f\t%.1f\t%s\t%d\t%s\t%d\t%d\t%d\t%d\t%d\t%d\n"
                    % (
                        t,
                        t - start,
                        status["VmRSS"].split()[0],
                        fds["total"],
                        status["Threads"],
                        fds["inotify"],
                        fds["watches"],
                        len(unwatched),
                        fds["pidfd"],
                        len(children),
                        len(zombies),
                    )
                )
            if tick % 2 == 0:
                for w, name, width, height, kind in visible_windows():
                    if w not in windows_said:
                        windows_said.add(w)
                        event("window", "%s\t%s\t\"%s\" %dx%d" % (kind, w, name, width, height))
            mtime = os.stat(run["settings"]).st_mtime_ns
            if mtime != settings_mtime:
                settings_mtime = mtime
                for section, values in monitor_sections(read_ini(run["settings"])).items():
                    state = (values.get("LastBackup", ""), values.get("LastResult", ""), values.get("Pending", ""))
                    if settings_seen.get(section) != state:
                        settings_seen[section] = state
                        event("settings", "%s\t%s\t%s\t%s\t%s" % ((section, values.get("Directory", "")) + state))
        except (OSError, ValueError, KeyError, UnicodeError) as e:
            # The process may end, or a file be replaced, between two reads: the next tick looks again.
            if os.path.exists("/proc/%d" % pid):
                event("sampler", "look failed: %s" % e)
        tick += 1
        time.sleep(max(0.05, t + 1 - now()))


# ----------------------------------------------------------------------------------------------------------------
# reading the records


def read_tsv(path):
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    header = lines[0].split("\t") if lines else []
    # The last column may hold tabs itself (the settings events carry several values in their detail).
    return [dict(zip(header, line.split("\t", len(header) - 1))) for line in lines[1:] if line]


def read_runs(run):
    runs = {}
    if not os.path.exists(run["runs"]):
        return []
    with open(run["runs"], encoding="utf-8", errors="replace") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if parts[0] == "S" and len(parts) >= 9:
                runs[int(parts[1])] = {
                    "n": int(parts[1]),
                    "pid": int(parts[2]),
                    "start": float(parts[3]),
                    "task": parts[4],
                    "mode": parts[5],
                    "hang": int(parts[6]),
                    "overlap": parts[7] == "1",
                    "args": parts[8].split("\x1f") if parts[8] else [],
                    "end": None,
                    "status": None,
                    "real": None,
                }
            elif parts[0] == "E" and len(parts) >= 6 and int(parts[1]) in runs:
                r = runs[int(parts[1])]
                r["end"], r["status"], r["real"] = float(parts[3]), parts[4], parts[5]
    return [runs[n] for n in sorted(runs)]


def alive(pid):
    return os.path.exists("/proc/%d" % pid) and not open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()[0] == "Z"


def file_digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.digest()


def compare_folder(folder, quick=False):
    """Problems of one folder: every file below the source must be in the destination with the same content."""
    problems = []
    files = 0
    size = 0
    src = folder["src"]
    for dirpath, _, names in os.walk(src):
        for name in names:
            s = os.path.join(dirpath, name)
            rel = os.path.relpath(s, src)
            d = os.path.join(folder["dst"], rel)
            files += 1
            try:
                ss = os.stat(s)
                size += ss.st_size
                if not os.path.isfile(d):
                    problems.append((rel, "missing in the destination"))
                    continue
                ds = os.stat(d)
                if ds.st_size != ss.st_size:
                    problems.append((rel, "size %d in the destination, %d in the source" % (ds.st_size, ss.st_size)))
                elif quick and ds.st_mtime_ns == ss.st_mtime_ns:
                    continue
                elif file_digest(s) != file_digest(d):
                    same_time = ds.st_mtime_ns == ss.st_mtime_ns
                    problems.append(
                        (
                            rel,
                            "content differs"
                            + (" although size and modification time are the same" if same_time else ""),
                        )
                    )
            except OSError as e:
                problems.append((rel, "cannot compare: %s" % e))
    return problems, files, size


# ----------------------------------------------------------------------------------------------------------------
# settled


def cmd_settled(a):
    """Every change is backed up and nothing runs any more: the final quiet period may end."""
    run = load(a.run)
    ops = read_tsv(run["oplog"])
    last_op = max((float(o["t"]) for o in ops), default=0)
    if now() < last_op + 2 * run["interval"]:
        print("the last change is not %d s old yet" % (2 * run["interval"]))
        return 1
    running = [r for r in read_runs(run) if r["end"] is None and alive(r["pid"])]
    if running:
        print("%d backups still run" % len(running))
        return 1
    pending = [s for s, v in monitor_sections(read_ini(run["settings"])).items() if v.get("Pending", "0") != "0"]
    if pending:
        print("the settings mark %s pending" % ", ".join(pending))
        return 1
    for folder in run["folders"]:
        problems, _, _ = compare_folder(folder, quick=True)
        if problems:
            print("%s: %d files not backed up yet (%s: %s)" % ((folder["name"], len(problems)) + problems[0]))
            return 1
    zombies = [c for c, state in proc_children(a.pid) if state == "Z"]
    if zombies:
        print("%d zombie children" % len(zombies))
        return 1
    return 0


# ----------------------------------------------------------------------------------------------------------------
# check


QUOTED = re.compile(r'"([^"]*)"')


def window_stats(values):
    if not values:
        return None
    return {"n": len(values), "min": min(values), "median": statistics.median(values), "max": max(values)}


class Report:
    def __init__(self):
        self.lines = []
        self.failures = []

    def say(self, text=""):
        self.lines.append(text)

    def check(self, name, ok, detail=""):
        self.say("%s  %s%s" % ("PASS" if ok else "FAIL", name, (": " + detail) if detail else ""))
        if not ok:
            self.failures.append(name)


def classify_error(line, r, folder, ops_by_folder):
    """Why a line of Kestrova's errors came: 'race' when the file or folder it names was changed by the generator
    while that backup ran (it cannot copy what goes away under it), else None."""
    m = QUOTED.search(line)
    if not m or folder is None:
        return None
    path = m.group(1)
    src = folder["src"]
    if not (path == src or path.startswith(src + os.sep)):
        return None
    rel = os.path.relpath(path, src)
    lo, hi = r["start"] - 0.5, (r["end"] or r["start"]) + 0.5
    for o in ops_by_folder.get(folder["index"], []):
        t = float(o["t"])
        if t < lo or t > hi:
            continue
        touched = [o["path"], o["to"]]
        for p in touched:
            if p and (rel == p or rel.startswith(p + os.sep)):
                return "race"
    return None


def cmd_check(a):
    run = load(a.run)
    rep = Report()
    interval = run["interval"]
    folders = run["folders"]
    by_task = {f["task"]: f for f in folders}
    end = json.loads(Path(run["end"]).read_text(encoding="utf-8")) if os.path.exists(run["end"]) else {}
    ops = read_tsv(run["oplog"])
    runs = read_runs(run)
    events = read_tsv(run["events"])
    samples = read_tsv(run["samples"])
    ops_by_folder = {}
    for o in ops:
        ops_by_folder.setdefault(int(o["folder"]), []).append(o)

    rep.say("KsMon soak run: seed %s, %.2f h of changes, backup interval %d s" % (run["seed"], run["duration"] / 3600, interval))
    rep.say("results in %s" % run["out"])
    rep.say()

    # 1. Every file in a watched folder is in its destination with the same content. Kestrova never deletes, so
    # files deleted or renamed away stay in the destination; they are not looked at.
    total_files = total_size = 0
    bad = []
    for folder in folders:
        problems, files, size = compare_folder(folder)
        total_files += files
        total_size += size
        bad += [(folder["name"], rel, why) for rel, why in problems]
    rep.check(
        "backups complete",
        not bad and total_files > 0,
        "%d files, %.1f MB compared in %d folders" % (total_files, total_size / 1e6, len(folders))
        + ("; %d differ" % len(bad) if bad else ""),
    )
    for name, rel, why in bad[:20]:
        rep.say("      %s/%s: %s" % (name, rel, why))

    # 2. Memory, descriptors and threads are flat: the first hour against the last (the first quarter against
    # the last for shorter runs), after a warm-up.
    rep.say()
    t0 = float(samples[0]["t"]) if samples else 0
    length = float(end.get("changes_ended", t0 + run["duration"])) - t0
    warm = min(300.0, 0.1 * length)
    span = 3600.0 if length >= 7200 else (length - warm) / 4
    first = [s for s in samples if warm <= float(s["t"]) - t0 <= warm + span]
    last = [s for s in samples if length - span <= float(s["t"]) - t0 <= length]
    rep.say(
        "resources of KsMon: %d samples every %d s; window 1 = %.0f..%.0f s, window 2 = %.0f..%.0f s after the start"
        % (len(samples), run["sample_every"], warm, warm + span, length - span, length)
    )
    rep.say("  %-40s %26s   %26s" % ("", "window 1 min/median/max", "window 2 min/median/max"))
    # Tolerances: resident memory may grow by 5 % of the first window's median plus 2 MiB (allocator noise);
    # descriptors by 2 and threads by 1 (a connection being served, a settings file being written). The handle
    # of each backup that runs at a sample comes and goes with it: the descriptors are judged without them, and
    # all of them are shown for the record.
    value = {
        "rss_kb": lambda s: float(s["rss_kb"]),
        "fds_all": lambda s: float(s["fds"]),
        "fds": lambda s: float(s["fds"]) - float(s["pidfds"]),
        "threads": lambda s: float(s["threads"]),
    }
    limits = {"rss_kb": lambda m: m * 0.05 + 2048, "fds": lambda m: 2, "threads": lambda m: 1}
    for key, label in [
        ("rss_kb", "VmRSS kB"),
        ("fds_all", "descriptors, backups' handles included"),
        ("fds", "descriptors"),
        ("threads", "threads"),
    ]:
        w1 = window_stats([value[key](s) for s in first])
        w2 = window_stats([value[key](s) for s in last])
        if not w1 or not w2 or w1["n"] < 3 or w2["n"] < 3:
            rep.check("%s flat" % label, False, "too few samples")
            continue
        rep.say(
            "  %-40s %8.0f %8.0f %8.0f   %8.0f %8.0f %8.0f"
            % (label, w1["min"], w1["median"], w1["max"], w2["min"], w2["median"], w2["max"])
        )
        if key not in limits:
            continue
        growth = w2["median"] - w1["median"]
        allowed = limits[key](w1["median"])
        rep.check("%s flat" % label, growth <= allowed, "median grew by %.0f (allowed %.0f)" % (growth, allowed))
    unwatched = [e["detail"] for e in events if e["kind"] == "unwatched"]
    watches = [int(s["watches"]) for s in samples]
    rep.check(
        "every folder and, for whole trees, every folder below watched all the time",
        bool(samples) and not unwatched,
        ("%d to %d inotify watches" % (min(watches), max(watches)) if watches else "no samples")
        + ("; " + "; ".join(unwatched[:5]) if unwatched else ""),
    )

    # 3. No zombie children: none lingering at any look, none at the end.
    rep.say()
    lingering = [e for e in events if e["kind"] == "zombie"]
    rep.check("no lingering zombie children", not lingering, "; ".join(e["detail"] for e in lingering[:5]))
    rep.check(
        "no zombie children at the end",
        end.get("zombies_at_end", -1) == 0,
        "%s at the end" % end.get("zombies_at_end", "not looked at"),
    )

    # 4. Every error the monitor shows comes from a provoked fault. A backup's end stands in the change list as an
    # error when its status is not 0; the program's own messages reach its output or open a window.
    rep.say()
    modes = {}
    for r in runs:
        modes[r["mode"]] = modes.get(r["mode"], 0) + 1
    rep.say(
        "backups: %d runs (%s)" % (len(runs), ", ".join("%s %d" % kv for kv in sorted(modes.items())))
    )
    bad_args = [r for r in runs if r["args"][1:] != run["expected_args"] or r["args"][:1] != [r["task"]]]
    rep.check("command lines as the monitor promises", not bad_args,
              "; ".join("run %d: %s" % (r["n"], " ".join(r["args"])) for r in bad_args[:3]))
    overlaps = [r for r in runs if r["overlap"]]
    rep.check("one backup of a task at a time", not overlaps,
              "; ".join("run %d (%s)" % (r["n"], os.path.basename(r["task"])) for r in overlaps[:5]))
    unknown_task = [r for r in runs if r["task"] not in by_task]
    rep.check("only the watched folders' tasks started", not unknown_task,
              "; ".join(r["task"] for r in unknown_task[:3]))
    vanished = [r for r in runs if r["end"] is None and not alive(r["pid"])]
    rep.check("every backup ended as the soak planned", not vanished,
              "; ".join("run %d (pid %d) ended without its record: killed from outside?" % (r["n"], r["pid"]) for r in vanished[:5]))

    races = []
    unprovoked = []
    for r in runs:
        if r["mode"] in ("fail", "kill") or r["status"] in (None, "exit 0"):
            if r["mode"] == "kill" and r["real"] not in ("killed", "0"):
                unprovoked.append((r, ["the real program ended with %s before it was killed" % r["real"]]))
            continue
        err_file = os.path.join(run["runs_out"], "%d.err" % r["n"])
        lines = Path(err_file).read_text(encoding="utf-8", errors="replace").splitlines() if os.path.exists(err_file) else []
        folder = by_task.get(r["task"])
        kinds = [classify_error(line, r, folder, ops_by_folder) for line in lines]
        if lines and all(k == "race" for k in kinds) and r["status"] == "exit 1":
            races.append((r, lines))
        else:
            unprovoked.append((r, lines or ["no error output"]))
    provoked = [r for r in runs if r["mode"] in ("fail", "kill")]
    rep.say("provoked failures: %d (exit status %d, SIGKILL %d)" % (
        len(provoked), sum(r["mode"] == "fail" for r in provoked), sum(r["mode"] == "kill" for r in provoked)))
    rep.check("no backup failed that was not provoked", not unprovoked,
              "%d runs" % len(unprovoked) if unprovoked else "")
    for r, lines in unprovoked[:10]:
        rep.say("      run %d %s ended %s: %s" % (r["n"], os.path.basename(r["task"]), r["status"], " | ".join(lines[:3])))
    if races:
        rep.say("      %d runs failed on files the generator changed under them (a file or folder gone or "
                "rewritten while it was copied); they count as provoked:" % len(races))
        for r, lines in races[:5]:
            rep.say("        run %d: %s" % (r["n"], " | ".join(lines[:2])))
    if a.strict_races:
        rep.check("no backup failed on a file changed under it", not races, "%d runs" % len(races))

    # A failed backup is tried again at the next check, also without new changes.
    not_retried = []
    for r in runs:
        if r["status"] in (None, "exit 0") or r["end"] is None:
            continue
        later = [x for x in runs if x["task"] == r["task"] and x["start"] > r["start"]]
        if not later or later[0]["start"] > r["end"] + 2 * interval + 3:
            not_retried.append(r)
    rep.check("failed backups tried again within two intervals", not not_retried,
              "; ".join("run %d (%s) ended %s" % (x["n"], os.path.basename(x["task"]), x["status"]) for x in not_retried[:5]))

    # What the monitor reported about the backups' ends, as the settings file showed it while the run went on.
    mismatched = []
    seen_results = 0
    for e in events:
        if e["kind"] != "settings":
            continue
        parts = e["detail"].split("\t")
        if len(parts) < 5 or not parts[2] or not parts[3]:
            continue
        section, directory, last_backup, last_result = parts[:4]
        seen_results += 1
        folder = next((f for f in folders if f["src"] == directory), None)
        try:
            started = _parse_utc(last_backup)
        except ValueError:
            mismatched.append("%s: LastBackup %s unreadable" % (section, last_backup))
            continue
        match = [r for r in runs if folder and r["task"] == folder["task"] and started - 0.5 <= r["start"] <= started + 3]
        if not match:
            mismatched.append("%s: %s at %s, but no such backup started" % (section, last_result, last_backup))
        elif match[0]["status"] != last_result:
            mismatched.append("%s: %s for run %d, which ended %s" % (section, last_result, match[0]["n"], match[0]["status"]))
    rep.check("the monitor reports each backup's end as it was", not mismatched,
              "%d ends seen in the settings file" % seen_results if not mismatched else "; ".join(mismatched[:5]))

    # Kestrova's logs: each error line must be one of the failures above.
    explained = set()
    for r, lines in races + unprovoked:
        explained.update(line.replace("Kestrova: ", "", 1) for line in lines)
    log_errors = []
    sections = 0
    for log in sorted(Path(run["logdir"]).glob("*.log")):
        for line in log.read_text(encoding="utf-8", errors="replace").splitlines():
            if SECTION_MARKER in line:
                sections += 1
            if line.startswith(ERROR_MARKER):
                log_errors.append(line[len(ERROR_MARKER) :])
    completed = sum(1 for r in runs if r["mode"] in ("ok", "hang") and r["end"] is not None)
    unexplained = [line for line in log_errors if line not in explained]
    rep.check("every error in Kestrova's logs is accounted for", not unexplained,
              "%d sections, %d error lines" % (sections, len(log_errors)) if not unexplained else "; ".join(unexplained[:3]))
    rep.check("every finished backup wrote its log", sections >= completed,
              "%d sections for %d finished runs" % (sections, completed))

    # The monitor's own output: nothing is expected there.
    out_lines = []
    if os.path.exists(run["ksmon_log"]):
        out_lines = [l for l in Path(run["ksmon_log"]).read_text(encoding="utf-8", errors="replace").splitlines() if l.strip()]
    rep.check("KsMon wrote no warning or error", not out_lines, " | ".join(out_lines[:5]))
    # Its balloon at the move to the background is a tooltip window; anything else is a window it opened.
    windows = [e for e in events if e["kind"] == "window"]
    balloons = [e for e in windows if "tooltip" in e["detail"].split("\t", 1)[0].split(",")]
    others = [e for e in windows if e not in balloons]
    rep.check("KsMon opened no window (no message box) while it ran in the background", not others,
              " | ".join(e["detail"].replace("\t", " ") for e in others[:5]) if others else "%d balloon(s) shown" % len(balloons))
    gone = [e for e in events if e["kind"] == "ksmon-gone"]
    rep.check("KsMon ran all the time", not gone and bool(end.get("running_at_end")))
    sampler = [e for e in events if e["kind"] == "sampler"]
    if sampler:
        rep.say("      (the sampler missed %d looks: %s)" % (len(sampler), sampler[0]["detail"]))

    # Each change is followed by a backup of its folder within two intervals, or within two intervals after the
    # backup that ran at the time ended: the countdown never stalls.
    rep.say()
    latencies = []
    late = []
    starts = {}
    for r in runs:
        starts.setdefault(r["task"], []).append(r)
    for o in ops:
        folder = folders[int(o["folder"])]
        # Folder names count only where they are watched: an empty folder made or removed elsewhere is no change.
        if o["op"] == "mkdir" or (o["op"] == "rmtree" and o["size"] == "0" and not folder["dir_renames"]):
            continue
        t = float(o["t"])
        task_runs = starts.get(folder["task"], [])
        after = next((r for r in task_runs if r["start"] > t), None)
        busy_until = max([r["end"] or now() for r in task_runs if r["start"] <= t and (r["end"] is None or r["end"] > t)], default=t)
        if after is None:
            late.append((o, None))
            continue
        latencies.append(after["start"] - t)
        if after["start"] > max(t, busy_until) + 2 * interval + 3:
            late.append((o, after["start"] - t))
    if latencies:
        q = sorted(latencies)
        rep.say("from a change to the start of its folder's backup: median %.1f s, 95 %% %.1f s, max %.1f s (%d changes)"
                % (statistics.median(q), q[int(0.95 * (len(q) - 1))], q[-1], len(q)))
    rep.check("every change backed up within two intervals (after a running backup ended)", not late and bool(latencies),
              "; ".join("%s %s/%s at %s: %s" % (o["op"], folders[int(o["folder"])]["name"], o["path"], o["t"],
                                                  "no backup after it" if d is None else "%.1f s" % d) for o, d in late[:5]))

    # 5. Still running and answering at the end, then ended cleanly by SIGTERM with the settings saved.
    rep.say()
    rep.check("a second start brings the running monitor's window up",
              end.get("second_start_status") == 0 and end.get("window_after_second_start") is not None,
              "second start ended %s, window %s" % (
                  end.get("second_start_status"),
                  "after %.1f s" % end["window_after_second_start"] if end.get("window_after_second_start") is not None else "never shown"))
    rep.check("SIGTERM ends it with exit status 0",
              end.get("term_status") == 0,
              "status %s after %s s" % (end.get("term_status"), end.get("term_seconds")))
    saved_ok, detail = settings_saved(run, end)
    rep.check("the settings were saved at the end", saved_ok, detail)

    rep.say()
    rep.say("generator: %d changes (%s)" % (len(ops), ", ".join(
        "%s %d" % (k, sum(1 for o in ops if o["op"] == k)) for k in sorted({o["op"] for o in ops}))))
    copied = 0
    for f in Path(run["runs_out"]).glob("*.out"):
        m = re.search(r"(\d+) files copied", f.read_text(encoding="utf-8", errors="replace"))
        copied += int(m.group(1)) if m else 0
    rep.say("Kestrova copied %d files in all" % copied)
    rep.say()
    rep.say("RESULT: %s" % ("PASS" if not rep.failures else "FAIL (%s)" % ", ".join(rep.failures)))
    text = "\n".join(rep.lines) + "\n"
    Path(run["summary"]).write_text(text, encoding="utf-8")
    sys.stdout.write(text)
    return 1 if rep.failures else 0


def _parse_utc(text):
    # "2024-05-01T10:11:12.345Z"
    from datetime import datetime, timezone

    text = text.replace("Z", "+00:00")
    return datetime.fromisoformat(text).astimezone(timezone.utc).timestamp()


def settings_saved(run, end):
    try:
        saved_ns = os.stat(run["settings"]).st_mtime_ns
        ini = read_ini(run["settings"])
    except OSError as e:
        return False, str(e)
    problems = []
    if end.get("term_sent_ns") is None or saved_ns < end["term_sent_ns"]:
        problems.append("not written after SIGTERM")
    config = ini.get("Config", {})
    if config.get("Count") != str(len(run["folders"])):
        problems.append("Count=%s" % config.get("Count"))
    if config.get("Interval") != str(run["interval"]):
        problems.append("Interval=%s" % config.get("Interval"))
    sections = monitor_sections(ini)
    for f in run["folders"]:
        s = sections.get("Monitor%02d" % f["index"], {})
        if s.get("Directory") != f["src"] or s.get("BackupTask") != f["task"]:
            problems.append("Monitor%02d lost its folder or task" % f["index"])
        if s.get("Pending", "0") != "0":
            problems.append("Monitor%02d still pending" % f["index"])
        if s.get("LastResult") != "exit 0":
            problems.append("Monitor%02d LastResult=%s" % (f["index"], s.get("LastResult")))
    return not problems, "; ".join(problems)


# ----------------------------------------------------------------------------------------------------------------


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = p.add_subparsers(dest="cmd", required=True)
    s = sub.add_parser("setup")
    s.add_argument("--out", required=True)
    s.add_argument("--seed", type=int, required=True)
    s.add_argument("--duration", type=float, required=True)
    s.add_argument("--interval", type=int, required=True)
    s.add_argument("--sample-every", type=int, required=True)
    s.add_argument("--budget-mb", type=int, required=True)
    s.add_argument("--real", required=True)
    s.add_argument("--wrapper-dir", required=True)
    s.add_argument("--fail", type=int, required=True)
    s.add_argument("--hang", type=int, required=True)
    s.add_argument("--kill", type=int, required=True)
    s.add_argument("--hang-min", type=int, required=True)
    s.add_argument("--hang-max", type=int, required=True)
    g = sub.add_parser("generate")
    g.add_argument("run")
    sm = sub.add_parser("sample")
    sm.add_argument("run")
    sm.add_argument("pid", type=int)
    st = sub.add_parser("settled")
    st.add_argument("run")
    st.add_argument("pid", type=int)
    z = sub.add_parser("zombies")
    z.add_argument("pid", type=int)
    c = sub.add_parser("check")
    c.add_argument("run")
    c.add_argument("--strict-races", action="store_true")
    a = p.parse_args()
    return {
        "setup": cmd_setup,
        "generate": cmd_generate,
        "sample": cmd_sample,
        "settled": cmd_settled,
        "check": cmd_check,
        "zombies": lambda a: print(sum(1 for _, state in proc_children(a.pid) if state == "Z")),
    }[a.cmd](a) or 0


if __name__ == "__main__":
    sys.exit(main())
