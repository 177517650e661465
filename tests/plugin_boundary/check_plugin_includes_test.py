#!/usr/bin/env python3
"""The include check on small trees, each with one way out of the plugin's
folders (or one way that stays inside), so that a check that lets one pass
is caught.

check_plugin_includes_test.py CHECKER
"""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = None

# Every tree has these, so that an include can name a real file outside.
BASE_TREE = {
    "platform/exec_types.h": "#include <stddef.h>\n#include <stdint.h>\n",
    "platform/exec.h": '#include "platform/exec_types.h"\n',
    "frame/plugin_state.h": '#include "platform/exec.h"\n',
    "printing/print_command.h": '#include "platform/exec_types.h"\n',
    "linux/exec/exec_layer.h": "#include <vector>\n",
}

# (what the case shows, file, its text, the word the refusal names or None
# when the tree passes)
CASES = [
    ("own folders, from the top and beside", "frame/lifecycle.cpp",
     '#include "frame/plugin_state.h"\n#include "plugin_state.h"\n'
     '#include "printing/print_command.h"\n#include "platform/exec.h"\n', None),
    ("comments only mention a way out", "frame/lifecycle.cpp",
     '// #include "linux/exec/exec_layer.h"\n/* #include <stdio.h>\n'
     '#include "linux/exec/exec_layer.h" */\nint x;\n', None),
    ("the exec layer of this machine", "frame/lifecycle.cpp",
     '#include "linux/exec/exec_layer.h"\n', "linux/exec/exec_layer.h"),
    ("the exec layer through a relative path", "printing/page_rendering.cpp",
     '#include "../linux/exec/exec_layer.h"\n', "linux/exec/exec_layer.h"),
    ("a system header", "printing/memory_sink.cpp", "#include <string.h>\n", "<string.h>"),
    ("a C++ system header, spaced out", "frame/lifecycle.cpp", "  #  include   <cstdio>\n",
     "<cstdio>"),
    ("a freestanding header in the plugin itself", "frame/lifecycle.cpp",
     "#include <stdint.h>\n", "<stdint.h>"),
    ("a system header in quotes, found on the system's path", "frame/lifecycle.cpp",
     '#include "stdio.h"\n', "stdio.h"),
    ("an include named by a macro", "frame/lifecycle.cpp",
     '#define HEADER "linux/exec/exec_layer.h"\n#include HEADER\n', "HEADER"),
    ("a directive continued on the next line", "frame/lifecycle.cpp",
     '#\\\ninclude "linux/exec/exec_layer.h"\n', "linux/exec/exec_layer.h"),
    ("a directive after a comment on its line", "frame/lifecycle.cpp",
     '/* start */ #include "linux/exec/exec_layer.h"\n', "linux/exec/exec_layer.h"),
    ("include_next", "frame/lifecycle.cpp", '#include_next "plugin_state.h"\n', "include_next"),
    ("a header in a folder below printing/", "printing/parts/order.h",
     "#include <stdlib.h>\n", "<stdlib.h>"),
    ("a file of any name in frame/", "frame/exports.map.in",
     '#include "linux/exec/exec_layer.h"\n', "linux/exec/exec_layer.h"),
    ("platform/ with a header of the C library", "platform/host.h", "#include <stdio.h>\n",
     "<stdio.h>"),
    ("platform/ leaning on the plugin", "platform/host.h", '#include "frame/plugin_state.h"\n',
     "frame/plugin_state.h"),
    ("platform/ leaning on this machine", "platform/host.h",
     '#include "linux/exec/exec_layer.h"\n', "linux/exec/exec_layer.h"),
]


def write_tree(root, files):
    for name, text in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)


def run_checker(root):
    return subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True,
                          timeout=60)


class CheckPluginIncludes(unittest.TestCase):
    def test_each_case(self):
        for what, name, text, refused in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                write_tree(root, dict(BASE_TREE, **{name: text}))
                result = run_checker(root)
                if refused is None:
                    self.assertEqual(result.returncode, 0, result.stderr)
                else:
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    self.assertIn(name + ":", result.stderr)
                    self.assertIn(refused, result.stderr)

    def test_a_link_out_of_frame(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, dict(BASE_TREE, **{"frame/lifecycle.cpp": '#include "frame/link.h"\n'}))
            os.symlink(os.path.join(root, "linux/exec/exec_layer.h"),
                       os.path.join(root, "frame/link.h"))
            result = run_checker(root)
            self.assertEqual(result.returncode, 1, result.stdout)
            self.assertIn("linux/exec/exec_layer.h", result.stderr)

    def test_every_refusal_has_its_line(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, dict(BASE_TREE, **{
                "frame/lifecycle.cpp": '#include "platform/exec.h"\n#include <new>\n',
                "printing/print_command.cpp": '\n\n#include "linux/exec/exec_layer.h"\n'}))
            result = run_checker(root)
            self.assertEqual(result.returncode, 1)
            self.assertIn("frame/lifecycle.cpp:2: ", result.stderr)
            self.assertIn("printing/print_command.cpp:3: ", result.stderr)

    def test_a_folder_without_the_plugin_is_refused(self):
        with tempfile.TemporaryDirectory() as root:
            result = run_checker(root)
            self.assertEqual(result.returncode, 1)
            self.assertIn("not the project's top folder", result.stderr)


if __name__ == "__main__":
    CHECKER = sys.argv.pop(1)
    unittest.main()
