#!/usr/bin/python3
"""Finds, through the compiler, the calls two rules of the program keep in one place.

- event pump: whatever lets pending events run (an event loop, a modal
  dialog, a menu or drag run, processEvents, sendPostedEvents) is the
  platform layer's (src/platform/); the application's own loop runs in
  main() alone.
- data folder: whatever opens, creates, removes, renames, lists, changes or
  locks a file-system entry by its name goes through platform::SafeFile and
  platform::Folders; any other such call is listed in
  scripts/data-folder-calls.txt by file, function and call (and how many such
  calls the function makes), with the path it names, none of them in a data
  folder. An excuse is one call, not a function: a call by name added to a
  listed function is found like any other.

The scan also writes down, for scripts/count-state.py, what the program keeps
beyond a call: every variable that lives as long as the process (namespace
scope, static members, function-local statics, thread_local ones) with its
type as the compiler sees it, every std::function member, the classes named
Scoped..., and which of those variables each function refers to and which
functions of ours it calls.

A call is found by what it refers to (libclang resolves overloads, bases,
pointers, references, method pointers and macros), not by how it is spelt;
a call by a method's name in a string (QMetaObject::invokeMethod) is not seen.
Every translation unit of src/ in the build's compile_commands.json is parsed
once with the build's own defines and include paths; one that does not parse
fails the scan. Findings name the real file and line, also inside a batch of
the unity build.

  check-calls.py scan BUILD_DIR OUT.json    parse src/, write what was found
  check-calls.py event-pump SCAN.json       the event-pump findings; exit 1 on one
  check-calls.py data-folder SCAN.json LIST the data-folder findings LIST does not
                                            let pass; exit 1 on one
  check-calls.py planted BUILD_DIR          the checks themselves on the planted
                                            sources of tests/checks/planted, and a
                                            unit that does not parse
"""
import json
import multiprocessing
import os
import re
import shlex
import sys

sys.setrecursionlimit(20000)

ROOT = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
PLANTED = os.path.join(ROOT, 'tests', 'checks', 'planted')
UNPARSED = os.path.join(ROOT, 'tests', 'checks', 'Unparsed.cpp')

# --- what each rule looks for --------------------------------------------

# Members (static or not) that run an event loop or dispatch pending events,
# by the class that declares them or any class derived from it. QThread::exec
# is left out: it runs the loop of its own thread, never the window's events.
PUMP_MEMBERS = {
    'QCoreApplication': {'exec', 'processEvents', 'sendPostedEvents'},
    'QEventLoop': {'exec', 'processEvents'},
    'QAbstractEventDispatcher': {'processEvents'},
    'QDialog': {'exec'},
    'QMenu': {'exec'},
    'QDrag': {'exec'},
    # A modal progress dialog lets events run at each new value.
    'QProgressDialog': {'setValue'},
    # Flushes the window system's queue and delivers what it held.
    'QGuiApplication': {'sync'},
    # Waits for the main window to show, letting every event run.
    'QSplashScreen': {'finish'},
    'QWindowSystemInterface': {'sendWindowSystemEvents', 'flushWindowSystemEvents'},
}
# The static conveniences of the standard dialogs each run a modal loop.
PUMP_DIALOG_STATICS = re.compile(r'^(question|information|warning|critical|about|aboutQt|get[A-Z]\w*|saveFileContent)$')
PUMP_FUNCTIONS = re.compile(r'^QTest::qWait')

# Classes whose every construction works by name (creates, locks or lists).
NAMED_BY_TYPE = {'QSaveFile', 'QTemporaryFile', 'QTemporaryDir', 'QLockFile', 'QDirIterator',
                 'std::filesystem::directory_iterator', 'std::filesystem::recursive_directory_iterator'}
