#!/usr/bin/python3
"""Checks that the pages of docs/ and README.md read without side-scrolling.

A line of prose, a list item or a heading holds at most 120 characters
(characters, not bytes: a dash or an umlaut counts once). Two kinds of line
are left as they are: a table row, which Markdown needs on one line (a row
too long to read is a sign to move its long cell below the table), and a line
inside a fenced code block, which is copied as it stands.

    scripts/check-docs-lines.py [repository root]
        prints each line too long with its page, line number and length;
        exit 1 when there is one.
    scripts/check-docs-lines.py planted <scratch folder>
        runs the check on a page of its own with one line of each kind and
        fails unless exactly the prose, list and heading lines are reported.
"""
import pathlib
import sys

MOST = 120


def long_lines(text):
    """(line number, length) of each line over MOST outside tables and code."""
    found = []
    fence = None
    for number, line in enumerate(text.split('\n'), 1):
        stripped = line.lstrip()
        if fence is None and stripped.startswith(('```', '~~~')):
            fence = stripped[:3]
            continue
        if fence is not None:
            if stripped.startswith(fence):
                fence = None
            continue
        if stripped.startswith('|'):
            continue
        if len(line) > MOST:
            found.append((number, len(line)))
    return found


def check(root):
    root = pathlib.Path(root)
    pages = sorted((root / 'docs').glob('*.md')) + [root / 'README.md']
    total = 0
    for page in pages:
        if not page.exists():
            continue
        for number, length in long_lines(page.read_text(encoding='utf-8')):
            print(f'{page.relative_to(root)}:{number}: {length} characters (at most {MOST})')
            total += 1
    print(f'check-docs-lines: {len(pages)} pages, {total} lines too long')
    return 1 if total else 0


def planted(scratch):
    words = ' '.join(['Wörter'] * 30)  # 209 characters, more bytes
    page = '\n'.join([
        '# A page',                               # 1
        words,                                    # 2: prose, reported
        '- ' + words,                             # 3: list item, reported
        '## ' + words,                            # 4: heading, reported
        '| a | ' + words + ' |',                  # 5: table row, kept
        '```sh',                                  # 6
        'echo ' + words,                          # 7: code, kept
        '```',                                    # 8
        'ä' * MOST,                               # 9: 120 characters, 240 bytes: fits
        '~~~',                                    # 10
        words,                                    # 11: code, kept
        '~~~',                                    # 12
        '  ' + words,                             # 13: continuation, reported
    ])
    folder = pathlib.Path(scratch) / 'docs-lines-planted'
    (folder / 'docs').mkdir(parents=True, exist_ok=True)
    (folder / 'docs' / 'page.md').write_text(page, encoding='utf-8')
    (folder / 'README.md').write_text('short\n', encoding='utf-8')
    reported = [number for number, _ in long_lines(page)]
    expected = [2, 3, 4, 13]
    if reported != expected or check(folder) != 1:
        print(f'planted: reported lines {reported}, expected {expected}')
        return 1
    print('planted: the long prose, list, heading and continuation lines were found, nothing else')
    return 0


if __name__ == '__main__':
    if len(sys.argv) == 3 and sys.argv[1] == 'planted':
        sys.exit(planted(sys.argv[2]))
    sys.exit(check(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent))
