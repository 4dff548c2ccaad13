#!/usr/bin/env python3
"""The metrics files of volumetra-survey --prometheus and volumetra-history metrics, read by the
real consumers: promtool accepts every file; a node exporter serves them to a Prometheus server,
both on 127.0.0.1 and started here, and the figures Prometheus answers equal the result file's.
Also hostile names as label values, the cap on folders per file, a stopped survey and the
history's metrics over two roots.

Usage: prometheus-end-to-end.py VOLUMETRA_SURVEY VOLUMETRA_HISTORY
"""
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request

FOLDER_FAMILIES = [
    "volumetra_folder_logical_bytes",
    "volumetra_folder_stored_bytes",
    "volumetra_folder_occupied_bytes",
    "volumetra_folder_files",
    "volumetra_folder_folders",
]
SURVEY_FAMILIES = [
    "volumetra_survey_duration_seconds",
    "volumetra_survey_end_time_seconds",
    "volumetra_survey_complete",
    "volumetra_survey_unreadable_folders",
    "volumetra_survey_excluded_entries",
]
# The result line's fields, counted from 0 after " > ", that each folder family carries.
FAMILY_FIELD = {
    "volumetra_folder_logical_bytes": 0,
    "volumetra_folder_stored_bytes": 1,
    "volumetra_folder_occupied_bytes": 2,
    "volumetra_folder_files": 7,
    "volumetra_folder_folders": 9,
}
FOLDER_CAP = 10000
SERVER_DEADLINE = 30.0

failures = 0


def fail(message):
    global failures
    failures += 1
    print("FAIL: " + message, flush=True)


def note(message):
    print(message, flush=True)


def find_tool(name):
    """The tool's path, from PATH or /usr/bin; None when it is not installed."""
    return shutil.which(name) or shutil.which(name, path="/usr/bin:/usr/sbin")


def label_text(path):
    """The label value the program writes for a path given as bytes, before the exposition
    format's own escapes: UTF-8 text, a backslash doubled, each byte that is not UTF-8 as \\xNN."""
    out = []
    for ch in path.decode("utf-8", "surrogateescape"):
        code = ord(ch)
        if 0xDC80 <= code <= 0xDCFF:
            out.append("\\x%02x" % (code - 0xDC00))
        elif ch == "\\":
            out.append("\\\\")
        else:
            out.append(ch)
    return "".join(out)


def parse_labels(text, start, line_number):
    """The labels from text[start] (just after '{') to the closing '}', and the index after it."""
    labels = {}
    i = start
    while True:
        if text[i] == "}":
            return labels, i + 1
        equals = text.index("=", i)
        name = text[i:equals]
        if text[equals + 1] != '"':
            raise ValueError("line %d: label %s has no opening quote" % (line_number, name))
        i = equals + 2
        value = []
        while text[i] != '"':
            if text[i] == "\\":
                escaped = {"\\": "\\", '"': '"', "n": "\n"}.get(text[i + 1])
                if escaped is None:
                    raise ValueError("line %d: unknown escape \\%s" % (line_number, text[i + 1]))
                value.append(escaped)
                i += 2
            else:
                value.append(text[i])
                i += 1
        if name in labels:
            raise ValueError("line %d: label %s twice" % (line_number, name))
        labels[name] = "".join(value)
        i += 1
        if text[i] == ",":
            i += 1


def parse_exposition(data):
    """Families {name: {"help", "type"}} and samples [(name, labels, value)] of a metrics file
    given as bytes; raises ValueError where the text format is broken or a sample is timed."""
    text = data.decode("utf-8")
    if text and not text.endswith("\n"):
        raise ValueError("the last line has no line end")
    families = {}
    samples = []
    for number, line in enumerate(text.split("\n")[:-1], 1):
        if line.startswith("# HELP ") or line.startswith("# TYPE "):
            kind, name, rest = line[2:].split(" ", 2)
            families.setdefault(name, {})[kind.lower()] = rest
            continue
        if line.startswith("#") or not line:
            continue
        brace = line.find("{")
        if brace < 0:
            name, _, rest = line.partition(" ")
            labels = {}
        else:
            name = line[:brace]
            labels, after = parse_labels(line, brace + 1, number)
            rest = line[after:]
        tokens = rest.split()
        if len(tokens) != 1:
            raise ValueError("line %d: %d tokens after the labels, a timestamp?" % (number, len(tokens)))
        samples.append((name, labels, tokens[0]))
    return families, samples