# Members that act on an entry by its name (a file object's own name or one
# given), by the class that declares them or one derived from it. A stat by
# name (exists, QFileInfo, stat, lstat, access, readlink) is not looked for:
# it opens nothing and waits on nothing, and whatever its answer leads to is
# a call of its own.
NAMED_MEMBERS = {
    'QFile': {'setFileName', 'remove', 'rename', 'copy', 'link', 'moveToTrash'},
    'QTemporaryFile': {'setFileTemplate', 'createNativeFile'},
    'QSaveFile': {'setFileName'},
    # Pictures written to a file by its name.
    'QImage': {'save'},
    'QPixmap': {'save'},
    'QPicture': {'save'},
    'QImageWriter': {'setFileName'},
    'QDir': {'entryList', 'entryInfoList', 'count', 'isEmpty', 'operator[]', 'mkdir', 'mkpath', 'rmdir',
             'rmpath', 'removeRecursively', 'remove', 'rename', 'setCurrent'},
    'std::basic_ifstream': {'open'},
    'std::basic_ofstream': {'open'},
    'std::basic_fstream': {'open'},
    'std::basic_filebuf': {'open'},
}
# Static members that act only with a name given, whatever the object.
NAMED_STATIC_ONLY = {'QFile': {'resize', 'setPermissions'}}
# File objects that take their name in the constructor (a pointer to a parent
# as first argument names nothing; a move or copy names nothing new).
NAMED_BY_CONSTRUCTOR = {'QFile', 'QImageWriter', 'QPdfWriter', 'std::basic_ifstream', 'std::basic_ofstream',
                        'std::basic_fstream'}
# std::filesystem functions that only compute with a path's text or stat it.
FILESYSTEM_PURE = {'hash_value', 'swap', 'u8path', 'absolute', 'begin', 'end', 'exists', 'status', 'symlink_status',
                   'is_regular_file', 'is_directory', 'is_symlink', 'is_other', 'is_fifo', 'is_socket',
                   'is_block_file', 'is_character_file', 'file_size', 'hard_link_count', 'canonical',
                   'weakly_canonical', 'equivalent', 'read_symlink', 'space', 'relative', 'proximate',
                   'status_known', 'temp_directory_path'}
# C and POSIX calls by name; the *at calls only relative to the working folder.
POSIX_BY_NAME = {'open', 'open64', 'creat', 'creat64', 'fopen', 'fopen64', 'freopen', 'unlink', 'rename', 'remove',
                 'link', 'symlink', 'mkdir', 'rmdir', 'chmod', 'chown', 'lchown', 'truncate', 'truncate64', 'utime',
                 'utimes', 'lutimes', 'opendir', 'scandir', 'mkfifo', 'mknod', 'mkstemp', 'mkostemp', 'mkstemps',
                 'mkdtemp', 'chdir', 'setxattr', 'lsetxattr', 'removexattr', 'lremovexattr'}
POSIX_AT = {'openat', 'openat64', 'unlinkat', 'renameat', 'renameat2', 'linkat', 'symlinkat', 'mkdirat', 'fchmodat',
            'fchownat', 'utimensat', 'futimesat', 'mkfifoat', 'mknodat'}
# The folder arguments of the *at calls (the first where not named here): each
# that is the working folder reaches its entry by name.
POSIX_AT_FOLDER_ARGS = {'symlinkat': [1], 'renameat': [0, 2], 'renameat2': [0, 2], 'linkat': [0, 2]}

FUNCTION_KINDS = None  # filled once clang.cindex is loaded


def load_clang():
    global ci, FUNCTION_KINDS
    import clang.cindex as ci  # noqa: F401 (module-wide)
    k = ci.CursorKind
    FUNCTION_KINDS = {k.FUNCTION_DECL, k.CXX_METHOD, k.CONSTRUCTOR, k.DESTRUCTOR, k.CONVERSION_FUNCTION,
                      k.FUNCTION_TEMPLATE}


# --- names ----------------------------------------------------------------

_qualified = {}


def qualified(cursor):
    """The declaration's name with its classes and namespaces ("std::filesystem::remove");
    inline namespaces of the library (__cxx11) and anonymous ones are left out."""
    if cursor is None:
        return ''
    key = cursor.hash
    if key in _qualified:
        return _qualified[key]
    parts = []
    c = cursor
    k = ci.CursorKind
    while c is not None and c.kind != k.TRANSLATION_UNIT:
        if c.kind in (k.NAMESPACE, k.CLASS_DECL, k.STRUCT_DECL, k.CLASS_TEMPLATE, k.UNION_DECL,
                      k.CLASS_TEMPLATE_PARTIAL_SPECIALIZATION) or c.kind in FUNCTION_KINDS:
            name = c.spelling
            if name and not name.startswith('__'):
                parts.append(name)
        c = c.semantic_parent
    name = '::'.join(reversed(parts))
    _qualified[key] = name
    return name


_bases = {}


