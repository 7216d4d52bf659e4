#!/usr/bin/python3
"""Checks the include graph of tuvex's modules against its layers.

A module is a .cpp and its .h of the same stem in tuvex/src; everything under
librds/ is one module, the lowest. A module may include modules of its own
layer or below, and no two modules may reach each other through includes.
Includes that name no file of the tree (system, GTK, common/) are not edges.

Prints the layer of each module, then every fault it finds:
  up      an include pointing to a higher layer
  cycle   modules that include each other, directly or round a loop
  table   a module that is missing from the layer table below
Exit status: 0 clean, 1 faults found, 2 bad arguments.

  scripts/check-layers.py            layers, faults in short, counts
  scripts/check-layers.py --all      every offending include with file:line
  scripts/check-layers.py --root DIR another tree (the self-test uses this)
"""

import argparse
import os
import re
import sys
from collections import defaultdict

# The layers, bottom up. Keep this the one place that says where a module
# belongs; a new module is added here when it is added to the tree.
LAYERS = [
    ("core", [      # RDS decoding and the protocol: no state, no widgets
        "librds", "rds-utils",
        "tuner-number", "tuner", "tuner-scan", "tuner-filters", "tuner-conn",
        "scan-peaks", "resources",
    ]),
    ("config", [    # the settings record and key file; how modules report
        "report", "conf",
    ]),
    ("state", [     # the tuner record and one handler per tuner message
        "tuner-callbacks",
    ]),
    ("commands", [  # every tuner_set_* with the band rules
        "ui-tuner-set",
    ]),
    ("links", [     # the outside links, the DX log and what drives the tuner unattended
        "links", "log", "rds-record", "rdsspy", "stationlist", "scheduler",
        "lobeplot", "dxlog", "dxlog-view", "survey",
    ]),
    ("window", [    # the main window, its parts and its dialogs
        "ui", "win32", "ui-meter", "ui-signal", "ui-accessible", "ui-audio",
        "ui-controls", "ui-input", "ui-tuner-update", "ui-connect",
        "rds-details",
        "scan", "scan-draw", "scan-marks", "scan-survey", "dxlog-window",
        "settings", "settings-scheduler",
        "ui-window",
    ]),
    ("main", [
        "main",
    ]),
]


INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = (".cpp", ".h")
BUNDLED = {"librds"}   # folders that are one module each


def layer_table():
    table = {}
    for rank, (name, modules) in enumerate(LAYERS):
        for module in modules:
            if module in table:
                raise SystemExit(f"check-layers: {module} is in two layers")
            table[module] = (rank, name)
    return table


def module_of(root, path):
    rel = os.path.relpath(path, root)
    top = rel.split(os.sep)[0]
    if top in BUNDLED and os.sep in rel:
        return top
    return os.path.splitext(os.path.basename(rel))[0]


def source_files(root):
    for base, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(base, name)


def resolve(root, including, target):
    """The file an include names, tried beside the including file and then
    from the tree's root (the include path of the build); None if outside."""
    for base in (os.path.dirname(including), root):
        candidate = os.path.normpath(os.path.join(base, target))
        if os.path.isfile(candidate):
            inside = os.path.commonpath([os.path.abspath(candidate),
                                         os.path.abspath(root)])
            if inside == os.path.abspath(root):
                return candidate
    return None


def read_edges(root):
    """Module graph: {from: {to: [(file, line, text), ...]}} and the modules."""
    edges = defaultdict(lambda: defaultdict(list))
    modules = set()
    for path in source_files(root):
        here = module_of(root, path)
        modules.add(here)
        with open(path, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = resolve(root, path, m.group(1))
                if target is None:
                    continue
                there = module_of(root, target)
                if there != here:
                    where = (os.path.relpath(path, root), number, m.group(1))
                    edges[here][there].append(where)
    return edges, modules


def strongly_connected(nodes, edges):
    """Tarjan's algorithm, iterative; components of more than one module."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in sorted(nodes):
        if start in index:
            continue
        work = [(start, iter(sorted(edges.get(start, {}))))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges.get(child, {})))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))
    return sorted(found, key=lambda c: (-len(c), c))


def shortest_loop(component, edges):
    """One shortest include loop through the component's first module."""
    members = set(component)
    start = component[0]
    previous = {start: None}
    queue = [start]
    for node in queue:
        for child in sorted(edges.get(node, {})):
            if child not in members:
                continue
            if child == start:
                path = [node]
                while previous[path[-1]] is not None:
                    path.append(previous[path[-1]])
                return list(reversed(path)) + [start]
            if child not in previous:
                previous[child] = node
                queue.append(child)
    return component


def where_text(sites):
    return ", ".join(f"{f}:{n}" for f, n, _ in sites)


def check(root, show_all, out):
    table = layer_table()
    edges, modules = read_edges(root)

    out.write("Layers (bottom up):\n")
    for rank, (name, members) in enumerate(LAYERS):
        present = [m for m in members if m in modules]
        out.write(f"  {rank} {name:<9} {' '.join(present) or '-'}\n")
    absent = sorted(m for m in table if m not in modules)
    if absent and show_all:
        out.write(f"  (in the table, not in the tree: {' '.join(absent)})\n")

    unknown = sorted(m for m in modules if m not in table)
    for module in unknown:
        out.write(f"table: {module} has no layer; add it to LAYERS in "
                  f"{os.path.basename(__file__)}\n")

    upward = []
    for here in sorted(edges):
        for there in sorted(edges[here]):
            if here in table and there in table and \
                    table[there][0] > table[here][0]:
                upward.append((here, there, edges[here][there]))
    for here, there, sites in upward:
        out.write(f"up: {here} ({table[here][1]}) includes {there} "
                  f"({table[there][1]})")
        if show_all:
            out.write("\n")
            for f, n, text in sites:
                out.write(f"      {f}:{n}: #include \"{text}\"\n")
        else:
            out.write(f"  [{where_text(sites[:1])}"
                      f"{' ...' if len(sites) > 1 else ''}]\n")

    cycles = strongly_connected(modules, edges)
    loops = 0
    for component in cycles:
        inner = [(a, b) for a in component for b in sorted(edges[a])
                 if b in component]
        loops += len(inner)
        out.write(f"cycle: {len(component)} modules: {' '.join(component)}\n")
        loop = shortest_loop(component, edges)
        out.write(f"       e.g. {' -> '.join(loop)}\n")
        if show_all:
            for a, b in inner:
                out.write(f"       {a} -> {b}: "
                          f"{where_text(edges[a][b])}\n")

    arrows = sum(len(t) for t in edges.values())
    faults = len(unknown) + len(upward) + len(cycles)
    out.write(f"{len(modules)} modules, {arrows} module includes: "
              f"{len(upward)} up a layer, {len(cycles)} cycle(s) "
              f"({loops} includes inside them), {len(unknown)} not in the "
              f"table\n")
    if faults and not show_all:
        out.write("(--all lists every offending include)\n")
    return 1 if faults else 0


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(
        description="Check tuvex's includes against its layers.")
    parser.add_argument("--root", default=os.path.join(here, "..", "tuvex",
                                                       "src"),
                        help="source tree (default: tuvex/src)")
    parser.add_argument("--all", action="store_true",
                        help="list every offending include with file:line")
    args = parser.parse_args(argv)
    if not os.path.isdir(args.root):
        sys.stderr.write(f"check-layers: no folder {args.root}\n")
        return 2
    return check(os.path.normpath(args.root), args.all, sys.stdout)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
