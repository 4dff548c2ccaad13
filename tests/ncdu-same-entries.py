#!/usr/bin/env python3
"""Tells whether two ncdu exports hold the same entries with the same fields and values.

The order of siblings, the timestamp, progname and progver may differ. Names that are not
UTF-8 are compared by their bytes: they are read as surrogates.
Usage: ncdu-same-entries.py A B   (exit 0: the same; 1: the first difference is printed)
"""
import json
import sys


def load(path):
    with open(path, "rb") as f:
        data = json.loads(f.read().decode("utf-8", "surrogateescape"))
    if not isinstance(data, list) or len(data) != 4 or data[0] != 1:
        sys.exit(f"{path}: not an ncdu export of major version 1")
    return data[3]


def entries(node, where):
    """A folder's array as {name: (fields, children or None)}."""
    info, children = node[0], node[1:]
    out = {}
    for child in children:
        if isinstance(child, list):
            fields, below = child[0], entries(child, where + "/" + child[0]["name"])
        else:
            fields, below = child, None
        name = fields["name"]
        if name in out:
            sys.exit(f"{where}: two entries named {name!r}")
        out[name] = (fields, below)
    return out


def compare(a, b, where):
    for name in sorted(set(a) | set(b)):
        path = where + "/" + name
        if name not in a or name not in b:
            return f"{path!r}: only in {'the first' if name in a else 'the second'}"
        (fa, ba), (fb, bb) = a[name], b[name]
        if fa != fb:
            return f"{path!r}: {fa} against {fb}"
        if (ba is None) != (bb is None):
            return f"{path!r}: a folder in one, not in the other"
        if ba is not None:
            difference = compare(ba, bb, path)
            if difference:
                return difference
    return None


def main():
    first, second = load(sys.argv[1]), load(sys.argv[2])
    if first[0] != second[0]:
        print(f"the surveyed folder: {first[0]} against {second[0]}")
        return 1
    difference = compare(entries(first, ""), entries(second, ""), "")
    if difference:
        print(difference)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
