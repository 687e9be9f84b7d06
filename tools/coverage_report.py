#!/usr/bin/env python3
"""The reports of tools/play_coverage.sh, made from what its runs left.

    coverage_report.py --build <coverage build folder> --report <report folder>

The build folder holds the runs' counts (.gcda beside the objects); the report
folder holds runs.txt (a line per run: name, exit status, seconds) and calls/
(the game's script calls, script-calls.<pid>.txt, a line per bound method:
"<class>:<method> <calls>"). Writes into the report folder:

- index.html: gcovr's report of tarvik/ and brenmoor/ (coverage.json beside
  it, gcovr's data the other two are made of);
- unreached.txt: at the top the functions reached of all, per folder of
  tarvik/ and brenmoor/engine/ (its own files, and with its subfolders); then
  per source file the functions that no run executed. A function is its
  definition (a file and line): the instances of a template count as one,
  reached when any of them ran;
- script-api.txt: every method the Lua bridge binds with the calls the runs
  made to it, the uncalled first, each group by name.

The runs that failed are named at the top of both text reports. Exits 1 when
gcovr fails or the runs left no script calls (no run came into a level).
"""
import argparse
import collections
import glob
import json
import os
import subprocess
import sys

# The folders whose functions unreached.txt lists.
LISTED = ("tarvik/", "brenmoor/engine/")


def failed_runs(report):
    failed = []
    path = os.path.join(report, "runs.txt")
    if os.path.exists(path):
        with open(path) as runs:
            for line in runs:
                words = line.split()
                if len(words) >= 2 and words[1] != "0":
                    failed.append("%s (status %s)" % (words[0], words[1]))
    return failed


def run_gcovr(root, build, report, failed):
    data = os.path.join(report, "coverage.json")
    title = "Zentaph: what the scripted runs reached"
    if failed:
        title += " (runs failed: %s)" % ", ".join(failed)
    # The game's threads update the counters unguarded: now and then a
    # branch's count comes out negative, which gcovr takes for a broken line
    # (it reports the lines it skips).
    command = ["gcovr", "--root", root, "--filter", "tarvik/", "--filter", "brenmoor/", "-j", "4",
               "--gcov-ignore-parse-errors",
               "--json", data, "--html-details", os.path.join(report, "index.html"),
               "--html-title", title, build]
    if subprocess.run(command, cwd=root).returncode != 0:
        print("gcovr failed: %s" % " ".join(command), file=sys.stderr)
        return None
    with open(data) as text:
        return json.load(text)


def functions_by_file(coverage):
    """{file: {line: (reached, [names])}} of the listed folders' files."""
    result = {}
    for entry in coverage.get("files", []):
        name = entry["file"]
        if not name.startswith(LISTED):
            continue
        lines = result.setdefault(name, {})
        for function in entry.get("functions", []):
            reached, names = lines.get(function["lineno"], (False, []))
            names.append(function["name"])
            lines[function["lineno"]] = (reached or function["execution_count"] > 0, names)
    return result


def folder_counts(files):
    """{folder: [own reached, own total, all reached, all total]}."""
    counts = collections.defaultdict(lambda: [0, 0, 0, 0])
    for name, lines in files.items():
        reached = sum(1 for hit, _ in lines.values() if hit)
        folder = os.path.dirname(name)
        counts[folder][0] += reached
        counts[folder][1] += len(lines)
        while folder:
            counts[folder][2] += reached
            counts[folder][3] += len(lines)
            folder = os.path.dirname(folder)
    return {folder: value for folder, value in counts.items() if folder.startswith(LISTED) or folder + "/" in LISTED}


def share(reached, total):
    return "%d / %d (%d %%)" % (reached, total, 100 * reached // total) if total else "0 / 0"


def write_unreached(path, files, failed):
    with open(path, "w") as out:
        out.write("Functions the scripted runs reached (tools/play_coverage.sh)\n")
        out.write("Runs that failed: %s\n\n" % (", ".join(failed) if failed else "none"))
        out.write("%-50s %-24s %s\n" % ("folder", "its own files", "with its subfolders"))
        for folder, (own, own_total, every, total) in sorted(folder_counts(files).items()):
            own_share = share(own, own_total) if own_total else "-"
            out.write("%-50s %-24s %s\n" % (folder + "/", own_share, share(every, total)))
        for name in sorted(files):
            unreached = sorted((line, names) for line, (hit, names) in files[name].items() if not hit)
            if not unreached:
                continue
            out.write("\n%s: %d of %d functions unreached\n" % (name, len(unreached), len(files[name])))
            for line, names in unreached:
                names = sorted(set(names), key=lambda n: (len(n), n))
                more = " (and %d more of this line)" % (len(names) - 1) if len(names) > 1 else ""
                out.write("  %5d %s%s\n" % (line, names[0], more))


def script_calls(report):
    calls = collections.Counter()
    for path in glob.glob(os.path.join(report, "calls", "script-calls.*.txt")):
        with open(path) as counts:
            for line in counts:
                words = line.split()
                if len(words) == 2 and words[1].isdigit():
                    calls[words[0]] += int(words[1])
    return calls


def write_script_api(path, calls, failed):
    with open(path, "w") as out:
        called = sorted(name for name, count in calls.items() if count > 0)
        uncalled = sorted(name for name, count in calls.items() if count == 0)
        out.write("The script methods the Lua bridge binds, and the calls the scripted runs made to them\n")
        out.write("Runs that failed: %s\n" % (", ".join(failed) if failed else "none"))
        out.write("Methods called: %d of %d\n\n" % (len(called), len(calls)))
        classes = collections.defaultdict(lambda: [0, 0])
        for name, count in calls.items():
            type_name = name.split(":", 1)[0]
            classes[type_name][0] += 1 if count > 0 else 0
            classes[type_name][1] += 1
        out.write("Per class (methods called / bound):\n")
        for type_name, (hit, total) in sorted(classes.items()):
            out.write("  %-36s %d / %d\n" % (type_name, hit, total))
        out.write("\nUncalled (%d):\n" % len(uncalled))
        for name in uncalled:
            out.write("  %s 0\n" % name)
        out.write("\nCalled (%d), with their calls:\n" % len(called))
        for name in called:
            out.write("  %s %d\n" % (name, calls[name]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--report", required=True)
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    args = parser.parse_args()
    failed = failed_runs(args.report)
    status = 0
    coverage = run_gcovr(args.root, os.path.abspath(args.build), os.path.abspath(args.report), failed)
    if coverage is None:
        status = 1
    else:
        write_unreached(os.path.join(args.report, "unreached.txt"), functions_by_file(coverage), failed)
    calls = script_calls(args.report)
    if not calls:
        print("The runs left no script calls' counts in %s/calls" % args.report, file=sys.stderr)
        status = 1
    write_script_api(os.path.join(args.report, "script-api.txt"), calls, failed)
    return status


if __name__ == "__main__":
    sys.exit(main())