def series_of(samples, family, root=None):
    """{path label: value} of one family's samples (of one root label when given)."""
    found = {}
    for name, labels, value in samples:
        if name == family and (root is None or labels.get("root") == root):
            found[labels.get("path")] = float(value)
    return found


def survey_series(samples, family):
    """{root label: value} of one per-survey family's samples."""
    return {labels.get("root"): float(value) for name, labels, value in samples if name == family}


def read_metrics(path, what):
    """Families and samples of a metrics file; counted as a failure when unreadable or broken."""
    try:
        with open(path, "rb") as f:
            return parse_exposition(f.read())
    except (OSError, ValueError, UnicodeDecodeError) as error:
        fail("%s: %s" % (what, error))
        return {}, []


def check_families(families, samples, what):
    """Every family of the program with its HELP and TYPE gauge, nothing else, no sample orphaned."""
    for family in FOLDER_FAMILIES + SURVEY_FAMILIES:
        entry = families.get(family, {})
        if not entry.get("help"):
            fail("%s: %s has no HELP" % (what, family))
        if entry.get("type") != "gauge":
            fail("%s: %s has TYPE %r, not gauge" % (what, family, entry.get("type")))
    for name, labels, _ in samples:
        if name not in FOLDER_FAMILIES + SURVEY_FAMILIES:
            fail("%s: a sample of unknown family %s" % (what, name))
            return
        wanted = {"root", "path"} if name in FOLDER_FAMILIES else {"root"}
        if set(labels) != wanted:
            fail("%s: %s has labels %s" % (what, name, sorted(labels)))
            return


def promtool_check(promtool, path, what):
    """promtool check metrics accepts the file. Any output counts: it lints names, HELP texts and
    units as well as the format, and none of this program's families should draw a remark."""
    with open(path, "rb") as f:
        run = subprocess.run([promtool, "check", "metrics"], stdin=f, capture_output=True, timeout=60)
    output = (run.stdout + run.stderr).decode("utf-8", "replace").strip()
    if run.returncode != 0 or output:
        fail("promtool check metrics on %s: status %d: %s" % (what, run.returncode, output[:2000]))


def run_program(arguments, timeout=120):
    run = subprocess.run(arguments, capture_output=True, timeout=timeout)
    return run.returncode, run.stdout.decode("utf-8", "replace"), run.stderr.decode("utf-8", "replace")


def expect_status(status, wanted, stderr, what):
    if status != wanted:
        fail("%s: status %d, not %d: %s" % (what, status, wanted, stderr.strip()[:2000]))
        return False
    return True


def write_file(path, size):
    with open(path, "wb") as f:
        f.write(b"v" * size)


def result_figures(result_path, depth_limit):
    """{full path: fields} of the folders of a result file (UTF-16LE) down to depth_limit."""
    with open(result_path, "rb") as f:
        lines = f.read().decode("utf-16").split("\r\n")
    figures = {}
    ancestors = []
    for line in lines[1:]:
        if not line:
            continue
        head, _, fields = line.rpartition(" > ")
        depth_text, _, name = head.partition(",")
        depth = int(depth_text)
        del ancestors[depth:]
        ancestors.append(name)
        if depth <= depth_limit:
            figures["".join(ancestors)] = [int(field) for field in fields.split("/")]
    return figures


