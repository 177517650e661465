"""The processes the benchmark runs and times: printer_bench, as a session
or a fresh process, and whole programs."""

import os
import subprocess
import sys
import time


class BenchError(Exception):
    pass


def parse_line(line, what):
    values = {}
    for word in line.split():
        name, equals, number = word.partition("=")
        if equals:
            try:
                values[name] = float(number)
            except ValueError:
                pass
    if "seconds" not in values:
        raise BenchError(f"{what}: no figures in {line.strip()!r}")
    return values


class Session:
    """printer_bench --session: a process that keeps the plugin and the
    picture and measures, one request a line, whatever it is asked for."""

    def __init__(self, options, kind, size):
        width, height = size
        argv = [options.program, "--session", kind, str(width), str(height), options.plugin]
        self.what = f"{kind} {width}x{height} session"
        self.process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, bufsize=1)
        if self.process.stdout.readline().strip() != "ready":
            self.close()
            raise BenchError(f"{self.what} did not get ready")

    def ask(self, request):
        try:
            self.process.stdin.write(request + "\n")
            self.process.stdin.flush()
        except BrokenPipeError:
            raise BenchError(f"{self.what} ended before {request!r}") from None
        return parse_line(self.process.stdout.readline(), f"{self.what}, {request}")

    def close(self):
        if self.process.stdin:
            self.process.stdin.close()
        self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def run_measure(options, argv, what):
    """One printer_bench measurement in a fresh process."""
    done = subprocess.run([options.program] + argv, stdout=subprocess.PIPE, text=True)
    if done.returncode != 0:
        raise BenchError(f"{what} exited with {done.returncode}")
    return parse_line(done.stdout, what)


def run_timed(argv, env=None, preexec_fn=None, stderr_file=None):
    """A whole process: wall seconds from start to reaped, peak resident
    bytes, exit code."""
    with open(stderr_file or os.devnull, "w") as errors:
        start = time.perf_counter()
        process = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=errors, env=env,
                                   preexec_fn=preexec_fn)
        _, status, usage = os.wait4(process.pid, 0)
        seconds = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    return seconds, usage.ru_maxrss * 1024, process.returncode


def in_turn(pair, run_a, run_b):
    """a and b one after the other, a first in even pairs, so that a drift
    of the machine falls on both alike."""
    if pair % 2 == 0:
        a = run_a()
        return a, run_b()
    b = run_b()
    return run_a(), b


def progress(text):
    """One line on stderr as soon as a measurement is made, so that a long
    run shows what it does and the figures so far."""
    sys.stderr.write(f"bench: {text}\n")
    sys.stderr.flush()
