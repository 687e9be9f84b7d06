#!/usr/bin/env python3
"""The coverage tool's reports made from counts written here: a template's
instances count as one function, folders sum their subfolders, only the
listed folders are reported, the script calls of several game processes add
up and the uncalled methods come first, failed runs are named."""
import os
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import coverage_report  # noqa: E402


def function(name, line, count):
    return {"name": name, "lineno": line, "execution_count": count}


COVERAGE = {
    "files": [
        {"file": "tarvik/a/One.cpp", "functions": [
            # Two instances of one template, one of them run.
            function("void Tarvik::Take<float>(float)", 10, 3),
            function("void Tarvik::Take<int>(int)", 10, 0),
            function("Tarvik::Never()", 20, 0),
        ]},
        {"file": "tarvik/a/b/Two.cpp", "functions": [
            function("Tarvik::Ran()", 5, 1),
            function("Tarvik::AlsoNever()", 9, 0),
        ]},
        {"file": "brenmoor/engine/varn/Three.cpp", "functions": [function("Varn::Ran()", 3, 2)]},
        {"file": "brenmoor/kal/varn/Four.cpp", "functions": [function("Varn::Elsewhere()", 3, 0)]},
    ]
}


class CoverageReportTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.report = self.folder.name

    def tearDown(self):
        self.folder.cleanup()

    def read(self, name):
        with open(os.path.join(self.report, name)) as text:
            return text.read()

    def test_unreached_functions_and_folder_counts(self):
        files = coverage_report.functions_by_file(COVERAGE)
        self.assertNotIn("brenmoor/kal/varn/Four.cpp", files)
        counts = coverage_report.folder_counts(files)
        # Own files, then with subfolders: the template's line is one reached function.
        self.assertEqual(counts["tarvik/a"], [1, 2, 2, 4])
        self.assertEqual(counts["tarvik/a/b"], [1, 2, 1, 2])
        self.assertEqual(counts["tarvik"], [0, 0, 2, 4])
        self.assertEqual(counts["brenmoor/engine/varn"], [1, 1, 1, 1])
        self.assertNotIn("brenmoor", counts)
        self.assertNotIn("brenmoor/kal/varn", counts)

        coverage_report.write_unreached(os.path.join(self.report, "unreached.txt"), files, ["show.x (status 1)"])
        text = self.read("unreached.txt")
        self.assertIn("Runs that failed: show.x (status 1)", text)
        self.assertRegex(text, r"tarvik/a/ +1 / 2 \(50 %\) +2 / 4 \(50 %\)")
        self.assertIn("tarvik/a/One.cpp: 1 of 2 functions unreached\n     20 Tarvik::Never()\n", text)
        self.assertLess(text.index("tarvik/a/One.cpp:"), text.index("tarvik/a/b/Two.cpp:"))
        self.assertNotIn("Take", text)
        self.assertNotIn("Three.cpp:", text)

    def test_script_calls_of_several_processes(self):
        os.mkdir(os.path.join(self.report, "calls"))
        for pid, lines in (("11", "Camera:Follow 0\nMission:Succeed 2\nMission:Fail 0\n"),
                           ("12", "Camera:Follow 0\nMission:Succeed 1\nMission:Fail 0\nbroken line\n")):
            with open(os.path.join(self.report, "calls", "script-calls.%s.txt" % pid), "w") as out:
                out.write(lines)
        with open(os.path.join(self.report, "runs.txt"), "w") as out:
            out.write("mission.sample 0 100\nmenu_tour.intro 1 50\n")
        calls = coverage_report.script_calls(self.report)
        self.assertEqual(calls, {"Camera:Follow": 0, "Mission:Succeed": 3, "Mission:Fail": 0})

        failed = coverage_report.failed_runs(self.report)
        self.assertEqual(failed, ["menu_tour.intro (status 1)"])
        coverage_report.write_script_api(os.path.join(self.report, "script-api.txt"), calls, failed)
        text = self.read("script-api.txt")
        self.assertIn("Methods called: 1 of 3\n", text)
        self.assertRegex(text, r"Camera +0 / 1\n +Mission +1 / 2\n")
        self.assertIn("Uncalled (2):\n  Camera:Follow 0\n  Mission:Fail 0\n", text)
        self.assertIn("Called (1), with their calls:\n  Mission:Succeed 3\n", text)
        self.assertLess(text.index("Uncalled"), text.index("Called (1)"))


if __name__ == "__main__":
    unittest.main()
