#!/usr/bin/python3
"""Checks a Debian copyright file against the source tree it describes.

It must be machine-readable (copyright-format 1.0, read strictly by python3-debian); every licence
a Files paragraph names must have its text, in the paragraph or in a License paragraph of its
own; every file of the source tree must fall under a Files paragraph; a file that carries
someone else's copyright or licence notice must fall under a paragraph of its own, not under
the project's "Files: *"; and the licence of "Files: *" must be the text of the project's
LICENSE, so that the package carries the project's licence where Debian looks for it.

Run by Debian's python3, where python3-debian is (scripts/bootstrap package installs it).

Usage: check_copyright.py COPYRIGHT SOURCE_DIR
"""

import re
import subprocess
import sys
from pathlib import Path

from debian.copyright import Copyright, NotMachineReadableError

# The holder every notice of the project's own names.
PROJECT = "irtouch tools developers"
# A notice of copyright or licence: the word copyright, (c) or the copyright sign and then a year,
# or an SPDX tag.
NOTICE = re.compile(
    r"(?:\bcopyright\b\s*(?:\(c\)|©)?|\(c\)|©)\s*\d{4}|SPDX-License-Identifier\s*:", re.IGNORECASE
)


def tracked_files(source):
    """The files of the source tree: git's list in a clone, else every file but the builds."""
    try:
        top = subprocess.run(
            ["git", "-C", str(source), "rev-parse", "--show-toplevel"],
            capture_output=True, text=True, check=True,
        ).stdout.strip()
        if Path(top).resolve() == source.resolve():
            listed = subprocess.run(
                ["git", "-C", str(source), "ls-files", "-z"],
                capture_output=True, check=True,
            ).stdout
            return [name for name in listed.decode().split("\0") if name]
    except (OSError, subprocess.CalledProcessError):
        pass
    return sorted(
        str(path.relative_to(source))
        for path in source.rglob("*")
        if path.is_file() and path.relative_to(source).parts[0] not in (".git", "build")
    )


def foreign_notice(path):
    """The first notice in the file that does not name the project, or None."""
    try:
        text = path.read_text(encoding="utf-8", errors="replace")
    except OSError:
        return None
    for line in text.splitlines():
        if NOTICE.search(line) and PROJECT not in line:
            return line.strip()
    return None


def main():
    copyright_path, source = Path(sys.argv[1]), Path(sys.argv[2])
    failures = []

    try:
        with open(copyright_path, encoding="utf-8") as stream:
            copyright = Copyright(stream, strict=True)
    except (NotMachineReadableError, ValueError) as error:
        print(f"{copyright_path}: not machine-readable: {error}", file=sys.stderr)
        return 1

    texts = {
        paragraph.license.synopsis: paragraph.license.text
        for paragraph in copyright.all_license_paragraphs()
    }
    for paragraph in copyright.all_files_paragraphs():
        license = paragraph.license
        if license is None:
            failures.append(f"Files: {' '.join(paragraph.files)} names no licence")
        elif not license.text and not texts.get(license.synopsis):
            failures.append(
                f"Files: {' '.join(paragraph.files)}: licence {license.synopsis} has no text"
            )

    for name in tracked_files(source):
        paragraph = copyright.find_files_paragraph(name)
        if paragraph is None:
            failures.append(f"{name} falls under no Files paragraph")
            continue
        notice = foreign_notice(source / name)
        if notice and paragraph.files == ("*",):
            failures.append(
                f"{name} carries a notice that is not the project's ({notice!r}) "
                "but falls under the project's own Files: *"
            )

    project = copyright.find_files_paragraph("LICENSE")
    licence = (source / "LICENSE").read_text(encoding="utf-8").strip()
    if project is None or project.license is None:
        failures.append("LICENSE falls under no Files paragraph with a licence")
    else:
        text = project.license.text or texts.get(project.license.synopsis, "")
        if text.strip() != licence:
            failures.append(
                f"the licence of LICENSE, {project.license.synopsis}, is not the text of LICENSE"
            )

    for failure in failures:
        print(f"{copyright_path}: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