def lineage(cls):
    """The qualified names of a class and of every class it derives from."""
    if cls is None:
        return set()
    definition = cls.get_definition() or cls
    key = definition.hash
    if key in _bases:
        return _bases[key]
    _bases[key] = set()  # a class seen again while its bases are read
    names = {qualified(definition)}
    for child in definition.get_children():
        if child.kind == ci.CursorKind.CXX_BASE_SPECIFIER:
            base = child.type.get_declaration()
            if base is None or base.kind == ci.CursorKind.NO_DECL_FOUND:
                base = child.referenced
            names |= lineage(base)
    _bases[key] = names
    return names


def template_class_name(cls):
    """std::basic_ifstream<char> and its aliases are named by their template."""
    name = qualified(cls)
    return re.sub(r'<.*$', '', name)


def param_types(function):
    return [a.type.get_canonical().spelling for a in function.get_arguments()]


# --- what a reference refers to ---------------------------------------------

def pump_call(decl):
    """The call's name when `decl` lets events run, else None."""
    if decl.kind in (ci.CursorKind.FUNCTION_DECL, ci.CursorKind.FUNCTION_TEMPLATE):
        name = qualified(decl)
        return name if PUMP_FUNCTIONS.match(name) else None
    if decl.kind != ci.CursorKind.CXX_METHOD:
        return None
    cls = decl.semantic_parent
    classes = lineage(cls)
    for owner, members in PUMP_MEMBERS.items():
        if owner in classes and decl.spelling in members:
            return qualified(cls) + '::' + decl.spelling
    if 'QDialog' in classes and decl.is_static_method() and PUMP_DIALOG_STATICS.match(decl.spelling):
        return qualified(cls) + '::' + decl.spelling
    return None


def names_a_file(arg_types):
    """A constructor's first argument names a file unless it is a parent or a stream moved in."""
    if not arg_types:
        return False
    first = arg_types[0]
    return not (first.endswith('*') and 'char' not in first) and '&&' not in first


def construction_call(cls, arg_types):
    """The call's name when constructing `cls` with arguments of `arg_types` works by name."""
    name = template_class_name(cls)
    classes = {re.sub(r'<.*$', '', c) for c in lineage(cls)}
    if classes & NAMED_BY_TYPE:
        return name + '::' + name.split('::')[-1]
    if classes & NAMED_BY_CONSTRUCTOR and names_a_file(arg_types):
        return name + '::' + name.split('::')[-1]
    # QSettings(fileName, format): a settings file by name.
    if 'QSettings' in classes and len(arg_types) >= 2 and 'QString' in arg_types[0] and 'Format' in arg_types[1]:
        return 'QSettings::QSettings'
    return None


def folder_is_working_folder(arg):
    """A constant (AT_FDCWD is one) is no folder the code opened; nor is what
    cannot be told apart inside a macro."""
    k = ci.CursorKind
    inner = arg
    while inner.kind in (k.UNEXPOSED_EXPR, k.PAREN_EXPR) and len(list(inner.get_children())) == 1:
        inner = next(inner.get_children())
    if inner.kind == k.INTEGER_LITERAL or (inner.kind == k.UNARY_OPERATOR and
                                           all(c.kind == k.INTEGER_LITERAL for c in inner.get_children())):
        return True
    tokens = [t.spelling for t in arg.get_tokens()]
    return not tokens or 'AT_FDCWD' in tokens


def named_member_call(decl, call_cursor):
    """The call's name when `decl` acts on a file-system entry by name, else None."""
    k = ci.CursorKind
    if decl.kind in (k.FUNCTION_DECL, k.FUNCTION_TEMPLATE):
        name = qualified(decl)
        if name.startswith('std::filesystem::'):
            short = name.split('::')[-1]
            return name if short not in FILESYSTEM_PURE and not short.startswith('operator') else None
        # A function of ours that shares a name with the C library's is not it.
        if decl.location.file is not None and os.path.realpath(decl.location.file.name).startswith(ROOT + os.sep):
            return None
        bare = name[5:] if name.startswith('std::') else name
        if bare in POSIX_BY_NAME:
            return '::' + bare
        if bare in POSIX_AT and call_cursor is not None:
            args = list(call_cursor.get_arguments())
            for index in POSIX_AT_FOLDER_ARGS.get(bare, [0]):
                if index < len(args) and folder_is_working_folder(args[index]):
                    return '::' + bare + '(AT_FDCWD)'
        return None
    if decl.kind != k.CXX_METHOD:
        return None
    cls = decl.semantic_parent
    classes = {re.sub(r'<.*$', '', c) for c in lineage(cls)}
    for owner, members in NAMED_MEMBERS.items():
        if owner in classes and decl.spelling in members:
            if decl.spelling == 'open' and not any('char' in t or 'string' in t or 'path' in t
                                                   for t in param_types(decl)[:1]):
                return None
            return template_class_name(cls) + '::' + decl.spelling
    for owner, members in NAMED_STATIC_ONLY.items():
        if owner in classes and decl.spelling in members and decl.is_static_method():
            return template_class_name(cls) + '::' + decl.spelling
    return None


