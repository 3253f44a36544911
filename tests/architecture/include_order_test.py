#!/usr/bin/env python3
"""The layer order of the product code, checked on every #include.

The layer map is the table under "## Layers" in ARCHITECTURE.md: one row per
layer with its folder, the layers it may include and whether it may include
Qt. A folder owns its whole subtree except the subfolders that are layers of
their own. A layer may include its own headers, those of the layers it names,
and everything those may include in turn; the map must be an order (no
cycles). No layer under platform/ may reach one under engine/, whatever
the table says: the platform serves the engine and the report layer alike,
so a table row that would allow it and an include that does it are both
reported. Every quoted include is a path from the repository root to a file of
a layer; an include that reaches up or sideways, a quoted header that is not
such a path (a system header belongs in <>) and a Qt header below the Qt
layers are reported with their file and line.

Run with the repository root as the only argument (CTest does), or with
unittest arguments after it.
"""

import os
import re
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from product_tree import product_sources  # noqa: E402

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
QUOTED_INCLUDE = re.compile(r'\s*#\s*include\s*"([^"]+)"')
QT_INCLUDE = re.compile(r"\s*#\s*include\s*<(Q[A-Za-z0-9_]*)(/|>)")


class Layer:
    def __init__(self, folder, may_include, qt):
        self.folder = folder
        self.may_include = may_include
        self.qt = qt


def read_layer_map(markdown):
    """The rows of the table under '## Layers', by folder."""
    layers = {}
    in_section = False
    header = None
    for line in markdown.splitlines():
        if line.startswith("## "):
            in_section = line.strip() == "## Layers"
            continue
        if not in_section or not line.startswith("|"):
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if header is None:
            header = [c.lower() for c in cells]
            continue
        if set(cells[0]) <= set("-: "):
            continue
        row = dict(zip(header, cells))
        names = lambda text: [n for n in re.findall(r"`([^`]+)`", text)]
        folder = names(row["folder"])[0]
        layers[folder] = Layer(folder, names(row["may include"]), row["qt"].lower() == "yes")
    return layers


def check_map(layers):
    """Problems of the map itself: unknown names and cycles."""
    problems = []
    for layer in layers.values():
        for name in layer.may_include:
            if name not in layers:
                problems.append(f"{layer.folder} may include {name}, which is no layer")
    state = {}

    def visit(folder, path):
        if state.get(folder) == "done":
            return
        if state.get(folder) == "open":
            problems.append("the layer map has a cycle: " + " -> ".join(path + [folder]))
            return
        state[folder] = "open"
        for name in layers[folder].may_include:
            if name in layers:
                visit(name, path + [folder])
        state[folder] = "done"

    for folder in sorted(layers):
        visit(folder, [])
    return problems


def reachable(layers):
    """Every layer each layer may include, directly or through others."""
    result = {}

    def below(folder):
        if folder not in result:
            result[folder] = set()
            for name in layers[folder].may_include:
                if name in layers:
                    result[folder] |= {name} | below(name)
        return result[folder]

    for folder in layers:
        below(folder)
    return result


def in_tree(folder, top):
    """True when `folder` is `top` or lies below it."""
    return folder == top or folder.startswith(top + "/")


def platform_reaching_engine(layers, allowed):
    """Rows of the map that let a platform layer include an engine layer."""
    return [f"{folder} may include {name}: no layer under platform/ reaches one under engine/"
            for folder in sorted(layers) if in_tree(folder, "platform")
            for name in sorted(allowed[folder]) if in_tree(name, "engine")]


def layer_of(path, layers):
    """The layer owning a file: the longest layer folder above it."""
    best = None
    for folder in layers:
        if path.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def violations(layers, sources, exists):
    """One line per broken rule. `sources` maps paths from the root to their
    text; `exists` tells whether a path from the root is a file."""
    found = check_map(layers)
    if found:
        return found
    allowed = reachable(layers)
    found = platform_reaching_engine(layers, allowed)
    if found:
        return found
    for path in sorted(sources):
        own = layer_of(path, layers)
        if own is None:
            found.append(f"{path}: lies in no layer of the map")
            continue
        for number, line in enumerate(sources[path].splitlines(), 1):
            where = f"{path}:{number}"
            match = QUOTED_INCLUDE.match(line)
            if match:
                target = match.group(1)
                if not exists(target):
                    found.append(f'{where}: "{target}" is not a path from the repository root')
                    continue
                theirs = layer_of(target, layers)
                if theirs is None:
                    found.append(f"{where}: {target} lies in no layer of the map")
                elif in_tree(own, "platform") and in_tree(theirs, "engine"):
                    found.append(f"{where}: {own} may not include {target} ({theirs}): platform/ never includes engine/")
                elif theirs != own and theirs not in allowed[own]:
                    found.append(f"{where}: {own} may not include {target} ({theirs})")
            match = QT_INCLUDE.match(line)
            if match and not layers[own].qt:
                found.append(f"{where}: {own} may not include Qt (<{match.group(1)}>)")
    return found


