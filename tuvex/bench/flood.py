#!/usr/bin/env python3
"""Floods the real tuvex with signal reports from a loopback tuner server.

Starts tuvex on a throw-away configuration that connects at once to a tuner
server of this script's own (127.0.0.1, a free port, the salted SHA-1 login),
sends short S lines at a fixed rate and measures, while the flood lasts:

  peak memory   the program's largest resident set, against its idle one
  longest stall the longest time the window's pixels did not change (the
                graph scrolls with every report, so a change is a repaint)
  taken rate    the lines per second the program actually took; a rate
                below the one asked for means the program held the sender back
  exit time     SIGTERM sent while the flood goes on, until the process ended

Needs a display (run it inside scripts/with-test-env.sh), xwd and xdotool.
  tuvex/bench/flood.py [--rate 200000] [--seconds 20] [--tuvex build/release/tuvex/tuvex]
"""

import argparse
import hashlib
import os
import secrets
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time


def rss_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def recv_line(conn, limit=4096):
    data = b""
    while not data.endswith(b"\n") and len(data) < limit:
        chunk = conn.recv(1)
        if not chunk:
            raise RuntimeError("tuvex closed the link during the login")
        data += chunk
    return data


def window_id(title, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title],
                           capture_output=True, text=True)
        ids = r.stdout.split()
        if ids:
            return ids[0]
        time.sleep(0.1)
    raise RuntimeError("the tuvex window did not appear")


def window_hash(wid):
    r = subprocess.run(["xwd", "-silent", "-id", wid], capture_output=True)
    return hashlib.sha1(r.stdout).digest() if r.returncode == 0 else None


class Watch:
    """Follows a running program from another thread: its peak memory and the
    longest time its window went without a repaint."""

    def __init__(self, pid, wid, idle_kb):
        self.pid, self.wid = pid, wid
        self.peak_kb, self.stall = idle_kb, 0.0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        last, changed = None, time.monotonic()
        while not self._stop.is_set():
            self.peak_kb = max(self.peak_kb, rss_kb(self.pid))
            h = window_hash(self.wid)
            now = time.monotonic()
            if h is not None and h != last:
                self.stall = max(self.stall, now - changed)
                last, changed = h, now
            time.sleep(0.02)
        self.stall = max(self.stall, time.monotonic() - changed)

    def start(self):
        self._thread.start()

    def stop(self):
        self._stop.set()
        self._thread.join()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--tuvex", default="build/release/tuvex/tuvex")
    ap.add_argument("--rate", type=int, default=200000, help="lines per second")
    ap.add_argument("--seconds", type=float, default=20)
    args = ap.parse_args()
    if not os.environ.get("DISPLAY"):
        sys.exit("flood.py: no display; run it inside scripts/with-test-env.sh")

    work = tempfile.mkdtemp(prefix="tuvex-flood-")
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    port = server.getsockname()[1]
    password = secrets.token_hex(8)
    conf = os.path.join(work, "tuvex.conf")
    with open(conf, "w") as f:
        f.write(f"[connection]\nnetwork=true\nhost=127.0.0.1;\nport={port}\n"
                f"password={password}\n\n[interface]\nauto_connect=true\n\n"
                "[signal]\ndisplay=1\n")
    os.chmod(conf, 0o600)

    program = subprocess.Popen([args.tuvex, "-c", conf], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    server.settimeout(20)
    conn, _ = server.accept()
    conn.settimeout(20)
    salt = secrets.token_hex(8).encode()
    conn.sendall(salt + b"\n")
    reply = recv_line(conn).strip()
    if reply != hashlib.sha1(salt + password.encode()).hexdigest().encode():
        sys.exit("flood.py: wrong login reply")
    while recv_line(conn).strip() != b"x":
        pass
    conn.sendall(b"OK\n")
    conn.settimeout(None)
    # Everything the program writes back is read and dropped.
    def drain():
        try:
            while conn.recv(65536):
                pass
        except OSError:
            pass

    threading.Thread(target=drain, daemon=True).start()

    wid = window_id("TUVEX", 20)
    time.sleep(2)
    idle_kb = rss_kb(program.pid)

    stop = threading.Event()
    watch = Watch(program.pid, wid, idle_kb)

    sent = [0]

    def flood(until):
        # Batches every 10 ms; levels vary so that every report changes the graph.
        per_batch = max(1, args.rate // 100)
        start = time.monotonic()
        i = 0
        while time.monotonic() < until and not stop.is_set():
            batch = "".join(f"Ss{20 + (i + k) % 40}.5,{(i + k) % 30},{(i + k) % 7}\n"
                            for k in range(per_batch)).encode()
            try:
                conn.sendall(batch)
            except OSError:
                return
            i += per_batch
            sent[0] = i
            ahead = start + i / args.rate - time.monotonic()
            if ahead > 0:
                time.sleep(ahead)

    watch.start()
    t0 = time.monotonic()
    flood_end = t0 + args.seconds
    flooder = threading.Thread(target=flood, args=(flood_end + 30,), daemon=True)
    flooder.start()
    time.sleep(max(0.0, flood_end - time.monotonic()))
    stop_at = time.monotonic()
    taken = sent[0] / (stop_at - t0)
    watch.stop()

    # Terminate while the data still arrives.
    program.send_signal(signal.SIGTERM)
    try:
        program.wait(timeout=60)
        exit_s = time.monotonic() - stop_at
    except subprocess.TimeoutExpired:
        program.kill()
        program.wait()
        exit_s = float("inf")
    stop.set()
    conn.close()
    server.close()

    print(f"rate asked      {args.rate} lines/s for {args.seconds:g} s")
    print(f"rate taken      {taken:.0f} lines/s")
    print(f"memory          idle {idle_kb / 1024:.1f} MiB, peak {watch.peak_kb / 1024:.1f} MiB "
          f"(+{(watch.peak_kb - idle_kb) / 1024:.1f} MiB)")
    print(f"longest stall   {watch.stall:.2f} s without a repaint")
    print(f"exit            {exit_s:.2f} s after SIGTERM (status {program.returncode})")
    subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    main()