# --- one translation unit -----------------------------------------------------

def compile_args(entry):
    """The build's defines, include paths and language level; nothing of GCC's own."""
    words = shlex.split(entry['command']) if 'command' in entry else list(entry['arguments'])
    kept = []
    i = 1
    while i < len(words):
        w = words[i]
        if w in ('-I', '-isystem', '-iquote', '-include', '-D', '-U'):
            kept += [w, words[i + 1]]
            i += 2
            continue
        if w.startswith(('-I', '-D', '-U', '-std=', '-isystem', '-iquote')):
            kept.append(w)
        i += 1
    return kept + ['-w', '-ferror-limit=0']


# qpdf 11's JSON.hh keeps a std::vector of its own class while that class is
# still incomplete: GCC accepts it, clang 14 refuses it in C++20 inside the
# standard library's headers. Nothing of ours is lost with it: a use of qpdf
# that did not resolve fails in our own file.
KNOWN_LIBRARY_FAULTS = [(re.compile(r'^/usr/(lib/gcc|include)/'), re.compile(r"\bJSON\b"))]


def known_library_fault(diagnostic):
    where = os.path.realpath(diagnostic.location.file.name) if diagnostic.location.file else ''
    return diagnostic.severity < ci.Diagnostic.Fatal and any(
        place.match(where) and text.search(diagnostic.spelling) for place, text in KNOWN_LIBRARY_FAULTS)


def in_scope(path, roots):
    return path is not None and any(path.startswith(r) for r in roots)


# --- what the program keeps: variables that live as long as the process ------------

def empty_state():
    return {'variables': {}, 'functions': {}, 'scoped': {}, 'constructed': []}


def variable_scope(cursor):
    """'namespace', 'static member' or 'function-local' for a variable that lives
    as long as the process (or its thread); None for any other."""
    k = ci.CursorKind
    parent = cursor.semantic_parent
    if parent is None or parent.kind in (k.TRANSLATION_UNIT, k.NAMESPACE, k.LINKAGE_SPEC):
        return 'namespace'
    if parent.kind in (k.CLASS_DECL, k.STRUCT_DECL, k.UNION_DECL, k.CLASS_TEMPLATE,
                       k.CLASS_TEMPLATE_PARTIAL_SPECIALIZATION):
        return 'static member'
    if cursor.storage_class == ci.StorageClass.STATIC or cursor.tls_kind != ci.TLSKind.NONE:
        return 'function-local'
    return None


def held_type(t):
    """What a variable of type `t` holds, and whether that is const: arrays by
    their elements (a const array's elements are const), references by what
    they refer to."""
    k = ci.TypeKind
    const = False
    while True:
        t = t.get_canonical()
        if t.kind in (k.CONSTANTARRAY, k.INCOMPLETEARRAY, k.VARIABLEARRAY, k.DEPENDENTSIZEDARRAY):
            const = const or t.is_const_qualified()
            t = t.element_type
        elif t.kind in (k.LVALUEREFERENCE, k.RVALUEREFERENCE):
            t = t.get_pointee()
        else:
            return t, const or t.is_const_qualified()


def from_macro(cursor, lines_of):
    """True when the declaration comes from a macro: the text at its place is not its name."""
    loc = cursor.location
    if loc.file is None or not cursor.spelling:
        return False
    lines = lines_of(loc.file.name)
    if loc.line > len(lines):
        return True
    # Columns count bytes.
    return not lines[loc.line - 1][loc.column - 1:].startswith(cursor.spelling.encode())


_lines = {}


def source_lines(name):
    if name not in _lines:
        try:
            with open(name, 'rb') as f:
                _lines[name] = f.read().split(b'\n')
        except OSError:
            _lines[name] = []
    return _lines[name]


