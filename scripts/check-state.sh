#!/usr/bin/env bash
# Fails when the game or the server keeps mutable state for the whole process: a namespace-scope
# variable, a static data member or a function-local static that is not const or constexpr (also
# thread_local and non-const extern declarations). The state of a running game belongs to its
# engine (Engine::Service<T>(), platform/engine.h), so two games in one process never share any.
#
# What may stay is listed in scripts/state-allow.txt, one entry a line:
#     <file> <name>  # why it may be shared by the whole process
# An entry without a reason, or one that no longer matches anything, fails the check too, so the
# list only ever holds what is still there.
#
# The check reads the source text (it runs before anything is built): it knows the layout that
# clang-format gives (namespace contents are not indented) and looks at each declaration line.
#
# CHECK_STATE_DIR and CHECK_STATE_ALLOW point it at another tree and list (its own test does).
set -euo pipefail
cd "${CHECK_STATE_DIR:-$(dirname "$0")/..}"
allow_file=${CHECK_STATE_ALLOW:-scripts/state-allow.txt}
roots=()
for root in src server; do
    if [ -d "$root" ]; then roots+=("$root"); fi
done

# Each finding as "file name line-number: text".
find_state() {
    find "${roots[@]}" \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z | xargs -0 perl -ne '
        BEGIN { $depth = 0; }
        # Block comments and string literals would confuse the brace count: drop them first.
        if ($in_comment) { if (s/^.*?\*\///) { $in_comment = 0 } else { next } }
        s/\/\*.*?\*\///g;
        if (s/\/\*.*$//) { $in_comment = 1 }
        s/\/\/.*$//;
        s/"(?:[^"\\]|\\.)*"/""/g;
        s/\x27(?:[^\x27\\]|\\.)*\x27/\x27\x27/g;
        my $code = $_;
        chomp $code;
        # Template arguments may hold parentheses (std::function<void()>): strip them for the
        # shape tests below.
        my $shape = $code;
        1 while $shape =~ s/<[^<>;{}]*>/_T_/g;
        my $name;
        my $decl = qr/([A-Za-z_]\w*)\s*(?:\[[^\]]*\])*\s*(?:=[^=].*|\{.*\}|\((?:[-\d"\x27{].*)\))?\s*;\s*$/;
        if ($shape =~ /^\s*(?:inline\s+)?(?:static\s+|thread_local\s+)+(?!const\b|constexpr\b|inline\b)/) {
            # A static member or a function-local static (at any depth).
            $name = $1 if $shape !~ /\b(?:const|constexpr)\b\s+[\w:<>]+\s*[*&]?\s*\w+\s*[=;{(\[]/
                && $shape =~ /\s[*&]?$decl/ && $shape !~ /\b\w+\s*\((?![-\d"\x27{)]).*\)\s*(?:const\s*)?(?:override\s*)?;\s*$/;
        } elsif ($shape =~ /^extern\s+(?!"C"|const\b|constexpr\b)/) {
            $name = $1 if $shape =~ /\s[*&]?$decl/;
        } elsif ($shape =~ /^(?![\s}#])(?!(?:static\s+)?(?:inline\s+)?(?:const|constexpr|using|namespace|class|struct|union|enum|template|typedef|friend|return|extern|public|private|protected)\b)[A-Za-z_][\w:<>,\s*&]*?[\s*&]$decl/) {
            # A namespace-scope definition (namespace contents are not indented); a line that
            # starts a function has a parameter list and no trailing semicolon.
            $name = $1 unless $shape =~ /\b[\w:]+\s*\((?![-\d"\x27{)]).*\)\s*;\s*$/ && $shape !~ /=/;
        }
        if (defined $name) {
            print "$ARGV $name $.: $code\n";
        }
        close ARGV if eof;  # line numbers per file
    '
}

status=0
findings=$(find_state)

# The allow-list: "file name  # reason".
declare -A allowed=()
declare -A used=()
while IFS= read -r line || [ -n "$line" ]; do
    [[ "$line" =~ ^[[:space:]]*(#|$) ]] && continue
    entry=$(sed -E 's/[[:space:]]*#.*$//' <<<"$line" | xargs)
    reason=$(sed -nE 's/^[^#]*#[[:space:]]*(.*)$/\1/p' <<<"$line")
    if [ -z "$reason" ]; then
        echo "$allow_file: '$entry' says no reason" >&2
        status=1
    fi
    allowed["$entry"]=1
done <"$allow_file"

while IFS= read -r finding; do
    [ -z "$finding" ] && continue
    file=${finding%% *}
    rest=${finding#* }
    name=${rest%% *}
    where=${rest#* }
    if [ -n "${allowed["$file $name"]+x}" ]; then
        used["$file $name"]=1
        continue
    fi
    echo "$file:${where%%:*}: mutable state for the whole process ('$name'):${where#*:}" >&2
    status=1
done <<<"$findings"

for entry in "${!allowed[@]}"; do
    if [ -z "${used["$entry"]+x}" ]; then
        echo "$allow_file: '$entry' matches nothing any more; take it off the list" >&2
        status=1
    fi
done

if [ "$status" -ne 0 ]; then
    echo "check-state: keep the running game's state in an engine service (Engine::Service<T>()), or" \
        "list it in $allow_file with the reason it may be shared by the whole process" >&2
fi
exit "$status"
