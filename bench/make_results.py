#!/usr/bin/env python3
"""Writes two synthetic survey results of about N folders each, for timing the comparison.

  make_results.py N OLD NEW

Both are result files (UTF-16LE with the mark, CR LF). NEW is OLD with about 1% of the folders
resized, 0.2% of the subtrees removed and 0.2% of the folders given a new subfolder. Seeded,
so the same N gives the same files.
"""
import random
import sys


def folders(count, rng):
    """(depth, name, own size, own files) in pre-order; names unique among siblings."""
    made = [0]  # subfolders made so far, per depth along the current path
    depth = 0
    yield 0, "/srv/synthetic/", rng.randrange(1 << 20), rng.randrange(50)
    for _ in range(count - 1):
        # Mostly stay or go one deeper, sometimes climb back up: trees ~8 levels deep.
        depth = max(1, min(depth + rng.choice((1, 1, 0, 0, -1, -2)), 8))
        if depth >= len(made):
            made.append(0)
        del made[depth + 1:]
        made[depth] += 1
        made.append(0)
        name = f"folder-{made[depth]:05d}-{rng.randrange(1 << 30):x}/"
        yield depth, name, rng.randrange(1 << 24), rng.randrange(40)


def line(depth, name, size, files):
    # Totals are not summed up here; the comparison reads each line as it stands.
    # The folder counts stay 0, so neither result reads as cut short.
    n = str(size)
    return f"{depth},{name} > {n}/{n}/{n}/0/0/0/{files}/{files}/0/0/16\r\n"


def write(path, lines):
    with open(path, "wb") as out:
        out.write(b"\xff\xfe")
        chunk = []
        for text in lines:
            chunk.append(text)
            if len(chunk) >= 10000:
                out.write("".join(chunk).encode("utf-16-le", "surrogatepass"))
                chunk.clear()
        out.write("".join(chunk).encode("utf-16-le", "surrogatepass"))


def old_lines(count):
    yield "2026.12.15,02:00:01,02:03:09\r\n"
    for depth, name, size, files in folders(count, random.Random(7)):
        yield line(depth, name, size, files)


def new_lines(count):
    change = random.Random(11)
    yield "2026.12.16,02:00:01,02:03:12\r\n"
    dropping = None
    for depth, name, size, files in folders(count, random.Random(7)):
        if dropping is not None and depth > dropping:
            continue
        dropping = None
        roll = change.random()
        if depth > 0 and roll < 0.002:
            dropping = depth
            continue
        if roll < 0.012:
            size += change.randrange(-size, 1 << 24)
        yield line(depth, name, size, files)
        if 0.012 <= roll < 0.014:
            yield line(depth + 1, f"new-{change.randrange(1 << 30):x}/", 4096, 1)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    n = int(sys.argv[1])
    write(sys.argv[2], old_lines(n))
    write(sys.argv[3], new_lines(n))