def variable_facts(cursor, scope, key, place):
    held, const = held_type(cursor.type)
    file, line, _ = key.rsplit(':', 2)
    return {
        'name': (qualified(cursor.semantic_parent) + '::' if qualified(cursor.semantic_parent) else '')
        + cursor.spelling,
        'file': file, 'line': int(line), 'scope': scope,
        'type': re.sub(r'^const ', '', held.spelling),
        'const': const,
        'thread_local': cursor.tls_kind != ci.TLSKind.NONE,
        'macro': from_macro(cursor, source_lines),
    }


def overloads(cursor):
    """The declarations an unresolved name (in a template) may refer to."""
    count = ci.conf.lib.clang_getNumOverloadedDecls(cursor)
    return [ci.conf.lib.clang_getOverloadedDecl(cursor, i) for i in range(count)]


def in_class(function, cls):
    """Whether the function named `function` is a member of `cls`."""
    return bool(function) and function.startswith(qualified(cls) + '::')


def merge_state(into, state):
    for key, v in state['variables'].items():
        into['variables'].setdefault(key, v)
    for key, f in state['functions'].items():
        mine = into['functions'].setdefault(key, {'vars': [], 'calls': []})
        mine['vars'] = sorted(set(mine['vars']) | set(f['vars']))
        mine['calls'] = sorted(set(mine['calls']) | set(f['calls']))
    into['scoped'].update(state['scoped'])
    into['constructed'] = sorted(set(into['constructed']) | set(state['constructed']))


