#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# "uecs-velk --service" under a small supervisor that speaks the service manager's protocol as
# the unit asks for it (Type=notify, NotifyAccess=main, WatchdogSec=, Restart=on-failure): a Unix
# datagram socket as NOTIFY_SOCKET whose senders are checked by their credentials, WATCHDOG_USEC,
# and a restart after a failure or a missed watchdog. The real binary records CCMs from the node
# simulator on a free port; a paced clock (30 times as fast) makes a 5-minute closing every 10
# seconds, so that records are written before and after each restart.
#
# Checked: READY only after the start-up load; a stopped event loop (SIGSTOP) misses the watchdog
# and is killed and restarted; a kill -9 is restarted; across both restarts every record already
# written stays as it was, no period is written twice, and recording goes on after each restart;
# a desktop program started while the service records, over the same folder, records nothing;
# SIGTERM ends the run with STOPPING=1 and "System Shutdown.".
# Usage: service_supervisor_test.py BUILD_DIR
import os
import re
import select
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

WATCHDOG_SEC = 3.0
RESTART_SEC = 0.5
PACE = 30  # the clock runs 30 times as fast: a 5-minute period every 10 seconds


def fail(text):
    print("FAIL: " + text)
    sys.exit(1)


class Supervisor:
    def __init__(self, command, env, folder):
        self.command = command
        self.folder = folder
        self.notify_path = os.path.join(folder, "notify")
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.sock.bind(self.notify_path)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_PASSCRED, 1)
        self.env = dict(env, NOTIFY_SOCKET=self.notify_path,
                        WATCHDOG_USEC=str(int(WATCHDOG_SEC * 1e6)))
        self.process = None
        self.starts = 0
        self.events = []  # (time, what)
        self.stderr = open(os.path.join(folder, "stderr.txt"), "ab")

    def start(self):
        self.process = subprocess.Popen(self.command, env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=self.stderr)
        self.starts += 1
        self.started_at = time.monotonic()
        self.ready_at = None
        self.last_ping = None
        self.events.append((time.monotonic(), "start %d" % self.process.pid))

    def note(self, what):
        self.events.append((time.monotonic(), what))

    def handle(self, data, pid):
        # NotifyAccess=main: a message of another process is dropped.
        if pid != self.process.pid:
            self.note("ignored a message from pid %d" % pid)
            return
        for line in data.decode("utf-8").splitlines():
            if line == "READY=1" and self.ready_at is None:
                self.ready_at = time.monotonic()
                self.last_ping = self.ready_at
                self.note("ready after %.2f s" % (self.ready_at - self.started_at))
            elif line == "WATCHDOG=1":
                self.last_ping = time.monotonic()
            elif line == "STOPPING=1":
                self.note("stopping")

    def run_for(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            readable, _, _ = select.select([self.sock], [], [], 0.05)
            if readable:
                data, ancillary, _, _ = self.sock.recvmsg(4096, socket.CMSG_SPACE(12))
                pid = -1
                for level, kind, payload in ancillary:
                    if level == socket.SOL_SOCKET and kind == socket.SCM_CREDENTIALS:
                        pid = struct.unpack("iII", payload[:12])[0]
                self.handle(data, pid)
            code = self.process.poll()
            if code is not None:
                self.note("ended with %d" % code)
                if code == 0:
                    return  # Restart=on-failure leaves a clean end alone
                time.sleep(RESTART_SEC)
                self.start()
                continue
            if self.ready_at is None and time.monotonic() - self.started_at > 120:
                fail("no READY within 120 s")
            if self.last_ping is not None and time.monotonic() - self.last_ping > WATCHDOG_SEC:
                # The manager's watchdog signal, then the kill a stopped process cannot ignore.
                self.note("watchdog missed")
                self.process.send_signal(signal.SIGABRT)
                self.process.kill()
                self.process.wait()
                self.last_ping = None

    def wait_ready(self, timeout):
        end = time.monotonic() + timeout
        while self.ready_at is None and time.monotonic() < end:
            self.run_for(0.2)
        if self.ready_at is None:
            fail("no READY within %d s" % timeout)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


RECORD = re.compile(rb"^T,(\d{4}/\d\d/\d\d \d\d:\d\d),", re.M)


def month_files(app):
    folder = os.path.join(app, "Sys", "Rcd")
    return sorted(os.path.join(folder, f) for f in os.listdir(folder)
                  if re.match(r"Room1_\d{6}\.TDB$", f))


def read_all(app):
    return {path: open(path, "rb").read() for path in month_files(app)}


def record_times(contents, since):
    times = []
    for path in sorted(contents):
        times += [t.decode() for t in RECORD.findall(contents[path]) if t.decode() >= since]
    return times


def main():
    build = sys.argv[1]
    app_binary = os.path.join(build, "src", "app", "uecs-velk")
    with tempfile.TemporaryDirectory() as tmp:
        app = os.path.join(tmp, "app")
        runtime = os.path.join(tmp, "run")
        os.makedirs(runtime, mode=0o700)
        udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        udp.bind(("127.0.0.1", 0))
        port = udp.getsockname()[1]
        udp.close()
        subprocess.run([os.path.join(build, "tools", "history_generator", "velk-history-gen"),
                        "--app-dir", app, "--rooms", "1", "--days", "3", "--settings"],
                       check=True, stdout=subprocess.DEVNULL)
        anchor = time.time()
        since = time.strftime("%Y/%m/%d %H:%M", time.localtime(anchor))
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime, VELK_CLOCK_PACE="%f:%d" % (anchor, PACE))
        env.pop("DISPLAY", None)
        env.pop("QT_QPA_PLATFORM", None)  # the service sets its platform itself
        sim = subprocess.Popen([os.path.join(build, "tools", "ccm_simulator", "uecs-node-sim"),
                                "--host", "127.0.0.1", "--port", str(port), "--room", "1",
                                "--rate", "10", "--seconds", "600", "--quiet"],
                               stdout=subprocess.DEVNULL)
        sup = Supervisor([app_binary, "--service", "--app-dir", app, "--udp-port", str(port)], env,
                         tmp)
        try:
            sup.start()
            sup.wait_ready(120)
            ready_seconds = sup.ready_at - sup.started_at
            # The load begins after 20 ticks of 100 ms: a READY before that came too early.
            if ready_seconds < 2.0:
                fail("READY %.2f s after the start, before the start-up load" % ready_seconds)
            # READY comes after the load: the monitor window's load has written its records.
            log = open(os.path.join(tmp, "stderr.txt"), "rb").read().decode("utf-8", "replace")
            if "System Start" not in log:
                fail("the log lines do not reach standard error:\n" + log)
            sup.run_for(25)
            first = read_all(app)
            if len(record_times(first, since)) < 2:
                fail("fewer than 2 records in 25 s before the first restart")

            # A loop that stops answering: the watchdog is missed, the process killed, restarted.
            os.kill(sup.process.pid, signal.SIGSTOP)
            stopped_at = time.monotonic()
            sup.run_for(WATCHDOG_SEC + 2)
            if sup.starts != 2:
                fail("the stopped loop was not restarted: %s" % sup.events)
            sup.wait_ready(120)
            if sup.ready_at - stopped_at > WATCHDOG_SEC + 60:
                fail("the restart after the watchdog took too long")
            sup.run_for(25)
            second = read_all(app)

            # A kill -9 is restarted.
            os.kill(sup.process.pid, signal.SIGKILL)
            sup.run_for(RESTART_SEC + 1)
            if sup.starts != 3:
                fail("the killed service was not restarted: %s" % sup.events)
            sup.wait_ready(120)
            # A desktop program started meanwhile, even over the same folder, only browses.
            desktop_runtime = os.path.join(tmp, "desktop-run")
            os.makedirs(desktop_runtime, mode=0o700)
            desktop = subprocess.Popen(
                [app_binary, "--app-dir", app, "--udp-port", str(port)],
                env=dict(env, XDG_RUNTIME_DIR=desktop_runtime, VELK_SERVICE_RUNTIME_DIR=runtime,
                         QT_QPA_PLATFORM="offscreen"),
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            sup.run_for(8)
            desktop.kill()
            desktop.wait()
            sup.run_for(17)
            third = read_all(app)
            # "systemctl stop": SIGTERM ends the run cleanly and says STOPPING on the way out.
            sup.process.terminate()
            sup.run_for(10)
            if sup.process.poll() != 0 or sup.starts != 3:
                fail("SIGTERM did not end the service cleanly: %s" % sup.events)
            if not any(what == "stopping" for _, what in sup.events):
                fail("no STOPPING=1 at the stop")
        finally:
            sup.stop()
            sim.kill()
            sim.wait()

        # Whatever was written before a restart stays as it was; the file only grew.
        for before, after, name in ((first, second, "watchdog"), (second, third, "kill -9")):
            for path, data in before.items():
                if not after.get(path, b"").startswith(data):
                    fail("%s changed across the %s restart" % (path, name))
        times = record_times(third, since)
        if len(times) != len(set(times)):
            doubled = sorted({t for t in times if times.count(t) > 1})
            fail("periods written twice: %s" % doubled)
        if times != sorted(times):
            fail("records out of order: %s" % times)
        for before, after, name in ((first, second, "watchdog"), (second, third, "kill -9")):
            if len(record_times(after, since)) < len(record_times(before, since)) + 2:
                fail("fewer than 2 records after the %s restart" % name)
        stderr = open(os.path.join(tmp, "stderr.txt"), "rb").read().decode("utf-8", "replace")
        logs = b"".join(open(os.path.join(app, "Sys", "Log", f), "rb").read()
                        for f in os.listdir(os.path.join(app, "Sys", "Log")) if f.endswith(".Log"))
        if logs.count(b"System Start") != sup.starts:
            fail("%d starts logged for %d starts of the service: the desktop program recorded"
                 % (logs.count(b"System Start"), sup.starts))
        if b"System Shutdown." not in logs:
            fail("the stop did not log its end")
        if re.search(r"key=[0-9a-f]{32}", stderr):
            fail("the web key reached the journal")
        for when, what in sup.events:
            print("  %6.1f s  %s" % (when - sup.events[0][0], what))
        print("READY after the start-up load: %.2f s; %d records since the start, none twice"
              % (ready_seconds, len(times)))
    print("PASS")


if __name__ == "__main__":
    main()
