#!/usr/bin/env python3
"""Every translatable text of the sources has a finished translation in every .ts file.

lupdate reads the sources (with the build's options) into copies of the repository's .ts
files; the test then fails for each text that is new to a file (no translation yet), each
translation that is empty or marked unfinished, and each translation that drops or adds a
%1 ... %9 placeholder of its source, since FillIn and QString::arg would then lose a value.
It also fails for a translation in the wrong language: Japanese characters in orvane_en.ts, or
in orvane_ja.ts an English source left as it is (the texts the window shows in English in
every language, such as "OK", are listed in SAME_IN_JAPANESE). Texts a file keeps that the
sources no longer have are listed, as a reminder to run the build's update_translations target.

  translation_completeness_test.py LUPDATE SOURCE_DIR TS_FILE... -- LUPDATE_OPTION...
"""
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
from pathlib import Path

PLACEHOLDER = re.compile(r"%([1-9])")
# Kana, kanji, CJK punctuation, full- and half-width forms.
JAPANESE = re.compile("[\u3000-\u30ff\u3400-\u9fff\uff00-\uffef]")
# English sources whose Japanese text is the same.
SAME_IN_JAPANESE = {"OK"}


def messages(ts_path):
    """(context, source) -> (translation element, type) of each message in the file."""
    found = {}
    for context in ElementTree.parse(ts_path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            translation = message.find("translation")
            found[(name, message.findtext("source"))] = translation
    return found


def problems_of(ts_path, before, language):
    problems = []
    for (context, source), translation in messages(ts_path).items():
        shown = f"[{context}] {source[:70]!r}"
        kind = translation.get("type") if translation is not None else None
        text = translation.text if translation is not None else None
        if (context, source) not in before:
            problems.append(f"no translation yet: {shown}")
        elif kind in ("unfinished", "vanished", "obsolete") or not text:
            problems.append(f"translation {kind or 'empty'}: {shown}")
        elif sorted(PLACEHOLDER.findall(source)) != sorted(PLACEHOLDER.findall(text)):
            problems.append(f"placeholders differ from the source's: {shown} -> {text[:70]!r}")
        elif language == "en" and JAPANESE.search(text):
            problems.append(f"Japanese in the English translation: {shown} -> {text[:70]!r}")
        elif (language == "ja" and text == source and not JAPANESE.search(source)
              and source not in SAME_IN_JAPANESE):
            problems.append(f"left in English in the Japanese translation: {shown}")
    return problems


def main():
    separator = sys.argv.index("--")
    lupdate, source_dir, *ts_files = sys.argv[1:separator]
    options = sys.argv[separator + 1:]
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        for ts_file in map(Path, ts_files):
            before = messages(ts_file)
            copy = Path(scratch) / ts_file.name
            shutil.copyfile(ts_file, copy)
            run = subprocess.run([lupdate, *options, "-silent", str(Path(source_dir) / "src"),
                                  "-ts", str(copy)], capture_output=True, text=True)
            if run.returncode != 0:
                failures.append(f"{ts_file.name}: lupdate failed: {run.stderr}")
                continue
            after = messages(copy)
            language = ElementTree.parse(ts_file).getroot().get("language", "")[:2]
            failures += [f"{ts_file.name}: {p}" for p in problems_of(copy, before, language)]
            for context, source in sorted(set(before) - set(after)):
                print(f"note: {ts_file.name} keeps a text the sources no longer have: "
                      f"[{context}] {source[:70]!r}")
            print(f"{ts_file.name}: {len(after)} texts")
    for failure in failures:
        print(f"FAIL: {failure}")
    if failures:
        print(f"{len(failures)} text(s) lack a finished translation in the file's language; mend the .ts files "
              "(cmake --build <dir> --target update_translations, then Qt Linguist)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