def scan_unit(job):
    """Parses one unit; returns (findings, errors). A finding is a dict."""
    source, directory, args, roots, base = job
    if 'ci' not in globals():
        load_clang()
    k = ci.CursorKind
    index = ci.Index.create()
    try:
        tu = index.parse(os.path.join(directory, source), args=args)
    except ci.TranslationUnitLoadError as e:
        return [], ['%s: not parsed: %s' % (source, e)], empty_state()
    errors = ['%s: %s:%d: %s' % (os.path.relpath(source, base), d.location.file, d.location.line, d.spelling)
              for d in tu.diagnostics if d.severity >= ci.Diagnostic.Error and not known_library_fault(d)]
    found = {}
    state = {'variables': {}, 'functions': {}, 'scoped': {}, 'constructed': set()}
    places = {}

    def place(cursor):
        """A declaration's own place, "file:line:column", the same in every unit."""
        loc = cursor.location
        name = loc.file.name if loc.file else source
        if name not in places:
            places[name] = os.path.relpath(os.path.realpath(name), base)
        return '%s:%d:%d' % (places[name], loc.line, loc.column)

    def ours(cursor):
        loc = cursor.location
        return loc.file is not None and in_scope(os.path.realpath(loc.file.name), roots)

    def add_variable(cursor, scope):
        canonical = cursor.canonical
        if not ours(canonical):
            return
        key = place(canonical)
        entry = state['variables'].get(key)
        if entry is None or cursor.is_definition():
            state['variables'][key] = variable_facts(cursor, scope, key, place)

    def uses(fkey):
        return state['functions'].setdefault(fkey, {'vars': set(), 'calls': set()})

    def add(rule, cursor, call, function):
        loc = cursor.location
        path = os.path.realpath(loc.file.name) if loc.file else source
        rel = os.path.relpath(path, base)
        found[(rule, rel, loc.line, loc.column, call)] = {
            'rule': rule, 'file': rel, 'line': loc.line, 'column': loc.column, 'call': call,
            'function': function or '(file scope)'}

    def visit(cursor, function, fkey):
        kind = cursor.kind
        if kind in FUNCTION_KINDS and cursor.is_definition():
            function = qualified(cursor)
            fkey = place(cursor.canonical)
        elif kind == k.VAR_DECL:
            scope = variable_scope(cursor)
            if scope is not None:
                add_variable(cursor, scope)
                if fkey is not None and scope == 'function-local':
                    uses(fkey)['vars'].add(place(cursor.canonical))
        elif kind == k.FIELD_DECL:
            if 'std::function<' in cursor.type.get_canonical().spelling:
                add_variable(cursor, 'member')
        elif kind in (k.CLASS_DECL, k.STRUCT_DECL, k.CLASS_TEMPLATE) and cursor.is_definition() \
                and cursor.spelling.startswith('Scoped'):
            if ours(cursor):
                key = place(cursor)
                # Its constructors (a constructor template too) and its destructor.
                state['scoped'][key] = {
                    'name': qualified(cursor), 'file': key.rsplit(':', 2)[0], 'line': cursor.location.line,
                    'ends': sorted(place(c.canonical) for c in cursor.get_children()
                                   if c.kind in (k.CONSTRUCTOR, k.DESTRUCTOR) or
                                   (c.kind == k.FUNCTION_TEMPLATE and c.spelling == cursor.spelling))}
        elif kind in (k.DECL_REF_EXPR, k.MEMBER_REF_EXPR, k.OVERLOADED_DECL_REF):
            decl = cursor.referenced
            if fkey is not None:
                # A call a template leaves open refers to every function of its name.
                for used in overloads(cursor) if kind == k.OVERLOADED_DECL_REF else [decl]:
                    if used is None:
                        continue
                    if used.kind == k.VAR_DECL and variable_scope(used) is not None and ours(used.canonical):
                        uses(fkey)['vars'].add(place(used.canonical))
                    elif used.kind in FUNCTION_KINDS and ours(used.canonical):
                        uses(fkey)['calls'].add(place(used.canonical))
            if decl is not None:
                parent_call = visit.calls[-1] if visit.calls else None
                call = pump_call(decl)
                if call:
                    add('event-pump', cursor, call, function)
                called = parent_call.referenced if parent_call is not None else None
                call = named_member_call(decl, parent_call if called is not None and called == decl else None)
                if call:
                    add('data-folder', cursor, call, function)
        elif kind == k.CALL_EXPR:
            decl = cursor.referenced
            if decl is not None and decl.kind == k.CONSTRUCTOR and fkey is not None and ours(decl.canonical):
                uses(fkey)['calls'].add(place(decl.canonical))
                made = decl.semantic_parent
                if made.spelling.startswith('Scoped') and not in_class(function, made):
                    state['constructed'].add(place(made.get_definition() or made))
            if decl is not None and decl.kind == k.CONSTRUCTOR:
                call = construction_call(decl.semantic_parent, param_types(decl))
                if call:
                    add('data-folder', cursor, call, function)
            elif decl is not None and decl.spelling in ('make_unique', 'make_shared') and \
                    decl.get_num_template_arguments() > 0:
                made = decl.get_template_argument_type(0).get_canonical().get_declaration()
                if made is not None and made.kind != k.NO_DECL_FOUND:
                    args = [a.type.get_canonical().spelling for a in cursor.get_arguments()]
                    call = construction_call(made, args)
                    if call:
                        add('data-folder', cursor, call, function)
        if kind == k.CALL_EXPR:
            visit.calls.append(cursor)
        for child in cursor.get_children():
            visit(child, function, fkey)
        if kind == k.CALL_EXPR:
            visit.calls.pop()

    visit.calls = []
    for top in tu.cursor.get_children():
        if in_scope(top.location.file.name if top.location.file else None, roots):
            visit(top, None, None)
    for uses_of in state['functions'].values():
        uses_of['vars'] = sorted(uses_of['vars'])
        uses_of['calls'] = sorted(uses_of['calls'])
    state['constructed'] = sorted(state['constructed'])
    return list(found.values()), errors, state


def units_of(build_dir, src_roots):
    """The translation units of the program's libraries: the unity batches
    under BUILD/src and the sources kept out of them; moc and resource files
    hold no code of ours."""
    with open(os.path.join(build_dir, 'compile_commands.json')) as f:
        entries = json.load(f)
    build_src = os.path.join(os.path.realpath(build_dir), 'src') + os.sep
    units = {}
    for e in entries:
        path = os.path.realpath(os.path.join(e['directory'], e['file']))
        if '_autogen' in path or '/.rcc/' in path or os.path.basename(path).startswith('qrc_'):
            continue
        # A source the ThreadSanitizer programs compile again is parsed once.
        if path not in units and (path.startswith(build_src) or any(path.startswith(r) for r in src_roots)):
            units[path] = e
    return list(units.items())


