#!/usr/bin/env python3
"""The engine's layering, checked from the build's own table (engine_layers.txt, written by src/engine/CMakeLists.txt).

- The modules' declared links form no cycle (CMake links cycles of static libraries without a word).
- Every engine source belongs to a module, and includes only headers of its own module or of the modules it
  builds on, directly or through others. The linker checks calls (the layer_check_* programs); this catches
  what a header alone brings in (inline functions, templates, types).
- With --not-needed BINARY LIB...: BINARY does not load any of the named shared libraries.

Usage: check_engine_layers.py SOURCE_DIR LAYERS_FILE [--not-needed BINARY LIB...]
"""
import re
import subprocess
import sys
from pathlib import Path


def main():
    src_dir, layers_file = Path(sys.argv[1]), Path(sys.argv[2])
    deps, files_of = {}, {}
    for line in layers_file.read_text().splitlines():
        if not line.strip():
            continue
        name, d, files = line.split("|")
        deps[name] = d.split()
        files_of[name] = files.split()
    faults = []

    # No cycle: depth-first search with colours.
    state = {}

    def visit(m, path):
        if state.get(m) == "done":
            return
        if state.get(m) == "open":
            faults.append("cycle of engine modules: " + " -> ".join(path[path.index(m):] + [m]))
            return
        state[m] = "open"
        for d in deps.get(m, []):
            if d.startswith("eng_"):
                visit(d, path + [m])
        state[m] = "done"

    for m in deps:
        visit(m, [])

    def closure(m, seen=None):
        seen = set() if seen is None else seen
        for d in deps.get(m, []):
            if d in deps and d not in seen:
                seen.add(d)
                closure(d, seen)
        return seen

    owners = {}
    for m, files in files_of.items():
        for f in files:
            owners.setdefault(f, set()).add(m)
    engine = src_dir / "src" / "engine"
    for f in sorted(p.relative_to(engine).as_posix() for p in engine.rglob("*") if p.suffix in (".h", ".cpp")):
        if f not in owners:
            faults.append(f"src/engine/{f} belongs to no engine module (src/engine/CMakeLists.txt)")
    include = re.compile(r'^\s*#\s*include\s+"engine/([^"]+)"')
    for m, files in sorted(files_of.items()):
        allowed = closure(m) | {m}
        for f in files:
            for n, text in enumerate((engine / f).read_text(encoding="utf-8").splitlines(), 1):
                hit = include.match(text)
                if not hit:
                    continue
                target = hit.group(1)
                if target not in owners:
                    faults.append(f"src/engine/{f}:{n} includes engine/{target}, which no module holds")
                elif not owners[target] & allowed:
                    faults.append(f"src/engine/{f}:{n} includes engine/{target}: {m} does not build on "
                                  f"{' or '.join(sorted(owners[target]))}")

    args = sys.argv[3:]
    if args and args[0] == "--not-needed":
        binary, libs = args[1], args[2:]
        out = subprocess.run(["readelf", "-d", binary], capture_output=True, text=True, check=True).stdout
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)
        for lib in libs:
            for n in needed:
                if n.startswith(lib):
                    faults.append(f"{Path(binary).name} loads {n}")

    for f in faults:
        print(f, file=sys.stderr)
    if faults:
        return 1
    print(f"{len(files_of)} engine modules, no cycle, every include within its module's layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