def make_known_tree(top):
    """A small tree of chosen sizes, three levels deep, with empty folders."""
    os.makedirs(top + "/docs/old")
    os.makedirs(top + "/docs/empty")
    os.makedirs(top + "/media/photos/deeper")
    os.makedirs(top + "/emptytop")
    write_file(top + "/top.txt", 1)
    write_file(top + "/docs/a.txt", 1000)
    write_file(top + "/docs/b.bin", 5000)
    write_file(top + "/docs/old/c.log", 123)
    write_file(top + "/media/big.dat", 200000)
    write_file(top + "/media/photos/p1", 4096)
    write_file(top + "/media/photos/p2", 10)
    write_file(top + "/media/photos/deeper/d", 7)


# Names a label value must carry through: the format's escapes, bytes that are not UTF-8 beside
# the same text spelt out, and the characters that delimit labels.
HOSTILE_NAMES = [
    b'quote"d',
    b"back\\slash\\\\twice",
    b"new\nline",
    b"tab\there",
    b"cr\rhere",
    b"{braces}=equals,comma",
    b"\xff",
    b"\\xff",
    b"cut\xe2\x82short",
    b"caf\xc3\xa9",
    b"   ",
    b"n" * 255,
]


def make_hostile_tree(top):
    """Each hostile name as a folder holding a file, and a few of them nested in each other."""
    top_bytes = os.fsencode(top)
    paths = []
    for name in HOSTILE_NAMES:
        os.mkdir(top_bytes + b"/" + name)
        write_file(top_bytes + b"/" + name + b"/f", 3)
        paths.append(top_bytes + b"/" + name + b"/")
    for outer, inner in [(b"new\nline", b'"\\'), (b"\xff", b"\\xff"), (b"\\xff", b"\xff")]:
        os.mkdir(top_bytes + b"/" + outer + b"/" + inner)
        paths.append(top_bytes + b"/" + outer + b"/" + inner + b"/")
    return paths


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# Straight to 127.0.0.1, whatever proxy the environment names.
DIRECT = urllib.request.build_opener(urllib.request.ProxyHandler({}))


def http_get(url, timeout=5.0):
    with DIRECT.open(url, timeout=timeout) as response:
        return response.status, response.read()


def wait_until_ready(url, process, what):
    deadline = time.monotonic() + SERVER_DEADLINE
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise RuntimeError("%s ended at once with status %d" % (what, process.returncode))
        try:
            status, _ = http_get(url, timeout=2.0)
            if status == 200:
                return
        except (urllib.error.URLError, OSError):
            pass
        time.sleep(0.2)
    raise RuntimeError("%s not ready within %d s" % (what, SERVER_DEADLINE))


def query(port, expression):
    """The instant vector Prometheus answers for an expression: [(labels, value)]."""
    url = "http://127.0.0.1:%d/api/v1/query?%s" % (port, urllib.parse.urlencode({"query": expression}))
    _, body = http_get(url)
    answer = json.loads(body)
    if answer.get("status") != "success":
        raise RuntimeError("query %s: %s" % (expression, answer))
    return [(entry["metric"], float(entry["value"][1])) for entry in answer["data"]["result"]]


class Server:
    """A server process started here, its output in a log file, stopped on leaving."""

    def __init__(self, arguments, log_path, what):
        self.what = what
        self.log_path = log_path
        self.log = open(log_path, "wb")
        self.process = subprocess.Popen(arguments, stdout=self.log, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=10)
        self.log.close()

    def show_log(self):
        with open(self.log_path, "rb") as f:
            note("--- %s's log (end) ---\n%s" % (self.what, f.read()[-3000:].decode("utf-8", "replace")))


