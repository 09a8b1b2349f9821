# Sourced by every script: where things are, and how a step reports its failure.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${CORVANTIS_BUILD:-$root/build}
cache=${CORVANTIS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/corvantis}
jobs=${CORVANTIS_JOBS:-$(git -C "$root" config corvantis.jobs 2>/dev/null || nproc)}
mkdir -p "$build/logs" "$cache/logs"

fail() {
    echo "error: $*" >&2
    exit 1
}

# The lines of the script's own "# usage:" comment.
usage() {
    sed -n -e '/^# usage:/{s/^# //p' -e ':more' -e 'n;/^#  /{s/^# //p;bmore' -e '}}' "$0"
}

# usage_error MESSAGE: for a command line that the script cannot take, before it does anything.
usage_error() {
    echo "error: $*" >&2
    usage >&2
    exit 2
}

# step TITLE LOG COMMAND...: runs a command quietly. If it fails, shows the end of its log and stops the script.
step() {
    local title=$1 log=$2
    shift 2
    echo "-- $title" >&2
    # In the background, because `set -e` has no effect inside a function that `if` or `||` tests.
    "$@" >"$log" 2>&1 </dev/null &
    wait $! && return
    tail -n 40 "$log" >&2
    fail "$title failed; its log is $log"
}

# locked FILE COMMAND...: runs a command while no other script holds FILE.
locked() {
    local file=$1
    shift
    (
        flock 9
        "$@" 9>&-
    ) 9>"$file"
}
