#!/usr/bin/env python3
"""Records one antenna turn from tuner-sim as a pattern data file (.tuvexp).

usage: record.py TUNER_SIM SEED AZIMUTH OUT

The simulator runs as a serial tuner on a pseudo-terminal, tuned to its first station
(Sim One, 87.5 MHz, bearing 30 degrees), with its default level noise (0.4 dB) and the
antenna starting at AZIMUTH. The rotator is started at once and the levels of the next
909 signal lines are kept: one full turn (60 s at 66 ms per line), as tuvex streams a
measurement into lobeplot.
"""
import os
import select
import subprocess
import sys
import tty

SAMPLES_PER_TURN = 909  # 60000 ms / 66 ms

sim, seed, azimuth, out = sys.argv[1:5]
p = subprocess.Popen([sim, '--serial', '--seed', seed, '--speed', '20', '--rotator-wait', '0',
                      '--azimuth', azimuth],
                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
fd = os.open(p.stdout.readline().strip(), os.O_RDWR | os.O_NOCTTY)
tty.setraw(fd)
pending = b''


def lines():
    global pending
    while True:
        ready, _, _ = select.select([fd], [], [], 10)
        if not ready:
            raise SystemExit('tuner-sim went quiet')
        pending += os.read(fd, 4096)
        while b'\n' in pending:
            line, pending = pending.split(b'\n', 1)
            yield line.decode(errors='replace').strip()


# The tuner streams once it has been asked for its state, as tuvex does on connecting.
os.write(fd, b'x\n')
os.write(fd, b'C1\n')
levels = []
turning = False
for line in lines():
    if line == 'C1':
        turning = True
    elif turning and line.startswith('S') and len(line) > 2:
        levels.append(float(line[2:].split(',')[0]))
        if len(levels) == SAMPLES_PER_TURN:
            break
p.terminate()
p.wait()
with open(out, 'w') as f:
    f.write('87500\nSim One, seed %s, azimuth %s\n' % (seed, azimuth))
    for v in levels:
        f.write('%.2f\n' % v)
