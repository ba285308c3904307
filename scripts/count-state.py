#!/usr/bin/python3
"""Counts, through the compiler, the state the program keeps beyond its objects.

Reads what scripts/check-calls.py's scan found in every unit of src/ (the
build's own defines and include paths, libclang) and counts:

- mutable process-wide variables: at namespace scope or static members, not
  const (nor constexpr), not thread_local; atomics, locks and callbacks among
  them are named as such;
- mutable function-local statics, classified the same way;
- stored callbacks: std::function data members, and std::function variables
  at namespace scope, static members or function-local statics (a container
  or an optional holding one counts as one);
- test seams that switch process-wide variables from production headers:
  classes named Scoped... declared in src/, whose constructor or destructor
  refers to a mutable process-wide variable or function-local static,
  directly or through functions of src/ they call, and that no function of
  src/ outside the class constructs (ScopedTempFile, which the program uses,
  is none).

A variable is counted once wherever it is declared and defined; one a macro
declares (Qt's meta-type ids, logging categories) is not the program's own and
only its number is said. Const is the const of what the variable holds:
"const char* p" is a mutable pointer, "const char* const p" is not; a
reference counts as what it refers to. Nothing here fails: the counts and the
list are printed, and the list is written to a file for whoever works from it.

  count-state.py SCAN.json [LIST.txt]   the counts and the list (LIST: also written there)
  count-state.py planted BUILD_DIR      the count itself on the planted sources of
                                        tests/checks/planted-state; exit 1 on a difference
"""
import json
import os
import re
import sys
import types

ROOT = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
PLANTED = os.path.join(ROOT, 'tests', 'checks', 'planted-state')

ATOMIC = re.compile(r'^(std::(__\w+::)?atomic(_flag)?\b|QAtomic\w*|QBasicAtomic\w*)')
LOCK = re.compile(r'^(std::(_V2::)?(recursive_|timed_|recursive_timed_|shared_|shared_timed_)?mutex$|'
                  r'std::once_flag$|std::(_V2::)?condition_variable(_any)?$|'
                  r'(QMutex|QRecursiveMutex|QBasicMutex|QReadWriteLock|QWaitCondition|QSemaphore)$)')
CALLBACK = 'std::function<'


def kind_of(variable):
    held = variable['type']
    if CALLBACK in held:
        return 'callback'
    if ATOMIC.match(held):
        return 'atomic'
    if LOCK.match(held):
        return 'lock'
    return 'plain'


def category(variable):
    """Where a variable counts: 'process-wide <kind>', 'function-local <kind>',
    'callback member', 'thread-local'; None for a constant."""
    if variable['scope'] == 'member':
        return 'callback member'
    if variable['const']:
        return None
    if variable['thread_local']:
        return 'thread-local'
    where = 'process-wide' if variable['scope'] in ('namespace', 'static member') else 'function-local'
    return where + ' ' + kind_of(variable)


def seams(state):
    """The Scoped... classes that switch process-wide state and only tests make:
    [(class, the variables it reaches)]."""
    variables = state['variables']
    functions = state['functions']
    counted = {key for key, v in variables.items() if not v['macro'] and (category(v) or '').split(' ')[0]
               in ('process-wide', 'function-local')}
    found = []
    for key, cls in sorted(state['scoped'].items(), key=lambda item: (item[1]['file'], item[1]['line'])):
        if key in state['constructed']:
            continue
        seen, reached = set(), set()
        todo = list(cls['ends'])
        while todo:
            function = todo.pop()
            if function in seen:
                continue
            seen.add(function)
            uses = functions.get(function)
            if uses is None:
                continue
            reached |= set(uses['vars']) & counted
            todo += uses['calls']
        if reached:
            found.append((cls, sorted(variables[v]['name'] for v in reached)))
    return found


def source_lines():
    total = 0
    for folder, _, files in os.walk(os.path.join(ROOT, 'src')):
        for name in files:
            if name.endswith(('.cpp', '.h')):
                with open(os.path.join(folder, name), 'rb') as f:
                    total += f.read().count(b'\n')
    return total


def count(state):
    """The measures and the list: ({measure: [variables]}, seams, not counted)."""
    by = {}
    skipped = {'const': 0, 'macro': 0}
    for v in state['variables'].values():
        if v['macro']:
            skipped['macro'] += 1
            continue
        c = category(v)
        if c is None:
            skipped['const'] += 1
            continue
        by.setdefault(c, []).append(v)
    return by, seams(state), skipped


def of(by, prefix):
    return [v for c, vs in by.items() if c.startswith(prefix) for v in vs]


def kinds(variables):
    shown = []
    for kind in ('plain', 'atomic', 'lock', 'callback'):
        n = sum(1 for v in variables if kind_of(v) == kind)
        if n:
            shown.append('%s %d' % (kind if kind != 'lock' else 'locks', n))
    return ', '.join(shown)


