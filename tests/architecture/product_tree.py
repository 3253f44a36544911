"""The product code as the architecture checks read it: every header and
source below the product folders, by its path from the repository root."""

import os

PRODUCT_FOLDERS = ("app", "engine", "framework", "pdf", "platform")
SOURCE_SUFFIXES = (".h", ".cc", ".inc")


def product_sources(root):
    """The text of every product header and source, by path from `root`."""
    sources = {}
    for top in PRODUCT_FOLDERS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                if name.endswith(SOURCE_SUFFIXES):
                    full = os.path.join(folder, name)
                    with open(full, encoding="utf-8", errors="replace") as f:
                        sources[os.path.relpath(full, root).replace(os.sep, "/")] = f.read()
    return sources