def check_through_servers(tools, scratch, textfile_dir, expected_known, known_root, hostile_root,
                          hostile_labels, started):
    """Node exporter serves the folder of metrics files; Prometheus scrapes it every second; the
    figures it answers are those of the result file, the hostile names' labels come through."""
    exporter_port = free_port()
    prometheus_port = free_port()
    config = os.path.join(scratch, "prometheus.yml")
    with open(config, "w") as f:
        f.write("global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                "scrape_configs:\n  - job_name: node\n    static_configs:\n"
                "      - targets: ['127.0.0.1:%d']\n" % exporter_port)
    servers = []
    try:
        exporter = Server([tools["prometheus-node-exporter"],
                           "--web.listen-address=127.0.0.1:%d" % exporter_port,
                           "--collector.disable-defaults", "--collector.textfile",
                           "--collector.textfile.directory=" + textfile_dir],
                          os.path.join(scratch, "node-exporter.log"), "node exporter")
        servers.append(exporter)
        prometheus = Server([tools["prometheus"], "--config.file=" + config,
                             "--storage.tsdb.path=" + os.path.join(scratch, "tsdb"),
                             "--web.listen-address=127.0.0.1:%d" % prometheus_port],
                            os.path.join(scratch, "prometheus.log"), "prometheus")
        servers.append(prometheus)
        wait_until_ready("http://127.0.0.1:%d/metrics" % exporter_port, exporter.process, "node exporter")
        wait_until_ready("http://127.0.0.1:%d/-/ready" % prometheus_port, prometheus.process, "prometheus")

        # Until the first scrape lands, every family of both roots.
        wanted = len(expected_known) + len(hostile_labels)
        deadline = time.monotonic() + SERVER_DEADLINE
        answers = {}
        while True:
            answers = {family: query(prometheus_port, family) for family in FOLDER_FAMILIES + SURVEY_FAMILIES}
            answers["node_textfile_scrape_error"] = query(prometheus_port, "node_textfile_scrape_error")
            if all(len(answers[family]) >= wanted for family in FOLDER_FAMILIES) and \
                    all(len(answers[family]) >= 2 for family in SURVEY_FAMILIES) and \
                    answers["node_textfile_scrape_error"]:
                break
            if time.monotonic() > deadline:
                fail("Prometheus did not answer every series within %d s: %s" % (
                    SERVER_DEADLINE, {family: len(found) for family, found in answers.items()}))
                for server in servers:
                    server.show_log()
                return
            time.sleep(0.5)

        errors = answers["node_textfile_scrape_error"]
        if [value for _, value in errors] != [0.0]:
            fail("node exporter's textfile scrape error: %s" % errors)
            exporter.show_log()
        failures_before = failures
        for family in FOLDER_FAMILIES:
            by_path = {labels.get("path"): value for labels, value in answers[family]
                       if labels.get("root") == known_root}
            wanted_values = {path: float(fields[FAMILY_FIELD[family]]) for path, fields in expected_known.items()}
            if by_path != wanted_values:
                fail("Prometheus's %s of the known tree differs from the result file:\n  got  %s\n  want %s"
                     % (family, sorted(by_path.items()), sorted(wanted_values.items())))
            hostile_paths = {labels.get("path") for labels, _ in answers[family]
                             if labels.get("root") == hostile_root}
            if hostile_paths != hostile_labels:
                fail("Prometheus's %s path labels of the hostile tree: missing %s, extra %s" % (
                    family, sorted(hostile_labels - hostile_paths), sorted(hostile_paths - hostile_labels)))
        survey = {family: {labels.get("root"): value for labels, value in answers[family]}
                  for family in SURVEY_FAMILIES}
        now = time.time()
        for root in (known_root, hostile_root):
            if survey["volumetra_survey_complete"].get(root) != 1.0:
                fail("volumetra_survey_complete of %r: %s" % (root, survey["volumetra_survey_complete"].get(root)))
            for family in ("volumetra_survey_unreadable_folders", "volumetra_survey_excluded_entries"):
                if survey[family].get(root) != 0.0:
                    fail("%s of %r: %s" % (family, root, survey[family].get(root)))
            end = survey["volumetra_survey_end_time_seconds"].get(root, 0.0)
            if not started - 5 <= end <= now + 5:
                fail("volumetra_survey_end_time_seconds of %r is %s, not between %s and now, %s"
                     % (root, end, started, now))
            duration = survey["volumetra_survey_duration_seconds"].get(root, -1.0)
            if not 0.0 <= duration <= now - started + 5:
                fail("volumetra_survey_duration_seconds of %r is %s" % (root, duration))
        if failures == failures_before:
            note("Prometheus answered %d folder series per family, equal to the result file"
                 % len(answers[FOLDER_FAMILIES[0]]))
    except (RuntimeError, OSError, ValueError) as error:
        fail("the servers: %s" % error)
        for server in servers:
            server.show_log()
    finally:
        for server in servers:
            server.stop()


