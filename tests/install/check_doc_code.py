#!/usr/bin/python3
"""The code the documents show is the example hosts' code, which the tests
build and run: every C++ block of the host guide is lines of an example as
they stand, and the README shows png_copy.cpp in full.

  check_doc_code.py SOURCE_DIR
"""

import os
import re
import sys


def blocks(path, language):
    with open(path, encoding="utf-8") as file:
        text = file.read()
    return re.findall(r"^```" + language + r"\n(.*?)^```$", text, re.M | re.S)


def main():
    source = sys.argv[1]
    examples = {}
    folder = os.path.join(source, "examples")
    for name in sorted(os.listdir(folder)):
        if name.endswith(".cpp"):
            with open(os.path.join(folder, name), encoding="utf-8") as file:
                examples[name] = file.read()
    failures = []
    guide = os.path.join(source, "docs", "host-guide.md")
    shown = blocks(guide, "cpp")
    if not shown:
        failures.append("the host guide shows no C++ block")
    for block in shown:
        if not any("\n" + block in "\n" + text for text in examples.values()):
            first = block.splitlines()[0] if block.strip() else "(empty)"
            failures.append(f"the host guide shows code that is in no example as it stands: {first}")
    if examples["png_copy.cpp"] not in blocks(os.path.join(source, "README.md"), "cpp"):
        failures.append("the README does not show examples/png_copy.cpp in full as it stands")
    for failure in failures:
        print(failure)
    print(f"{len(shown)} blocks of the guide checked against {len(examples)} examples, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
