#!/usr/bin/env python3
"""Checks that the plugin is written against platform/ alone: every file of
frame/ and printing/ includes only files of frame/, printing/ and platform/
(no system header: the plugin is freestanding), and platform/ includes only
itself and the compiler's freestanding C headers.

check_plugin_includes.py ROOT

Prints one line for each include that leaves those folders and ends 1; ends 0
and prints a summary when there is none.
"""
import os
import re
import sys

PLUGIN_FOLDERS = ("frame", "printing")
PLATFORM_FOLDER = "platform"
# The headers a freestanding C compiler provides: types and limits, no code.
FREESTANDING_HEADERS = {
    "float.h", "iso646.h", "limits.h", "stdalign.h", "stdarg.h", "stdbool.h", "stddef.h",
    "stdint.h", "stdnoreturn.h",
}

DIRECTIVE = re.compile(r"^\s*#\s*(include|include_next|import)\b\s*(.*)$")
QUOTED = re.compile(r'^"([^"]+)"')
ANGLED = re.compile(r"^<([^>]+)>")


def source_text(path):
    """The file as the preprocessor sees its directives: continued lines joined,
    comments blanked (a block comment keeps its line breaks)."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    text = text.replace("\\\n", "")
    text = re.sub(r"/\*.*?\*/", lambda m: " " + "\n" * m.group(0).count("\n"), text,
                  flags=re.DOTALL)
    return re.sub(r"//[^\n]*", "", text)


def inside(path, root, folders):
    real = os.path.realpath(path)
    return any(real.startswith(os.path.realpath(os.path.join(root, folder)) + os.sep)
               for folder in folders)


def check_file(root, path, allowed_folders, allowed_system):
    """The refusals for one file, each as a line."""
    refusals = []
    shown = os.path.relpath(path, root)
    for number, line in enumerate(source_text(path).split("\n"), start=1):
        directive = DIRECTIVE.match(line)
        if not directive:
            continue
        kind, rest = directive.groups()
        where = "%s:%d: " % (shown, number)
        if kind != "include":
            refusals.append(where + "#%s: only #include of a file is allowed" % kind)
            continue
        quoted, angled = QUOTED.match(rest), ANGLED.match(rest)
        if angled:
            if angled.group(1) not in allowed_system:
                refusals.append(where + "includes the system header <%s>" % angled.group(1))
            continue
        if not quoted:
            refusals.append(where + "includes %r, not a file name in quotes" % rest.strip())
            continue
        name = quoted.group(1)
        # The compiler looks beside the including file first, then at the top.
        candidates = [os.path.join(os.path.dirname(path), name), os.path.join(root, name)]
        found = next((c for c in candidates if os.path.isfile(c)), None)
        if found is None:
            refusals.append(where + '"%s" is no file of %s' % (
                name, ", ".join(f + "/" for f in allowed_folders)))
        elif not inside(found, root, allowed_folders):
            refusals.append(where + '"%s" is %s, outside %s' % (
                name, os.path.relpath(os.path.realpath(found), os.path.realpath(root)),
                ", ".join(f + "/" for f in allowed_folders)))
    return refusals


def files_under(root, folder):
    for top, folders, names in os.walk(os.path.join(root, folder)):
        folders.sort()
        for name in sorted(names):
            yield os.path.join(top, name)


def main():
    if len(sys.argv) != 2:
        print("usage: check_plugin_includes.py ROOT", file=sys.stderr)
        return 2
    root = sys.argv[1]
    refusals = []
    count = 0
    for folder in PLUGIN_FOLDERS:
        for path in files_under(root, folder):
            count += 1
            refusals += check_file(root, path, PLUGIN_FOLDERS + (PLATFORM_FOLDER,), set())
    for path in files_under(root, PLATFORM_FOLDER):
        count += 1
        refusals += check_file(root, path, (PLATFORM_FOLDER,), FREESTANDING_HEADERS)
    if count == 0:
        refusals.append("no files under %s: not the project's top folder" % root)
    for refusal in refusals:
        print("FAIL: " + refusal, file=sys.stderr)
    if refusals:
        return 1
    print("plugin includes ok: %d files include only frame/, printing/ and platform/" % count)
    return 0


if __name__ == "__main__":
    sys.exit(main())
