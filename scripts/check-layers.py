#!/usr/bin/env python3
"""Fails when a file includes, or a library links against, a layer its own layer may not use.

The layers, bottom up, and what each may use, are written down once, here (the README's layout
table says the same in words). A folder's layer is its top folder, except platform/inet, a layer
of its own. Usage: check-layers.py [SOURCE_ROOT]
"""
import os
import re
import sys

PRODUCT = ["protocol", "platform", "inet", "log", "resources", "imaging", "settings", "mailbox",
           "caps", "import", "ui", "twain", "testdsm", "sane"]
ALLOWED = {
    "protocol": set(),
    "platform": set(),
    "inet": {"platform"},
    "log": {"platform"},
    "resources": {"platform"},
    "imaging": {"platform"},
    "settings": {"platform", "log"},
    "mailbox": {"platform", "inet", "log", "resources", "settings"},
    "caps": {"protocol", "platform", "log", "resources"},
    "import": {"platform", "inet", "log", "resources", "imaging", "settings", "mailbox"},
    "ui": {"platform", "inet", "log", "resources", "imaging", "settings", "mailbox", "import"},
    "twain": {"protocol", "platform", "inet", "log", "resources", "imaging", "settings", "mailbox",
              "caps", "import", "ui"},
    "testdsm": {"protocol", "platform"},
    "sane": {"platform", "inet", "log", "resources", "imaging", "settings", "mailbox", "import"},
    # Shared by tests, benchmarks and tools; never part of the product.
    "support": set(PRODUCT),
    "tools": set(PRODUCT) | {"support", "tools"},
    "bench": set(PRODUCT) | {"support", "bench"},
    "tests": set(PRODUCT) | {"support", "tests", "tools", "bench"},
}
# The CMake targets of each layer.
TARGETS = {
    "kv_protocol": "protocol", "kv_platform": "platform", "kv_inet": "inet", "kv_log": "log",
    "kv_resources": "resources", "kv_rc_core": "resources", "kv_imaging": "imaging",
    "kv_settings": "settings", "kv_mailbox": "mailbox", "kv_caps": "caps", "kv_import": "import",
    "kv_ui": "ui", "kv_twain": "twain", "kv_ds": "twain", "kv_testdsm": "testdsm",
    "kv_sane": "sane", "kv_test_scanner": "support", "kv_tinytiff": "support",
}


def layer_of(path):
    parts = path.split("/")
    if parts[0] == "platform" and len(parts) > 1 and parts[1] == "inet":
        return "inet"
    return parts[0] if parts[0] in ALLOWED else None


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
    link = re.compile(r'target_link_libraries\(\s*(\S+)([^)]*)\)', re.S)
    faults = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith((".", "build"))]
        rel_folder = os.path.relpath(folder, root).replace(os.sep, "/")
        own = layer_of(rel_folder)
        if own is None:
            continue
        for name in files:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            if name.endswith((".cpp", ".h", ".c", ".rc")):
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for m in include.finditer(text):
                    target = layer_of(m.group(1))
                    if target and target != own and target not in ALLOWED[own]:
                        line = text.count("\n", 0, m.start()) + 1
                        faults.append(f"{rel}:{line}: {own} includes {m.group(1)} of layer {target}")
            elif name == "CMakeLists.txt":
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                for m in link.finditer(text):
                    for lib in re.findall(r"\bkv_\w+", m.group(2)):
                        target = TARGETS.get(lib)
                        if target and target != own and target not in ALLOWED[own]:
                            faults.append(f"{rel}: {m.group(1)} ({own}) links {lib} of layer {target}")
    for fault in sorted(faults):
        print(fault, file=sys.stderr)
    if faults:
        print(f"check-layers: {len(faults)} use(s) of a layer above", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