def check_known_and_hostile(tools, survey, scratch):
    started = time.time()
    textfile_dir = os.path.join(scratch, "textfile")
    os.mkdir(textfile_dir)

    known = os.path.join(scratch, "known")
    make_known_tree(known)
    known_result = os.path.join(scratch, "known.vmr")
    known_metrics = os.path.join(textfile_dir, "volumetra-known.prom")
    # Last night's file, replaced whole.
    with open(known_metrics, "w") as f:
        f.write("stale {\n")
    status, _, stderr = run_program([survey, "--output", known_result, "--prometheus", known_metrics,
                                     "--prometheus-depth", "2", known])
    if not expect_status(status, 0, stderr, "survey of the known tree") or not os.path.exists(known_metrics):
        fail("no metrics file for the known tree")
        return
    promtool_check(tools["promtool"], known_metrics, "the known tree at depth 2")
    expected = result_figures(known_result, 2)
    known_root = label_text(os.fsencode(known) + b"/")
    if len(expected) != 7 or known_root not in expected:
        fail("the known tree's result file holds %s" % sorted(expected))
    families, samples = read_metrics(known_metrics, "known tree's metrics")
    check_families(families, samples, "known tree's metrics")
    for family in FOLDER_FAMILIES:
        values = series_of(samples, family, known_root)
        wanted = {path: float(fields[FAMILY_FIELD[family]]) for path, fields in expected.items()}
        if values != wanted:
            fail("the file's %s differs from the result file: %s, not %s" % (family, values, wanted))

    hostile = os.path.join(scratch, "hostile")
    os.mkdir(hostile)
    hostile_paths = make_hostile_tree(hostile)
    hostile_metrics = os.path.join(textfile_dir, "volumetra-hostile.prom")
    status, _, stderr = run_program([survey, "--output", os.devnull, "--prometheus", hostile_metrics,
                                     "--prometheus-depth", "2", hostile])
    if not expect_status(status, 0, stderr, "survey of the hostile tree") or not os.path.exists(hostile_metrics):
        fail("no metrics file for the hostile tree")
        return
    promtool_check(tools["promtool"], hostile_metrics, "the hostile tree")
    hostile_root = label_text(os.fsencode(hostile) + b"/")
    hostile_labels = {hostile_root} | {label_text(path) for path in hostile_paths}
    if len(hostile_labels) != len(hostile_paths) + 1:
        fail("two hostile paths share a label value in this test's own encoding")
    families, samples = read_metrics(hostile_metrics, "hostile tree's metrics")
    check_families(families, samples, "hostile tree's metrics")
    for family in FOLDER_FAMILIES:
        paths = set(series_of(samples, family, hostile_root))
        if paths != hostile_labels:
            fail("the file's %s path labels of the hostile tree: missing %s, extra %s" % (
                family, sorted(hostile_labels - paths), sorted(paths - hostile_labels)))
    byte_label = label_text(os.fsencode(hostile) + b"/\xff/")
    text_label = label_text(os.fsencode(hostile) + b"/\\xff/")
    occupied = series_of(samples, "volumetra_folder_occupied_bytes", hostile_root)
    if byte_label == text_label or byte_label not in occupied or text_label not in occupied:
        fail("the byte 0xFF and the text \\xff are not two series: %r, %r" % (byte_label, text_label))
    note("checked the files of the known tree and of %d hostile names" % len(hostile_paths))

    # Nothing else, such as a temporary file, left where the node exporter reads.
    if sorted(os.listdir(textfile_dir)) != ["volumetra-hostile.prom", "volumetra-known.prom"]:
        fail("the metrics files' folder holds %s" % sorted(os.listdir(textfile_dir)))

    check_through_servers(tools, scratch, textfile_dir, expected, known_root, hostile_root,
                          hostile_labels, started)


