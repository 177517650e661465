"""img2pdf and ImageMagick's convert: found, checked and run."""

import ctypes
import os
import shutil
import subprocess

from processes import BenchError, run_timed

def first_line(argv, env=None):
    try:
        done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                              env=env)
    except OSError:
        return ""
    return (done.stdout.splitlines() or [""])[0]


def is_elf(path):
    try:
        with open(path, "rb") as file:
            return file.read(4) == b"\x7fELF"
    except OSError:
        return False


def bind_mount_child(ours, target):
    """For preexec_fn: the child sees `ours` in place of `target`, in a mount
    namespace of its own with private propagation, so that the system's
    file stays as it is. Needs root."""
    libc = ctypes.CDLL(None, use_errno=True)
    clone_newns, ms_rec, ms_private, ms_bind = 0x20000, 0x4000, 0x40000, 0x1000

    def prepare():
        if (libc.unshare(clone_newns) != 0
                or libc.mount(None, b"/", None, ms_rec | ms_private, None) != 0
                or libc.mount(ours.encode(), target.encode(), None, ms_bind, None) != 0):
            os._exit(125)

    return prepare


class Tool:
    def __init__(self, name, path, version, command, env=None, preexec_fn=None, note=""):
        self.name, self.path, self.version = name, path, version
        self.command, self.env, self.preexec_fn, self.note = command, env, preexec_fn, note

    def run(self, png, pdf, errors):
        seconds, peak, code = run_timed(self.command(png, pdf), self.env, self.preexec_fn, errors)
        size = os.path.getsize(pdf) if os.path.exists(pdf) else 0
        if code != 0 or size == 0:
            with open(errors) as file:
                raise BenchError(f"{self.name} exited with {code}: {file.read(300)}")
        os.remove(pdf)
        return {"seconds": seconds, "peak_bytes": peak, "output_bytes": size}


def makes_pdf(tool, png, work):
    try:
        tool.run(png, os.path.join(work, "probe.pdf"), os.path.join(work, "probe.err"))
        return True
    except BenchError:
        return False


def find_img2pdf():
    path = shutil.which("img2pdf")
    if path is None:
        return None, "img2pdf is not installed"
    version = (first_line([path, "--version"]).split() + ["", ""])[1]
    tool = Tool("img2pdf", path, version, lambda png, pdf: [path, png, "-o", pdf])
    return tool, f"img2pdf {version} ({path})"


def find_convert(policy_dir, probe, work):
    """ImageMagick's convert (the program itself, not a script standing in
    for it), with this benchmark's policy, which allows PDF output."""
    candidates = [os.path.join(d, "convert") for d in os.environ.get("PATH", "").split(":") if d]
    path = next((c for c in candidates + ["/usr/bin/convert"]
                 if os.access(c, os.X_OK) and is_elf(c)), None)
    if path is None:
        return None, "ImageMagick is not installed"
    words = first_line([path, "-version"]).split() + ["", "", "", ""]
    version = f"{words[2]} {words[3]}"
    env = dict(os.environ, MAGICK_CONFIGURE_PATH=policy_dir)
    tool = Tool("convert", path, version, lambda png, pdf: [path, png, pdf], env)
    note = f"convert: ImageMagick {version} ({path}), policy from {policy_dir}"
    if makes_pdf(tool, probe, work):
        return tool, note
    ours = os.path.join(policy_dir, "policy.xml")
    listing = subprocess.run([path, "-list", "policy"], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True, env=env).stdout
    for line in listing.splitlines():
        system_file = line[len("Path: "):] if line.startswith("Path: ") else ""
        if not system_file.startswith("/") or system_file == ours:
            continue
        tool.preexec_fn = bind_mount_child(ours, system_file)
        if makes_pdf(tool, probe, work):
            tool.note = (f"the system's {system_file} refuses PDF, so the command sees ours in"
                         " its place (in a mount namespace of its own; the system's file is"
                         " unchanged)")
            return tool, note + "; " + tool.note
    return None, ("ImageMagick refuses PDF output under the system's policy, and the benchmark "
                  "could not give the command its own (that needs root)")
