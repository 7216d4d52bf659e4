#!/usr/bin/env python3
"""Floods the real tuvex with StationList (SRCP) tuning requests over UDP.

Starts tuvex on a throw-away configuration with the SRCP link on and connected
to a tuner server of this script's own (127.0.0.1, the salted SHA-1 login, as
in flood.py), then sends datagrams full of freq= tokens to the SRCP port as
fast as it can and measures:

  peak memory   the program's largest resident set, against its idle one
  longest stall the longest time the window's pixels did not change (the
                tuner server echoes every T command as a tuner does, so each
                tuning changes the frequency shown)
  tunings       the T commands the program wrote to the tuner during the flood
  exit time     SIGTERM sent while the flood goes on, until the process ended

--same sends the same token over and over (what a de-duplicating queue keeps).
Only loopback addresses are used. Needs a display (run it inside
scripts/with-test-env.sh), xwd and xdotool.
  tuvex/bench/srcp_flood.py [--seconds 20] [--same] [--tuvex build/release/tuvex/tuvex]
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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from flood import Watch, recv_line, rss_kb, window_id  # noqa: E402


def free_udp_port():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--tuvex", default="build/release/tuvex/tuvex")
    ap.add_argument("--seconds", type=float, default=20)
    ap.add_argument("--same", action="store_true", help="one token repeated")
    args = ap.parse_args()
    if not os.environ.get("DISPLAY"):
        sys.exit("srcp_flood.py: no display; run it inside scripts/with-test-env.sh")

    work = tempfile.mkdtemp(prefix="tuvex-srcp-flood-")
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    port = server.getsockname()[1]
    srcp_port = free_udp_port()
    password = secrets.token_hex(8)
    conf = os.path.join(work, "tuvex.conf")
    with open(conf, "w") as f:
        f.write(f"[connection]\nnetwork=true\nhost=127.0.0.1;\nport={port}\n"
                f"password={password}\n\n[interface]\nauto_connect=true\n\n"
                f"[logs]\nsrcp=true\nsrcp_port={srcp_port}\n")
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
        sys.exit("srcp_flood.py: wrong login reply")
    while recv_line(conn).strip() != b"x":
        pass
    conn.sendall(b"OK\nM0\nT87500\n")
    conn.settimeout(None)

    counting = threading.Event()
    tunings = [0]

    def drain():
        rest = b""
        try:
            while True:
                data = conn.recv(65536)
                if not data:
                    return
                lines = (rest + data).split(b"\n")
                rest = lines.pop()
                tuned = [line for line in lines if line.startswith(b"T")]
                if counting.is_set():
                    tunings[0] += len(tuned)
                # Echoed as a tuner does, so the window shows every tuning.
                if tuned:
                    conn.sendall(b"".join(line + b"\n" for line in tuned))
        except OSError:
            pass

    threading.Thread(target=drain, daemon=True).start()

    wid = window_id("TUVEX", 20)
    time.sleep(2)
    idle_kb = rss_kb(program.pid)

    stop = threading.Event()
    watch = Watch(program.pid, wid, idle_kb)

    sent = [0]

    def flood():
        out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        i = 0
        while not stop.is_set():
            tokens = []
            size = 0
            while True:
                hz = 87600000 if args.same else 87600000 + (i % 200) * 100000
                token = f"freq={hz}"
                if size + len(token) + 1 > 1023:
                    break
                tokens.append(token)
                size += len(token) + 1
                i += 1
            try:
                out.sendto(";".join(tokens).encode(), ("127.0.0.1", srcp_port))
                sent[0] += 1
            except OSError:
                time.sleep(0.001)
        out.close()

    watch.start()
    counting.set()
    t0 = time.monotonic()
    flooder = threading.Thread(target=flood, daemon=True)
    flooder.start()
    time.sleep(args.seconds)
    stop_at = time.monotonic()
    watch.stop()

    # Terminate while the datagrams still arrive.
    program.send_signal(signal.SIGTERM)
    try:
        program.wait(timeout=120)
        exit_s = time.monotonic() - stop_at
    except subprocess.TimeoutExpired:
        program.kill()
        program.wait()
        exit_s = float("inf")
    stop.set()
    flooder.join()
    counting.clear()
    conn.close()
    server.close()

    print(f"flood           {sent[0]} datagrams in {stop_at - t0:.1f} s"
          f"{' (one token repeated)' if args.same else ''}")
    print(f"memory          idle {idle_kb / 1024:.1f} MiB, peak {watch.peak_kb / 1024:.1f} MiB "
          f"(+{(watch.peak_kb - idle_kb) / 1024:.1f} MiB)")
    print(f"longest stall   {watch.stall:.2f} s without a repaint")
    print(f"tunings         {tunings[0]} T commands written to the tuner")
    print(f"exit            {exit_s:.2f} s after SIGTERM (status {program.returncode})")
    subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    main()