def check_history_metrics(tools, survey, history, scratch):
    """volumetra-history metrics over two recorded roots: the folder series of each root are
    those its own survey wrote, and a root named alone comes alone, at the depth asked."""
    store = os.path.join(scratch, "history.sqlite")
    roots = []
    for name in ("first", "second"):
        top = os.path.join(scratch, "recorded-" + name)
        make_known_tree(top)
        write_file(os.path.join(top, name + ".extra"), 777)
        own = os.path.join(scratch, name + ".prom")
        status, _, stderr = run_program([survey, "--record", "--history", store, "--output", os.devnull,
                                         "--prometheus", own, "--prometheus-depth", "2", top])
        if not expect_status(status, 0, stderr, "recorded survey of " + name):
            return
        roots.append((top, own))

    everything = os.path.join(scratch, "history-all.prom")
    status, stdout, stderr = run_program([history, "--history", store, "metrics"])
    if not expect_status(status, 0, stderr, "volumetra-history metrics"):
        return
    with open(everything, "w", encoding="utf-8", newline="") as f:
        f.write(stdout)
    promtool_check(tools["promtool"], everything, "volumetra-history metrics over two roots")
    families, samples = read_metrics(everything, "history's metrics")
    check_families(families, samples, "history's metrics")
    for top, own in roots:
        root = label_text(os.fsencode(top) + b"/")
        _, own_samples = read_metrics(own, "recorded survey's metrics")
        for family in FOLDER_FAMILIES:
            # The history's default depth is 1: the survey's depth-2 folders stay out.
            wanted = {path: value for path, value in series_of(own_samples, family, root).items()
                      if path.count("/") <= root.count("/") + 1}
            got = series_of(samples, family, root)
            if got != wanted or len(got) != 4:
                fail("history's %s of %s: %s, not %s" % (family, top, got, wanted))
        # The history keeps no count of the entries excluded: that family has no sample.
        for family in SURVEY_FAMILIES:
            if family != "volumetra_survey_excluded_entries" and root not in survey_series(samples, family):
                fail("history's metrics have no %s of %s" % (family, top))
        complete = survey_series(samples, "volumetra_survey_complete").get(root)
        end = survey_series(samples, "volumetra_survey_end_time_seconds").get(root, 0.0)
        own_end = survey_series(own_samples, "volumetra_survey_end_time_seconds").get(root, 0.0)
        if complete != 1.0 or abs(end - own_end) > 1:
            fail("history's survey of %s: complete %s, ended %s, not %s" % (top, complete, end, own_end))

    # One root named, to a file, two levels deep: the very series of its survey's own file.
    top, own = roots[1]
    alone = os.path.join(scratch, "history-one.prom")
    status, _, stderr = run_program([history, "--history", store, "metrics", "--depth", "2",
                                     "--output", alone, top])
    if not expect_status(status, 0, stderr, "volumetra-history metrics --depth 2 --output FILE FOLDER"):
        return
    promtool_check(tools["promtool"], alone, "volumetra-history metrics of one root")
    _, samples = read_metrics(alone, "history's metrics of one root")
    _, own_samples = read_metrics(own, "recorded survey's metrics")
    for family in FOLDER_FAMILIES:
        if series_of(samples, family) != series_of(own_samples, family):
            fail("history's %s of one root at depth 2 differs from its survey's file" % family)
    roots_seen = {labels.get("root") for _, labels, _ in samples}
    if roots_seen != {label_text(os.fsencode(top) + b"/")}:
        fail("history's metrics of one root hold the roots %s" % sorted(roots_seen))
    note("checked volumetra-history metrics over two roots and of one")


