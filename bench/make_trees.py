#!/usr/bin/env python3
"""Build the benchmark trees for bench/run.sh.

    make_trees.py [--only NAME]... [DIR]      (DIR defaults to /tmp/volumetra-bench)
    make_trees.py --change ROUND [DIR]        changes about 1% of the folders of DIR/history

Trees: flat/ (200,000 files in one folder, ~1% sparse), balanced/ (about a
million entries, 30-way fan-out, three levels of subfolders), deep/ (a chain
3,000 folders deep, deeper than PATH_MAX allows to name in one path) and folders/
(1,000,101 folders with names of everyday length, three levels, 0-4 files each;
about 4 GB of disk and several minutes to build), folders300k/ (shaped as folders/,
298,971 folders: 70 x 70 x 60), and history/ (shaped as balanced/,
for the history benchmark to change between surveys: --change ROUND changes about 1%
of its folders, seeded by ROUND, so the series is the same everywhere).

Each tree is built under NAME.partial and renamed into place, then a marker
DIR/.NAME.done is written, so a rerun skips finished trees and an interrupted
build starts over cleanly. Contents are seeded: every machine gets the same trees.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import time

TREES = ("flat", "balanced", "deep", "folders", "folders300k", "history")

# Bumped whenever the shape of a tree changes, so old markers no longer count.
LAYOUT_VERSION = "1"

FILE_FLAGS = os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC
DIR_FLAGS = os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC

# One shared buffer; files get slices of it rather than fresh bytes objects.
PAYLOAD = memoryview(b"volumetra-bench\n" * 4096 * 4)  # 256 KiB


def write_file(name, size, dir_fd, sparse_size=0):
    fd = os.open(name, FILE_FLAGS, 0o644, dir_fd=dir_fd)
    try:
        if size:
            os.write(fd, PAYLOAD[:size])
        if sparse_size:
            # Extends the file without allocating blocks: apparent size far
            # above what is stored on disk.
            os.ftruncate(fd, sparse_size)
    finally:
        os.close(fd)


def make_subfolder(name, dir_fd, fill, depth):
    """Makes folder `name` inside `dir_fd` and fills it with fill(its fd, depth)."""
    os.mkdir(name, 0o755, dir_fd=dir_fd)
    child = os.open(name, DIR_FLAGS, dir_fd=dir_fd)
    try:
        fill(child, depth)
    finally:
        os.close(child)


def build_flat(root_fd, rng):
    count = 200_000
    print(f"flat: {count} files in one folder", flush=True)
    for i in range(count):
        roll = rng.random()
        sparse = 0
        if roll < 0.01:
            size = rng.choice((0, rng.randrange(1, 4096)))
            sparse = rng.randrange(1, 65) * 1024 * 1024
        elif roll < 0.06:
            size = 0
        elif roll < 0.09:
            size = 4096 * rng.randrange(1, 5)
        else:
            size = rng.randrange(1, 4097)
        # Varied name lengths, as real folders have.
        name = f"file{i:06d}" + "_x" * rng.randrange(0, 8) + ".dat"
        write_file(name, size, root_fd, sparse)
        if (i + 1) % 50_000 == 0:
            print(f"  flat: {i + 1} files", flush=True)


def build_balanced(root_fd, rng):
    fanout, levels = 30, 3

    def fill(dir_fd, depth):
        for j in range(rng.randrange(20, 51)):
            # Mostly empty or a few bytes: the benchmark is about entries, not data.
            size = 0 if rng.random() < 0.3 else rng.randrange(1, 300)
            write_file(f"f{j:02d}.txt", size, dir_fd)
        if depth == levels:
            return
        for k in range(fanout):
            name = f"s{k:02d}"
            make_subfolder(name, dir_fd, fill, depth + 1)
            if depth == 0:
                print(f"  balanced: top-level folder {k + 1}/{fanout}", flush=True)

    print("balanced: 27,931 folders, 20-50 files each", flush=True)
    fill(root_fd, 0)


WORDS = ("project", "archive", "reports", "invoices", "photos", "backup", "sources",
         "documents", "customer", "quarterly", "build-output", "release", "thumbnails",
         "meeting notes", "assets", "2023", "old", "final", "drafts", "shared")


def build_folders(root_fd, rng, fanout=(100, 100, 99), label="folders"):
    def fill(dir_fd, depth):
        for j in range(rng.randrange(0, 5)):
            size = rng.randrange(1, 300) if rng.random() < 0.2 else 0
            write_file(f"{rng.choice(WORDS)}-{j}.txt", size, dir_fd)
        if depth == len(fanout):
            return
        for k in range(fanout[depth]):
            # Names of everyday length: two words and a number, 12 to 30 characters.
            name = f"{rng.choice(WORDS)} {rng.choice(WORDS)}_{k:03d}"
            make_subfolder(name, dir_fd, fill, depth + 1)
            if depth == 0:
                print(f"  {label}: top-level folder {k + 1}/{fanout[0]}", flush=True)

    count = 1 + fanout[0] * (1 + fanout[1] * (1 + fanout[2]))
    print(f"{label}: {count:,} folders three levels deep, 0-4 files each", flush=True)
    fill(root_fd, 0)


def build_folders300k(root_fd, rng):
    build_folders(root_fd, rng, (70, 70, 60), "folders300k")


def build_deep(root_fd, rng):
    depth = 3000
    print(f"deep: a chain {depth} folders deep", flush=True)
    # Walk down with relative calls: the full path soon exceeds PATH_MAX.
    fd = os.dup(root_fd)
    try:
        for level in range(depth):
            write_file("f.txt", rng.randrange(0, 100), fd)
            os.mkdir("d", 0o755, dir_fd=fd)
            child = os.open("d", DIR_FLAGS, dir_fd=fd)
            os.close(fd)
            fd = child
    finally:
        os.close(fd)


BUILDERS = {"flat": build_flat, "balanced": build_balanced, "deep": build_deep,
            "folders": build_folders, "folders300k": build_folders300k,
            "history": build_balanced}


def change_history(base, round_number, share=0.01):
    """Changes about `share` of the folders of base/history, as a day of use would: in each
    chosen folder a file grows, shrinks, appears or goes; one in twenty gets a new subfolder
    and one in twenty loses a subfolder an earlier round made."""
    root = os.path.join(base, "history")
    if not os.path.isdir(root):
        sys.exit(f"make_trees.py: {root} is missing: build it with --only history")
    folders = []
    for path, dirs, _ in os.walk(root):
        dirs.sort()
        folders.append(path)
    rng = random.Random(f"volumetra-history-{round_number}")
    chosen = rng.sample(folders, max(1, int(len(folders) * share)))
    for folder in chosen:
        names = sorted(n for n in os.listdir(folder) if os.path.isfile(os.path.join(folder, n)))
        roll = rng.random()
        if roll < 0.05:
            new = os.path.join(folder, f"new-{round_number}")
            if not os.path.exists(new):
                os.mkdir(new)
                fd = os.open(new, DIR_FLAGS)
                try:
                    write_file("data.bin", rng.randrange(1, 20000), fd)
                finally:
                    os.close(fd)
        elif roll < 0.10:
            made = sorted(n for n in os.listdir(folder) if n.startswith("new-"))
            if made:
                remove_tree(os.path.join(folder, made[0]))
        elif roll < 0.40 and names:
            os.unlink(os.path.join(folder, rng.choice(names)))
        elif roll < 0.70 or not names:
            fd = os.open(folder, DIR_FLAGS)
            try:
                name = f"r{round_number}-{rng.randrange(1000)}.txt"
                if not os.path.exists(os.path.join(folder, name)):
                    write_file(name, rng.randrange(1, 30000), fd)
            finally:
                os.close(fd)
        else:
            with open(os.path.join(folder, rng.choice(names)), "ab") as f:
                f.write(PAYLOAD[:rng.randrange(1, 20000)])
    print(f"history: round {round_number} changed {len(chosen)} of {len(folders)} folders",
          flush=True)


def remove_tree(path):
    # rm handles trees deeper than PATH_MAX and Python's recursion limit.
    if os.path.lexists(path):
        subprocess.run(["rm", "-rf", "--", path], check=True)


def ensure_tree(base, name):
    final = os.path.join(base, name)
    marker = os.path.join(base, f".{name}.done")
    if os.path.isdir(final) and os.path.isfile(marker):
        with open(marker) as f:
            if f.read().strip() == LAYOUT_VERSION:
                print(f"{name}: already built", flush=True)
                return
    if os.path.exists(marker):
        os.unlink(marker)
    partial = final + ".partial"
    remove_tree(partial)
    remove_tree(final)
    os.mkdir(partial)
    started = time.monotonic()
    root_fd = os.open(partial, DIR_FLAGS)
    try:
        BUILDERS[name](root_fd, random.Random(f"volumetra-{name}"))
    finally:
        os.close(root_fd)
    os.rename(partial, final)
    with open(marker, "w") as f:
        f.write(LAYOUT_VERSION + "\n")
    print(f"{name}: built in {time.monotonic() - started:.0f} s", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("dir", nargs="?", default="/tmp/volumetra-bench")
    parser.add_argument("--only", action="append", choices=TREES,
                        help="build only this tree (repeatable)")
    parser.add_argument("--change", type=int, metavar="ROUND",
                        help="change about 1%% of the folders of DIR/history, seeded by ROUND")
    args = parser.parse_args()
    if args.change is not None:
        change_history(args.dir, args.change)
        return
    # The history tree is changed by its benchmark: built only when asked for.
    names = args.only or [t for t in TREES if t != "history"]
    os.makedirs(args.dir, exist_ok=True)
    free = shutil.disk_usage(args.dir).free
    if free < 8 * 1024**3:
        print(f"warning: only {free / 1024**3:.1f} GiB free under {args.dir}",
              file=sys.stderr)
    for name in names:
        ensure_tree(args.dir, name)


if __name__ == "__main__":
    main()
