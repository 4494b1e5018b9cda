#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The --help / manual page / completion check itself: starting from the real
three texts, each case changes one of them the way a forgetful change would,
and the check must name the difference.

  cli_docs_test.py PROGRAM MANPAGE COMPLETION
"""

import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_docs  # noqa: E402


def sub(pattern, replacement):
    """A change of a text that must apply, so that a case cannot pass only
    because its text moved."""
    def change(text):
        changed, count = re.subn(pattern, replacement, text, count=1, flags=re.M)
        if count != 1:
            raise AssertionError("pattern %r not found" % pattern)
        return changed
    return change


def same(text):
    return text


# name, change of --help, of the manual page, of the completion, texts that
# must each be found among the reported differences [, texts that must not].
CASES = [
    ("an option added to --help only",
     sub(r"^(  list) ", r"\1 [--frob] "), same, same,
     ["man SYNOPSIS of list differs", "man OPTIONS lacks an entry for --frob",
      "completion of list's options lacks --frob"]),
    ("an option with a value added to --help and as a flag to the completion",
     sub(r"^(  extract) ", r"\1 [-k N] "), same, sub(r"^(extract [^:]*) :", r"\1 -k :"),
     ["completion of extract -k: --help gives it a value, the completion does not"],
     ["completion of extract's options lacks -k"]),
    ("an option taken out of --help",
     sub(r" \[--skip-existing\]", ""), same, same,
     ["man OPTIONS has --skip-existing, --help does not",
      "completion of extract's options offers --skip-existing"]),
    ("an option's value taken out of --help",
     sub(r"\[-o DEST\]", "[-o]"), same, same,
     ["completion of extract -o: the completion expects a value, --help gives none"]),
    ("a command taken out of --help",
     sub(r"^  pack .*\n.*\n", ""), same, same,
     ["man SYNOPSIS has pack", "man COMMANDS has pack, --help does not",
      "completion of the command offers pack"]),
    ("a command without its COMMANDS entry",
     same, sub(r"^\.TP\n\.B info\n", ""), same, ["man COMMANDS lacks an entry for info"]),
    ("a command without its synopsis",
     same, sub(r"^\.SY varkel4-cli\n\.B info\n(?:.*\n)*?\.YS\n", ""), same,
     ["man SYNOPSIS lacks info"]),
    ("an option without its OPTIONS entry",
     same, sub(r"^\.TP\n\.B \\-\\-skip\\-existing\n", ""), same,
     ["man OPTIONS lacks an entry for --skip-existing"]),
    ("a program option missing from the completion",
     same, same, sub(r"--version", ""), ["completion of the program's options lacks --version"]),
    ("a command missing from the completion",
     same, same, sub(r"^test .*\n", ""), ["completion of the command lacks test"]),
]


def main():
    program, manpage, completion = sys.argv[1:4]
    help_text = subprocess.run([program, "--help"], capture_output=True, text=True,
                               check=True).stdout
    with open(manpage, encoding="utf-8") as f:
        man_text = f.read()
    with open(completion, encoding="utf-8") as f:
        completion_text = f.read()

    failures = 0
    baseline = cli_docs.check(help_text, man_text, os.path.abspath(completion))
    if baseline:
        print("FAIL the real texts disagree:\n  " + "\n  ".join(baseline))
        failures += 1
    with tempfile.TemporaryDirectory() as scratch:
        for name, change_help, change_man, change_completion, expected, *rest in CASES:
            unexpected = rest[0] if rest else []
            changed_completion = os.path.join(scratch, "completion.bash")
            try:
                h, m = change_help(help_text), change_man(man_text)
                with open(changed_completion, "w", encoding="utf-8") as f:
                    f.write(change_completion(completion_text))
            except AssertionError as e:
                print("FAIL %s: %s" % (name, e))
                failures += 1
                continue
            problems = cli_docs.check(h, m, changed_completion)
            missing = [e for e in expected if not any(e in p for p in problems)]
            wrong = [u for u in unexpected if any(u in p for p in problems)]
            if not missing and not wrong:
                print("ok   %s" % name)
            else:
                print("FAIL %s: expected %r, not %r, among:\n  %s"
                      % (name, missing, wrong, "\n  ".join(problems) or "(no differences)"))
                failures += 1
    print("%d of %d cases failed" % (failures, len(CASES) + 1))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