def check_cap(tools, survey, scratch):
    """Past 10,000 folders the file keeps the shallowest, tells how many it left out, status 0.
    Returns the tree surveyed."""
    top = os.path.join(scratch, "wide")
    os.mkdir(top)
    below = FOLDER_CAP + 50
    for number in range(below):
        os.mkdir("%s/f%05d" % (top, number))
    metrics = os.path.join(scratch, "wide.prom")
    status, _, stderr = run_program([survey, "--output", os.devnull, "--prometheus", metrics, top])
    if not expect_status(status, 0, stderr, "survey of 10,050 folders with --prometheus"):
        return top
    # The root is one of the folders the file holds.
    left_out = below + 1 - FOLDER_CAP
    told = stderr.replace(metrics, "").replace(top, "")
    if not re.search(r"(?<![0-9])%d(?![0-9])" % left_out, told):
        fail("the survey's standard error does not tell the %d folders left out: %r" % (left_out, stderr))
    promtool_check(tools["promtool"], metrics, "the file past the cap")
    families, samples = read_metrics(metrics, "capped metrics")
    check_families(families, samples, "capped metrics")
    root = label_text(os.fsencode(top) + b"/")
    for family in FOLDER_FAMILIES:
        paths = series_of(samples, family)
        if len(paths) != FOLDER_CAP or root not in paths:
            fail("%s past the cap: %d series, the root %s" % (family, len(paths),
                                                             "kept" if root in paths else "left out"))
    note("checked the file past the cap of %d folders" % FOLDER_CAP)
    return top


def walk_in_progress(pid, top):
    """True while the process holds a folder of the tree open."""
    try:
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                if os.readlink("/proc/%d/fd/%s" % (pid, fd)).startswith(top + "/"):
                    return True
            except OSError:
                pass
    except OSError:
        pass
    return False


def check_stopped(tools, survey, top):
    """SIGINT in the middle of the walk: status 130, the metrics written with complete 0. The
    signal goes once the walk holds a folder below `top` open; should the walk end first all the
    same, the tree grows and the survey runs again."""
    metrics = top + ".stopped.prom"
    for groups in (0, 100, 400):
        for group in range(groups):
            for number in range(100):
                os.makedirs("%s/g%04d/s%03d" % (top, group, number), exist_ok=True)
        process = subprocess.Popen([survey, "--output", os.devnull, "--prometheus", metrics, top],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 30
        while process.poll() is None and not walk_in_progress(process.pid, top) and time.monotonic() < deadline:
            time.sleep(0.001)
        if process.poll() is None:
            process.send_signal(signal.SIGINT)
        try:
            _, stderr = process.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
            fail("the survey did not end within 60 s of SIGINT")
            return
        if process.returncode == 0:
            note("the survey ended before the signal; again with a bigger tree")
            continue
        if not expect_status(process.returncode, 130, stderr.decode("utf-8", "replace"), "stopped survey"):
            return
        promtool_check(tools["promtool"], metrics, "a stopped survey's file")
        families, samples = read_metrics(metrics, "stopped survey's metrics")
        check_families(families, samples, "stopped survey's metrics")
        complete = survey_series(samples, "volumetra_survey_complete")
        if list(complete.values()) != [0.0]:
            fail("a stopped survey's volumetra_survey_complete: %s" % complete)
        note("checked a survey stopped by SIGINT")
        return
    fail("the survey always ended before the signal came")


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    survey, history = argv[1], argv[2]
    tools = {}
    for name in ("promtool", "prometheus", "prometheus-node-exporter"):
        tools[name] = find_tool(name)
    missing = [name for name, path in tools.items() if path is None]
    if missing:
        print("FAIL: %s not found: install Debian's prometheus and prometheus-node-exporter "
              "(scripts/deps.sh does)" % ", ".join(missing))
        return 1
    scratch = os.path.realpath(tempfile.mkdtemp(prefix="volumetra-prometheus-"))
    try:
        check_known_and_hostile(tools, survey, scratch)
        check_history_metrics(tools, survey, history, scratch)
        wide = check_cap(tools, survey, scratch)
        check_stopped(tools, survey, wide)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if failures:
        print("%d failure(s)" % failures)
        return 1
    print("all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
