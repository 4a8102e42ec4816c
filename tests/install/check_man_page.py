#!/usr/bin/python3
"""The manual page against the tool and the README: every command and option
that `qelpng --help` shows is in the page's COMMANDS or OPTIONS, and every
option the page documents is one --help shows; every exit status that --help
names is in EXIT STATUS; every setting the README names is in ENVIRONMENT.
The lists come from the texts themselves, so they keep holding as commands,
options and settings are added.

  check_man_page.py TOOL MAN_PAGE README [EMULATOR]
"""

import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w-])(--[a-z][a-z0-9-]*|-[a-zA-Z])(?![\w-])")
SETTING = re.compile(r"\b(?:QELPNG|QELINET|QELLOCN)_[A-Z0-9_]+\b")


def roff_text(source):
    """The page's text with roff's escapes and font changes taken out."""
    text = source.replace("\\-", "-").replace("\\(em", "-").replace("\\e", "\\")
    text = re.sub(r"\\f[BIRP]|\\f\(..", "", text)
    text = re.sub(r"\\&|\\/|\\,", "", text)
    return text


def sections(text):
    """Section name -> its lines, from .SH headings."""
    found = {}
    name = ""
    for line in text.splitlines():
        heading = re.match(r'^\.SH\s+"?([^"]+?)"?\s*$', line)
        if heading:
            name = heading.group(1).upper()
            found[name] = []
        elif name:
            found[name].append(line)
    return found


def tagged_entries(lines):
    """The first line after each .TP: the term an entry documents."""
    return [lines[i + 1] for i, line in enumerate(lines[:-1]) if line.startswith(".TP")]


def help_commands(help_text):
    """The first word of each entry of --help's commands list."""
    commands = set()
    listing = False
    for line in help_text.splitlines():
        if re.match(r"^commands:", line, re.I):
            listing = True
            continue
        if listing:
            if not line.strip():
                break
            word = re.match(r"^  ([a-z][a-z0-9-]*)\b", line)
            if word:
                commands.add(word.group(1))
    return commands


def main():
    tool, page, readme = sys.argv[1:4]
    emulator = sys.argv[4:5]
    shown = subprocess.run(emulator + [tool, "--help"], capture_output=True, text=True, timeout=120)
    if shown.returncode != 0:
        print(f"qelpng --help exits with {shown.returncode}: {shown.stderr}")
        return 1
    help_text = shown.stdout
    with open(page, encoding="utf-8") as file:
        text = roff_text(file.read())
    parts = sections(text)
    with open(readme, encoding="utf-8") as file:
        readme_text = file.read()

    failures = []
    for needed in ("NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "OPTIONS", "EXIT STATUS", "ENVIRONMENT",
                   "EXAMPLES"):
        if needed not in parts:
            failures.append(f"the page has no {needed} section")

    # Options: each one --help shows is documented somewhere in the page
    # (the synopsis, a command's entry, OPTIONS, the section on URLs); each
    # one the page's synopsis, commands and options name is one --help shows,
    # or an alias beside one in the same OPTIONS entry (-h, --help).
    help_options = set(OPTION.findall(help_text))
    described = "\n".join(lines for name, part in parts.items() if name not in ("EXAMPLES", "SEE ALSO")
                          for lines in part)
    for option in sorted(help_options - set(OPTION.findall(described))):
        failures.append(f"--help shows {option}, which the page does not document")
    aliases = set()
    for entry in tagged_entries(parts.get("OPTIONS", [])):
        named = set(OPTION.findall(entry))
        if named & help_options:
            aliases |= named
    named = set(OPTION.findall("\n".join(parts.get("SYNOPSIS", []) + parts.get("COMMANDS", []) +
                                          parts.get("OPTIONS", []))))
    for option in sorted(named - help_options - aliases):
        failures.append(f"the page documents {option}, which --help does not show")

    # Commands: each one --help lists has an entry in COMMANDS (an entry may
    # document several, as inflate and deflate); each entry begins with one.
    commands = help_commands(help_text)
    if not commands:
        failures.append("found no commands in --help's commands list")
    terms = [re.sub(r"^\.[A-Z]+\s*", "", entry) for entry in tagged_entries(parts.get("COMMANDS", []))]
    page_words = {word for term in terms for word in re.findall(r"(?<![\w-])[a-z][a-z0-9]*(?![\w-])", term)}
    for command in sorted(commands - page_words):
        failures.append(f"--help shows the command {command}, which the page's COMMANDS has no entry for")
    for term in terms:
        first = re.match(r'^"?([a-z][a-z0-9]*)', term)
        if not first or first.group(1) not in commands:
            failures.append(f"the page's COMMANDS documents {term!r}, which is no command --help shows")

    statuses = set(re.findall(r"\bexit status (\d+)|\bgives? (\d+)\b", help_text))
    statuses = {number for pair in statuses for number in pair if number}
    page_statuses = {entry.split()[1] for entry in tagged_entries(parts.get("EXIT STATUS", [])) if
                     re.match(r"^\.B\s+\d+\s*$", entry)}
    for status in sorted(statuses | {"0"}):
        if status not in page_statuses:
            failures.append(f"the page's EXIT STATUS has no entry for {status}")

    environment = "\n".join(parts.get("ENVIRONMENT", []))
    for setting in sorted(set(SETTING.findall(readme_text))):
        if setting not in environment:
            failures.append(f"the README names {setting}, which the page's ENVIRONMENT does not")
    for word in ("mem://", "http:", "https:", "ftp:", "file://", "cache"):
        if word not in text:
            failures.append(f"the page never mentions {word}")

    for failure in failures:
        print(failure)
    print(f"{len(help_options)} options, {len(commands)} commands, {len(page_statuses)} exit statuses and "
          f"{len(set(SETTING.findall(readme_text)))} settings checked, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
