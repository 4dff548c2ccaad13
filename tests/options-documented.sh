#!/usr/bin/env bash
# Every option of a program's table (its hidden --list-options; for the window, which has no
# table, every option its --help names and every word such as NOAUTO) has an entry in the
# OPTIONS of its man page and is offered by its bash completion; after an option whose value
# is a number or a word from a list, the completion offers no folders or files.
# Usage: options-documented.sh PROGRAM MAN_PAGE COMPLETION [PROGRAM MAN_PAGE COMPLETION...]
set -uo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/some-folder"
: >"$scratch/some-file"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# COMPREPLY, one a line, of the completion for the words given (the last is the one completed).
complete_words() {
    local completion=$1
    shift
    (
        cd "$scratch" || exit 1
        # shellcheck disable=SC1090
        source "$completion"
        local function
        function=$(complete -p "$1" | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        "$function" 2>/dev/null
        printf '%s\n' "${COMPREPLY[@]}"
    )
}

while [ $# -ge 3 ]; do
    program=$1 page=$2 completion=$(realpath "$3")
    shift 3
    name=$(basename "$program")
    bash -c 'source "$1" && complete -p "$2"' - "$completion" "$name" >/dev/null 2>&1 ||
        { fail "$completion does not register a completion for $name"; continue; }
    # A program without a table answers the --help after --list-options instead.
    listed=$("$program" --list-options --help) || { fail "$name --list-options ends with status $?"; continue; }
    if [[ $listed == usage:* ]]; then
        # Options, and the words in capitals that head a line of the option list (NOAUTO).
        mapfile -t options < <({
            grep -oE -- '--[a-z][a-z-]*' <<<"$listed"
            grep -oE '^  [A-Z]{2,}\b' <<<"$listed" | sed 's/^ *//'
        } | sort -u)
    else
        mapfile -t options < <(cut -d' ' -f1 <<<"$listed")
    fi
    [ ${#options[@]} -gt 0 ] || fail "$name has no option"

    # The option words of the tags (.TP's next line) in the page's OPTIONS section.
    documented=$(awk '
        /^\.SH/ { in_options = ($0 ~ /^\.SH "?OPTIONS"?$/); next }
        in_options && tag { print }
        { tag = in_options && /^\.TP/ }' "$page" |
        grep -oE -- '\\-\\-[a-z][a-z-]*|\b[A-Z]{2,}\b' | sed 's/\\//g' | sort -u)
    offered=$(
        complete_words "$completion" "$name" --
        complete_words "$completion" "$name" ""
    )

    for option in "${options[@]}"; do
        grep -qxF -- "$option" <<<"$documented" ||
            fail "$name: $option has no entry under OPTIONS in $(basename "$page")"
        grep -qxF -- "$option" <<<"$offered" ||
            fail "$name: $option is not offered by $(basename "$completion")"
        # The value's placeholder in the table, or as --help writes it in the usage or the
        # option's line.
        start='^'
        [[ $listed != usage:* ]] || start=''
        value=$(grep -oE -- "$start$option ([A-Z]+|[a-z]+(\|[a-z]+)+)" <<<"$listed" | head -n 1 | cut -d' ' -f2)
        case $value in
        '' | FILE | DIR | OLD | NEW | FOLDER | PAGE | RESULT) ;;
        *)
            after=$(complete_words "$completion" "$name" "$option" "")
            grep -qE 'some-(folder|file)' <<<"$after" &&
                fail "$name: after $option ($value) the completion offers paths: $(tr '\n' ' ' <<<"$after")"
            ;;
        esac
    done
done
[ $# -eq 0 ] || fail "arguments come in threes: PROGRAM MAN_PAGE COMPLETION"

[ $failures -eq 0 ] || exit 1
echo "Every option is in the man page and the completion."
