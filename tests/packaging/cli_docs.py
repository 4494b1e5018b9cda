#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Checks that the manual page and the bash completion of varkel4-cli know the
same commands and options as `varkel4-cli --help`, in both directions.

  cli_docs.py --program build/native/cli/varkel4-cli \
              --manpage packaging/varkel4-cli.1 --completion packaging/varkel4-cli.bash

--help is the reference:
  - every usage line of --help is a synopsis of the manual page, word for word
    (fonts aside), and every synopsis is a usage line;
  - the COMMANDS section has one entry per command, the OPTIONS section one
    entry per option, and nothing more;
  - the completion offers exactly the commands, each command's options, the
    global options, and expects a value after exactly the options that take
    one (`-o DEST`).
Prints every difference found and exits 1, or prints a summary and exits 0.
"""

import argparse
import os
import re
import shlex
import subprocess
import sys
import tempfile

PROGRAM = "varkel4-cli"
OPTION_RE = re.compile(r"(?<![\w-])(-{1,2}[A-Za-z0-9][\w-]*)")
# An option followed by its value's placeholder: "-o DEST", "--encoding NAME".
VALUE_OPTION_RE = re.compile(r"(?<![\w-])(-{1,2}[A-Za-z0-9][\w-]*) ([A-Z][A-Z0-9_.-]*)")


# ------------------------------------------------------------------ --help


def parse_help(text):
    """Usage lines of --help as {key: usage}; the key is the command, or "" for
    the program's own options ("--help | --version")."""
    usages = {}
    in_commands = False
    for line in text.splitlines():
        if line.strip() == "commands:":
            in_commands = True
            continue
        if in_commands:
            # Two spaces: a command's usage; more: its description.
            if re.match(r"^  \S", line):
                usage = line.strip()
                usages[usage.split()[0]] = usage
            continue
        m = re.match(r"^(?:usage:)?\s+" + re.escape(PROGRAM) + r" (.*)$", line)
        if m and "COMMAND" not in m.group(1):
            usages[""] = m.group(1).strip()
    return usages


def options_of(usage):
    return set(OPTION_RE.findall(usage))


def value_options_of(usage):
    return {m.group(1) for m in VALUE_OPTION_RE.finditer(usage)}


# ------------------------------------------------------------------ roff


def unescape(text):
    text = re.sub(r"\\f(\[[A-Z]*\]|[A-Z])", "", text)
    text = text.replace("\\-", "-").replace("\\&", "").replace("\\ ", " ")
    text = text.replace("\\(rs", "\\").replace("\\e", "\\")
    return text


def macro_text(line):
    """The text a line of roff puts out, for the macros the page uses."""
    if not line.startswith("."):
        return unescape(line)
    try:
        words = shlex.split(line[1:].replace("\\", "\\\\"))
    except ValueError:
        words = line[1:].split()
    if not words:
        return ""
    name, args = words[0], [unescape(a) for a in words[1:]]
    if name in ("B", "I", "R", "SY"):
        return " ".join(args)
    if name == "OP":
        return "[" + " ".join(args) + "]"
    if re.fullmatch(r"[BIR]{2}", name):
        return "".join(args)
    return None  # a macro that puts out no words of its own


def sections(text):
    """The lines of each .SH section, by section name."""
    result = {}
    current = None
    for line in text.splitlines():
        if line.startswith('.\\"'):
            continue
        if line.startswith(".SH"):
            current = line[3:].strip().strip('"')
            result[current] = []
        elif current is not None:
            result[current].append(line)
    return result


def parse_manpage(text):
    """(synopses {key: usage}, command entries, option entries)."""
    parts = sections(text)
    synopses = {}
    words = None
    for line in parts.get("SYNOPSIS", []):
        if line.startswith(".SY"):
            words = []
        elif line.startswith(".YS") and words is not None:
            usage = " ".join(w for w in words if w)
            usage = re.sub(r"^" + re.escape(PROGRAM) + r"\s*", "", usage)
            key = "" if usage.startswith("-") else usage.split()[0]
            synopses[key] = usage
            words = None
        elif words is not None:
            out = macro_text(line)
            if out is not None:
                words.append(out.strip())

    def tags(lines):
        found = []
        for i, line in enumerate(lines):
            if line.startswith(".TP") and i + 1 < len(lines):
                found.append(macro_text(lines[i + 1]) or "")
        return found

    commands = [t.split()[0] for t in tags(parts.get("COMMANDS", [])) if t.split()]
    options = []
    for t in tags(parts.get("OPTIONS", [])):
        options.extend(OPTION_RE.findall(t))
    return synopses, commands, options


# ------------------------------------------------------------------ completion


