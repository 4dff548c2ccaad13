#!/usr/bin/env python3
"""Writes ncdu's JSON export of a chain of N nested folders, each named "a", to standard output.

  make_deep_export.py N | zstd -q -o chain.json.zst

A folder is an array whose first element is its object: the chain is
[{"name":"/x"},[{"name":"a"},[{"name":"a"},...]]]. Pipe it through zstd for the few kilobytes that
decompress to N levels.
"""
import sys


def main():
    levels = int(sys.argv[1])
    out = sys.stdout
    out.write('[1,2,{"progname":"ncdu","progver":"2.7","timestamp":1700000000},\n[{"name":"/x"}')
    piece = ',[{"name":"a"}'
    step = 65536
    for done in range(0, levels, step):
        out.write(piece * min(step, levels - done))
    for done in range(0, levels, step):
        out.write("]" * min(step, levels - done))
    out.write("]]\n")


if __name__ == "__main__":
    main()