class TheProductCode(unittest.TestCase):
    def test_follows_the_layer_map(self):
        with open(os.path.join(ROOT, "ARCHITECTURE.md"), encoding="utf-8") as f:
            layers = read_layer_map(f.read())
        self.assertIn("engine/core", layers, "the layer table was not found in ARCHITECTURE.md")
        sources = product_sources(ROOT)
        self.assertGreater(len(sources), 100)
        found = violations(layers, sources, lambda p: os.path.isfile(os.path.join(ROOT, p)))
        if found:
            self.fail("includes against the layer map of ARCHITECTURE.md:\n" + "\n".join(found))


MAP = """
## Layers
| Folder | Holds | May include | Qt |
|---|---|---|---|
| `platform/text` | text | | no |
| `engine/core` | core | `platform/text` | no |
| `engine/storage` | storage | `engine/core` | no |
| `engine` | EngineInit | `engine/storage` | no |
| `platform/gui/qt` | windows | `platform/text` | yes |

## Something else
| Folder | Holds | May include | Qt |
|---|---|---|---|
| `pdf` | not a layer row | | no |
"""


class TheCheck(unittest.TestCase):
    """Each rule, broken once in a small tree."""

    def run_check(self, sources, layers=None):
        layers = layers or read_layer_map(MAP)
        files = set(sources) | {"platform/text/codepage.h", "tests/fakes/fake_time.h"}
        return violations(layers, sources, lambda p: p in files)

    def test_reads_only_the_layer_table(self):
        layers = read_layer_map(MAP)
        self.assertEqual(sorted(layers), ["engine", "engine/core", "engine/storage", "platform/gui/qt", "platform/text"])
        self.assertEqual(layers["engine/storage"].may_include, ["engine/core"])
        self.assertTrue(layers["platform/gui/qt"].qt)

    def test_downward_and_own_includes_pass(self):
        sources = {
            "engine/storage/pages/page.h": '#include "engine/core/base/except.h"\n#include "platform/text/codepage.h"\n',
            "engine/core/base/except.h": '#include "engine/core/values/variant.h"\n',
            "engine/core/values/variant.h": "#include <vector>\n",
            "engine/init.cc": '#include "engine/core/values/variant.h"\n',
            "platform/gui/qt/window.cc": "#include <QWidget>\n#include <QtCore/QString>\n",
        }
        self.assertEqual(self.run_check(sources), [])

    def test_broken_rules_are_found(self):
        cases = [
            ("an upward include", {"engine/core/a.h": '#include "engine/storage/b.h"\n', "engine/storage/b.h": ""},
             "engine/core/a.h:1: engine/core may not include engine/storage/b.h (engine/storage)"),
            ("an include of the start-up layer from below", {"engine/storage/a.cc": '\n#include "engine/init.h"\n',
                                                              "engine/init.h": ""},
             "engine/storage/a.cc:2: engine/storage may not include engine/init.h (engine)"),
            ("a sideways include", {"platform/text/a.h": '#include "platform/gui/qt/w.h"\n', "platform/gui/qt/w.h": ""},
             "platform/text/a.h:1: platform/text may not include platform/gui/qt/w.h (platform/gui/qt)"),
            ("a test fake in product code", {"engine/core/a.cc": '#include "tests/fakes/fake_time.h"\n'},
             "engine/core/a.cc:1: tests/fakes/fake_time.h lies in no layer of the map"),
            ("a system header in quotes", {"engine/core/a.cc": '#include "zlib.h"\n'},
             'engine/core/a.cc:1: "zlib.h" is not a path from the repository root'),
            ("Qt below the Qt layers", {"engine/core/a.cc": "#  include <QString>\n"},
             "engine/core/a.cc:1: engine/core may not include Qt (<QString>)"),
            ("a file outside every layer", {"framework/a.cc": ""}, "framework/a.cc: lies in no layer of the map"),
            ("the platform reaching into the engine", {"platform/text/a.h": '#include "engine/core/b.h"\n',
                                                       "engine/core/b.h": ""},
             "platform/text/a.h:1: platform/text may not include engine/core/b.h (engine/core): "
             "platform/ never includes engine/"),
        ]
        for what, sources, expected in cases:
            with self.subTest(what):
                self.assertEqual(self.run_check(sources), [expected])

    def test_a_map_must_be_an_order(self):
        layers = read_layer_map(MAP.replace("| `platform/text` | text | |", "| `platform/text` | text | `engine` |"))
        found = self.run_check({}, layers)
        self.assertTrue(any("cycle" in line for line in found), found)
        layers = read_layer_map(MAP.replace("`engine/core` | no", "`engine/cor` | no"))
        self.assertEqual(self.run_check({}, layers), ["engine/storage may include engine/cor, which is no layer"])

    def test_a_map_never_lets_the_platform_reach_the_engine(self):
        cases = [
            ("directly", "| `platform/gui/qt` | windows | `platform/text`, `engine/core` |",
             ["platform/gui/qt may include engine/core: no layer under platform/ reaches one under engine/"]),
            ("through another layer", "| `platform/gui/qt` | windows | `engine` |",
             [f"platform/gui/qt may include {name}: no layer under platform/ reaches one under engine/"
              for name in ("engine", "engine/core", "engine/storage")]),
        ]
        for what, row, expected in cases:
            with self.subTest(what):
                layers = read_layer_map(MAP.replace("| `platform/gui/qt` | windows | `platform/text` |", row))
                self.assertEqual(self.run_check({}, layers), expected)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:])