def describe(v):
    return '%s:%d: %s [%s] %s' % (v['file'], v['line'], v['name'], category(v), v['type'])


def report(state, out):
    by, found, skipped = count(state)
    wide = of(by, 'process-wide')
    local = of(by, 'function-local')
    members = by.get('callback member', [])
    stored = [v for v in wide + local if kind_of(v) == 'callback']
    lines = source_lines()
    summary = [
        'mutable process-wide variables (namespace scope, static members): %d = %.2f / 1,000 lines (%s)'
        % (len(wide), 1000.0 * len(wide) / max(lines, 1), kinds(wide)),
        'mutable function-local statics: %d (%s)' % (len(local), kinds(local)),
        'stored callbacks: %d (std::function members %d + static or global %d)'
        % (len(members) + len(stored), len(members), len(stored)),
        'test seams that switch process-wide variables from production headers: %d' % len(found),
        'not counted: %d constants, %d thread_local, %d declared by a macro; %d lines in src/'
        % (skipped['const'], len(by.get('thread-local', [])), skipped['macro'], lines),
    ]
    listing = []
    for title, variables in (('mutable process-wide variables', wide), ('mutable function-local statics', local),
                             ('std::function members', members), ('thread_local', by.get('thread-local', []))):
        listing.append('')
        listing.append('== %s: %d' % (title, len(variables)))
        listing += [describe(v) for v in sorted(variables, key=lambda v: (v['file'], v['line']))]
    listing.append('')
    listing.append('== test seams: %d' % len(found))
    for cls, reached in found:
        listing.append('%s:%d: %s switches %s' % (cls['file'], cls['line'], cls['name'], ', '.join(reached)))
    text = '\n'.join(['count-state: ' + line for line in summary] + listing) + '\n'
    sys.stdout.write(text)
    if out:
        with open(out, 'w') as f:
            f.write(text)
    return 0


# --- the planted sources ------------------------------------------------------------

MARK = re.compile(r'//\s*state:\s*(.*)$')


def check_calls():
    path = os.path.join(ROOT, 'scripts', 'check-calls.py')
    module = types.ModuleType('check_calls')
    module.__file__ = path
    # The parallel scan hands its function to its workers by the module's name.
    sys.modules['check_calls'] = module
    with open(path, encoding='utf-8') as source:
        exec(compile(source.read(), path, 'exec'), module.__dict__)
    return module


def planted(build_dir):
    """Scans tests/checks/planted-state (a small src/ tree) and compares what is
    counted with the marks on its lines: "// state: process-wide plain",
    "// state: seam" on a Scoped class; a line without a mark counts nowhere."""
    cc = check_calls()
    units = cc.units_of(build_dir, [os.path.join(ROOT, 'src') + os.sep])
    flags = next((cc.compile_args(e) for _, e in units if 'QtCore' in e.get('command', '')), None)
    if flags is None:
        print('count-state: no unit with Qt Core in the build to borrow flags from')
        return 2
    sources = []
    for folder, _, files in os.walk(PLANTED):
        sources += [os.path.join(folder, name) for name in files if name.endswith('.cpp')]
    jobs = [(s, PLANTED, flags + ['-I' + os.path.join(PLANTED, 'src')], [PLANTED + os.sep], PLANTED)
            for s in sorted(sources)]
    state = cc.empty_state()
    _, errors = cc.run_units(jobs, state)
    for e in errors:
        print('not parsed:', e)
    by, found, _ = count(state)
    got = {(v['file'], v['line'], c) for c, vs in by.items() for v in vs}
    got |= {(cls['file'], cls['line'], 'seam') for cls, _ in found}
    expected = set()
    for folder, _, files in os.walk(PLANTED):
        for name in files:
            path = os.path.join(folder, name)
            with open(path) as f:
                for number, line in enumerate(f, 1):
                    m = MARK.search(line)
                    if m:
                        expected.add((os.path.relpath(path, PLANTED), number, m.group(1).strip()))
    failed = 1 if errors else 0
    for miss in sorted(expected - got):
        print('planted but not counted: %s:%d: %s' % miss)
        failed = 1
    for extra in sorted(got - expected):
        print('counted but not planted: %s:%d: %s' % extra)
        failed = 1
    print('count-state: %d planted, %d counted as planted' % (len(expected), len(got & expected)))
    return failed


def main(argv):
    if len(argv) == 3 and argv[1] == 'planted':
        return planted(argv[2])
    if len(argv) in (2, 3) and argv[1].endswith('.json'):
        with open(argv[1]) as f:
            scanned = json.load(f)
        if 'state' not in scanned:
            print('count-state: %s holds no state (scan again with scripts/check-calls.py)' % argv[1])
            return 2
        return report(scanned['state'], argv[2] if len(argv) == 3 else None)
    print(__doc__)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
