# Prints "file|scope|name|kind" for every name a C++ file (or a JavaScript
# module) declares at the level of a class, struct, enum or namespace, or of
# the file (scope empty): kind "def" for a function with its body or an
# out-of-class definition, "decl" otherwise. Function bodies, comments and
# strings are skipped: a name only called or mentioned there is not declared.
# Used by scripts/check-docs.sh:
#   awk -f scripts/cpp-definitions.awk file...
function strip(s,   t) {
    # block comments (also across lines), line comments, strings, characters
    if (inComment) {
        if (index(s, "*/") == 0) return ""
        s = substr(s, index(s, "*/") + 2); inComment = 0
    }
    while (match(s, /\/\*/)) {
        t = substr(s, RSTART + 2)
        if (index(t, "*/") == 0) { s = substr(s, 1, RSTART - 1); inComment = 1; break }
        s = substr(s, 1, RSTART - 1) " " substr(t, index(t, "*/") + 2)
    }
    gsub(/"([^"\\]|\\.)*"/, "\"\"", s)
    gsub(/'([^'\\]|\\.)*'/, "' '", s)
    sub(/\/\/.*/, "", s)
    return s
}
function untemplate(s,   old) {
    do { old = s; gsub(/<[^<>;{}]*>/, "", s) } while (s != old)
    return s
}
function named(   i) {
    for (i = top; i >= 1; i--) if (scopeName[i] != "") return scopeName[i]
    return ""
}
function emit(scope, name, kind) {
    if (name != "") print FILENAME "|" scope "|" name "|" kind
}
FNR == 1 { top = 0; depth = 0; inComment = 0; pendingScope = ""; pendingKind = "" }
{
    line = strip($0)
    if (line ~ /^[ \t]*#/) next
    atScope = (top == 0 && depth == 0) || (top > 0 && depth == scopeDepth[top])
    kindHere = top > 0 ? scopeKind[top] : "namespace"
    flat = untemplate(line)
    if (atScope) {
        # a scope opens: class, struct, union, enum, namespace (not a forward declaration)
        if (match(flat, /(^|[^A-Za-z0-9_])(class|struct|union|enum class|enum struct|enum|namespace)[ \t]+([A-Za-z_][A-Za-z0-9_]*::)*[A-Za-z_][A-Za-z0-9_]*/) && flat !~ /^[^{]*;[ \t]*$/ && flat !~ /(enum|struct|class)[ \t]+[A-Za-z_0-9:]+[ \t]*[*&]/) {
            head = substr(flat, RSTART, RLENGTH)
            sub(/^[^A-Za-z]/, "", head)
            k = head; sub(/[ \t].*/, "", k)
            if (head ~ /^enum/) k = "enum"
            n = head; sub(/.*[ \t:]/, "", n)
            outer = head; sub(/^[^ \t]*[ \t]+/, "", outer)
            if (outer ~ /::/) { sub(/::[^:]*$/, "", outer); sub(/.*::/, "", outer) } else outer = named()
            emit(outer, n, "decl")
            pendingScope = n; pendingKind = k
        } else if (match(flat, /(^|[^A-Za-z0-9_])namespace[ \t]*\{/)) {
            pendingScope = ""; pendingKind = "namespace"
        } else if (kindHere == "enum") {
            tmp = flat
            while (match(tmp, /(^|[,{ \t])[A-Za-z_][A-Za-z0-9_]*[ \t]*(=|,|$)/)) {
                item = substr(tmp, RSTART, RLENGTH); gsub(/[^A-Za-z0-9_]/, " ", item); split(item, parts, " ")
                for (p in parts) if (parts[p] != "") { emit(named(), parts[p], "decl"); break }
                tmp = substr(tmp, RSTART + RLENGTH)
            }
        } else if (flat !~ /^[ \t]*(public|private|protected|Q_SIGNALS|signals|Q_SLOTS|slots|public Q_SLOTS|private Q_SLOTS)[ \t]*:/ && flat !~ /^[ \t]*(return|using namespace)[ \t]/) {
            # the name declared is the one before the first ( = ; { [ of the
            # line; qualified, it is an out-of-class definition (Scope::name)
            if (match(flat, /~?[A-Za-z_][A-Za-z0-9_]*(::~?[A-Za-z_][A-Za-z0-9_]*)*[ \t]*(\(|=|;|\{|\[|:[ \t]*[0-9])/)) {
                q = substr(flat, RSTART, RLENGTH); sub(/[ \t]*[(=;{\[:][ \t0-9]*$/, "", q)
                n = q; sub(/.*::/, "", n); sub(/^~/, "", n)
                s = named()
                if (q ~ /::/) { s = q; sub(/::[^:]*$/, "", s); sub(/.*::/, "", s) }
                if (n !~ /^(operator|return|if|while|for|switch|Q_[A-Z_]+|const|override|final|noexcept|default|delete|static_assert|template|typedef)$/) {
                    isDef = (flat ~ /\(/ && flat !~ /;[ \t]*$/) || (flat ~ /\)[^;]*\{/)
                    emit(s, n, isDef ? "def" : "decl")
                }
            }
        }
    }
    # braces: a scope's body starts at its first brace
    tmp = line
    while (match(tmp, /[{}]/)) {
        c = substr(tmp, RSTART, 1); tmp = substr(tmp, RSTART + 1)
        if (c == "{") {
            depth++
            if (pendingKind != "") { top++; scopeName[top] = pendingScope; scopeKind[top] = pendingKind; scopeDepth[top] = depth; pendingKind = ""; pendingScope = "" }
        } else {
            if (top > 0 && depth == scopeDepth[top]) top--
            depth--
        }
    }
    if (flat ~ /;[ \t]*$/ && pendingKind != "" && flat !~ /\{/) { pendingKind = ""; pendingScope = "" }
}