def run_units(jobs, state=None):
    """Parses every unit of `jobs`; returns the findings and the errors, and adds
    what the units keep to `state` when given."""
    workers = max(1, min(len(jobs), len(os.sched_getaffinity(0))))
    findings, errors = [], []
    with multiprocessing.Pool(workers) as pool:
        for f, e, kept in pool.imap_unordered(scan_unit, jobs):
            findings += f
            errors += e
            if state is not None:
                merge_state(state, kept)
    unique = {(f['rule'], f['file'], f['line'], f['column'], f['call']): f for f in findings}
    return sorted(unique.values(), key=lambda f: (f['file'], f['line'], f['column'], f['call'])), sorted(set(errors))


def scan(build_dir, out):
    src = os.path.join(ROOT, 'src') + os.sep
    units = units_of(build_dir, [src])
    if not units:
        print('check-calls: no unit of src/ in %s/compile_commands.json (build first)' % build_dir)
        return 2
    jobs = [(path, e['directory'], compile_args(e), [src], ROOT) for path, e in units]
    state = empty_state()
    findings, errors = run_units(jobs, state)
    with open(out, 'w') as f:
        json.dump({'units': len(units), 'errors': errors, 'findings': findings, 'state': state}, f, indent=1)
    for e in errors:
        print('not parsed:', e)
    print('check-calls: %d units of src/ parsed, %d with errors, %d calls found'
          % (len(units), len(errors), len(findings)))
    return 1 if errors else 0


# --- the rules ------------------------------------------------------------------

def describe(finding):
    return '%s:%d: %s in %s' % (finding['file'], finding['line'], finding['call'], finding['function'])


def pump_faults(findings):
    """Event-pump calls outside the platform layer, but the application's loop in main()."""
    faults = []
    for f in findings:
        if f['rule'] != 'event-pump' or f['file'].startswith('src/platform/'):
            continue
        if f['file'] == 'src/app/main.cpp' and f['function'] == 'main' and f['call'].endswith('::exec') \
                and f['call'].split('::')[0] in ('QCoreApplication', 'QGuiApplication', 'QApplication'):
            continue
        faults.append(f)
    return faults


# The platform layer's one opener and folder code; every other call by name is listed.
DATA_FOLDER_LAYER = {'src/platform/SafeFile.cpp', 'src/platform/Folders.cpp'}


LISTED_CALL = re.compile(r'^([\w:]+(?:\(AT_FDCWD\))?)(?:\*([1-9][0-9]*))?$')


def read_list(path):
    """Entries "file|function|call|kind|why", the call as the check prints it,
    "*N" after it where the function makes N such calls; returns them as
    {(file, function, call): N} and the faults of the list itself."""
    entries, faults = {}, []
    shown = os.path.relpath(path, ROOT)
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line.strip() or line.startswith('#'):
                continue
            part = line.split('|')
            if len(part) != 5 or not all(p.strip() for p in part):
                faults.append('%s:%d: not "file|function|call|kind|why": %s' % (shown, number, line))
                continue
            # Only a call that names no data-folder path may be listed.
            if part[3] != 'other':
                faults.append('%s:%d: listed as "%s", not "other": %s|%s|%s'
                              % (shown, number, part[3], part[0], part[1], part[2]))
                continue
            call = LISTED_CALL.match(part[2])
            if not call:
                faults.append('%s:%d: not one call ("name" or "name*N"): %s' % (shown, number, part[2]))
                continue
            key = (part[0], part[1], call.group(1))
            if key in entries:
                faults.append('%s:%d: listed twice: %s|%s|%s' % (shown, number, *key))
                continue
            entries[key] = int(call.group(2) or 1)
    return entries, faults


def data_folder_faults(findings, list_path):
    """The data-folder calls outside the layer that the list does not let pass,
    and the faults of the list (an entry refused, one that matches no call, or
    one whose function makes another number of such calls). A listed function
    excuses only the calls listed for it: any other call by name in it is
    found, and one more of a listed call makes its count wrong."""
    entries, list_faults = read_list(list_path)
    found = {}
    faults = []
    for f in findings:
        if f['rule'] != 'data-folder' or f['file'] in DATA_FOLDER_LAYER:
            continue
        key = (f['file'], f['function'], f['call'])
        if key in entries:
            found.setdefault(key, []).append(f)
            continue
        faults.append(f)
    shown = os.path.relpath(list_path, ROOT)
    for key, count in entries.items():
        calls = found.get(key, [])
        if not calls:
            list_faults.append('listed but not found (remove it from %s): %s|%s|%s' % (shown, *key))
        elif len(calls) != count:
            list_faults.append('listed for %d calls, found %d (%s): %s|%s|%s'
                               % (count, len(calls), ', '.join('line %d' % c['line'] for c in calls), *key))
    return faults, list_faults