def query_completion(completion_path, queries):
    """Runs the completion function for each list of words (the last one being
    completed) and returns the offered words of each, in an empty folder so
    that no file names mix in."""
    script = ["source %s || exit 3" % shlex.quote(completion_path)]
    for words in queries:
        quoted = " ".join(shlex.quote(w) for w in words)
        script.append("COMP_WORDS=(%s); COMP_CWORD=%d; COMP_LINE=%s; COMP_POINT=${#COMP_LINE}"
                      % (quoted, len(words) - 1, shlex.quote(" ".join(words))))
        script.append("_varkel4_cli 2>/dev/null; printf '%s\\n' \"${COMPREPLY[*]}\"")
    with tempfile.TemporaryDirectory() as empty:
        run = subprocess.run(["bash", "--norc", "--noprofile", "-c", "\n".join(script)],
                             cwd=empty, capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError("the completion script failed: " + run.stderr.strip())
    lines = run.stdout.split("\n")
    return [set(lines[i].split()) for i in range(len(queries))]


# ------------------------------------------------------------------ check


def check(help_text, man_text, completion_path):
    """The differences, one text each; empty when everything agrees."""
    problems = []
    usages = parse_help(help_text)
    commands = sorted(k for k in usages if k)
    if not commands:
        return ["--help lists no commands"]
    all_options = set()
    for usage in usages.values():
        all_options |= options_of(usage)

    synopses, man_commands, man_options = parse_manpage(man_text)
    for key in sorted(set(usages) | set(synopses)):
        name = key or "(program options)"
        if key not in synopses:
            problems.append("man SYNOPSIS lacks %s: %s" % (name, usages[key]))
        elif key not in usages:
            problems.append("man SYNOPSIS has %s, --help does not: %s" % (name, synopses[key]))
        elif synopses[key] != usages[key]:
            problems.append("man SYNOPSIS of %s differs from --help:\n    man:    %s\n    --help: %s"
                            % (name, synopses[key], usages[key]))
    for c in sorted(set(commands) - set(man_commands)):
        problems.append("man COMMANDS lacks an entry for %s" % c)
    for c in sorted(set(man_commands) - set(commands)):
        problems.append("man COMMANDS has %s, --help does not" % c)
    for c in sorted({c for c in man_commands if man_commands.count(c) > 1}):
        problems.append("man COMMANDS has %s twice" % c)
    for o in sorted(all_options - set(man_options)):
        problems.append("man OPTIONS lacks an entry for %s" % o)
    for o in sorted(set(man_options) - all_options):
        problems.append("man OPTIONS has %s, --help does not" % o)

    queries = [[PROGRAM, ""], [PROGRAM, "-"]]
    for c in commands:
        queries.append([PROGRAM, c, "-"])
    value_checks = []
    for c in commands:
        for o in sorted(options_of(usages[c])):
            value_checks.append((c, o, o in value_options_of(usages[c])))
            queries.append([PROGRAM, c, o, "-"])
    replies = query_completion(completion_path, queries)

    def compare(what, offered, expected):
        for w in sorted(expected - offered):
            problems.append("completion of %s lacks %s" % (what, w))
        for w in sorted(offered - expected):
            problems.append("completion of %s offers %s, --help does not" % (what, w))

    compare("the command", replies[0], set(commands))
    compare("the program's options", replies[1], options_of(usages.get("", "")))
    for i, c in enumerate(commands):
        compare("%s's options" % c, replies[2 + i], options_of(usages[c]))
    for (c, o, takes_value), reply in zip(value_checks, replies[2 + len(commands):]):
        # After an option that takes a value, "-" is that value, not the
        # start of the next option.
        expects_value = not reply
        if takes_value and not expects_value:
            problems.append("completion of %s %s: --help gives it a value, the completion does not" % (c, o))
        elif not takes_value and expects_value:
            problems.append("completion of %s %s: the completion expects a value, --help gives none" % (c, o))

    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    source = parser.add_mutually_exclusive_group(required=True)
    source.add_argument("--program", help="varkel4-cli to ask for --help")
    source.add_argument("--help-file", help="a saved --help output instead")
    parser.add_argument("--manpage", required=True)
    parser.add_argument("--completion", required=True)
    args = parser.parse_args()

    if args.program:
        run = subprocess.run([args.program, "--help"], capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit("%s --help exited with %d" % (args.program, run.returncode))
        help_text = run.stdout
    else:
        with open(args.help_file, encoding="utf-8") as f:
            help_text = f.read()
    with open(args.manpage, encoding="utf-8") as f:
        man_text = f.read()

    problems = check(help_text, man_text, os.path.abspath(args.completion))
    usages = parse_help(help_text)
    commands = len([k for k in usages if k])
    options = len(set().union(*(options_of(u) for u in usages.values())))
    for p in problems:
        print(p)
    if problems:
        print("%d differences between --help and the manual page or the completion" % len(problems))
        return 1
    print("manual page and completion agree with --help: %d commands, %d options" % (commands, options))
    return 0


if __name__ == "__main__":
    sys.exit(main())