def read_scan(path):
    with open(path) as f:
        scanned = json.load(f)
    if scanned['errors']:
        for e in scanned['errors']:
            print('not parsed:', e)
        print('check-calls: the scan did not parse every unit')
        sys.exit(1)
    return scanned['findings']


def report(faults, what):
    for fault in faults:
        print(fault)
    print('check-calls: %d %s' % (len(faults), what))
    return 1 if faults else 0


# --- the planted sources ----------------------------------------------------------

MARK = re.compile(r'//\s*(event-pump|data-folder):\s*(.*)$')


def planted(build_dir):
    """Scans tests/checks/planted (a small src/ tree) with a program unit's flags and
    compares what each rule reports with the marks on its lines:
    "// event-pump: QDialog::exec" or "// data-folder: QFile::QFile, QFile::remove"."""
    units = units_of(build_dir, [os.path.join(ROOT, 'src') + os.sep])
    # The flags of a unit that sees Widgets and PrintSupport: the planted files use both.
    flags = next((compile_args(e) for _, e in units if 'QtPrintSupport' in e.get('command', '')), None)
    if flags is None:
        print('check-calls: no unit with Qt PrintSupport in the build to borrow flags from')
        return 2
    sources = []
    marked = []
    for folder, _, files in os.walk(PLANTED):
        sources += [os.path.join(folder, name) for name in files if name.endswith('.cpp')]
        # A header's calls are found in each unit that includes it, however
        # the include is written: its marks count as a source's.
        marked += [os.path.join(folder, name) for name in files if name.endswith(('.cpp', '.h'))]
    roots = [PLANTED + os.sep]
    jobs = [(s, PLANTED, flags + ['-I' + os.path.join(PLANTED, 'src')], roots, PLANTED) for s in sorted(sources)]
    findings, errors = run_units(jobs)
    failed = 0
    for e in errors:
        print('not parsed:', e)
        failed = 1
    # A unit that does not parse fails the scan.
    _, errors = run_units([(UNPARSED, os.path.dirname(UNPARSED), flags, [UNPARSED], ROOT)])
    if not errors:
        print('check-calls: %s parsed without an error' % os.path.relpath(UNPARSED, ROOT))
        failed = 1
    calls, list_faults = data_folder_faults(findings, os.path.join(PLANTED, 'data-folder-calls.txt'))
    got = {(f['file'], f['line'], f['rule'], f['call']) for f in pump_faults(findings) + calls}
    got |= {('', 0, 'list', line) for line in list_faults}
    expected = set()
    for path in marked:
        rel = os.path.relpath(path, PLANTED)
        with open(path) as f:
            for number, line in enumerate(f, 1):
                m = MARK.search(line)
                if m:
                    for call in m.group(2).split(','):
                        expected.add((rel, number, m.group(1), call.strip()))
    with open(os.path.join(PLANTED, 'expected-list-faults.txt')) as f:
        expected |= {('', 0, 'list', line.rstrip('\n')) for line in f if line.strip() and not line.startswith('#')}
    for miss in sorted(expected - got):
        print('planted but not found: %s:%d: %s %s' % miss)
        failed = 1
    for extra in sorted(got - expected):
        print('found but not planted: %s:%d: %s %s' % extra)
        failed = 1
    print('check-calls: %d planted calls and list faults, %d found' % (len(expected), len(got & expected)))
    return failed


def main(argv):
    if len(argv) >= 3 and argv[1] == 'scan':
        out = argv[3] if len(argv) > 3 else os.path.join(argv[2], 'source-calls.json')
        return scan(argv[2], out)
    if len(argv) == 3 and argv[1] == 'event-pump':
        return report([describe(f) for f in pump_faults(read_scan(argv[2]))],
                      'places let events run outside platform::EventPump and the seams')
    if len(argv) == 4 and argv[1] == 'data-folder':
        calls, list_faults = data_folder_faults(read_scan(argv[2]), argv[3])
        return report([describe(f) for f in calls] + list_faults,
                      'file-system calls by name outside the opener and not listed, or faults of the list')
    if len(argv) == 3 and argv[1] == 'planted':
        return planted(argv[2])
    print(__doc__)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
