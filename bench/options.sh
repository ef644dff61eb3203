# The command-line checks the benchmark scripts share, sourced by each after
# it set `tool` to its name: a fault of the command line is one line on
# standard error that names it, and status 2; a build that is missing, one
# line that says which to make, and status 1.

# The script's header, its usage: the script beside this file, by a path that
# holds after the script changed its folder.
script="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$tool.sh"
usage() { sed -n '2,/^set -euo/p' "$script" | sed -e '$d' -e 's/^# \{0,1\}//'; }
fail() {
  echo "$tool: $* (--help)" >&2
  exit 2
}
# Option $1 has its value when $2, the arguments left, is 2 or more.
given() { [ "$2" -ge 2 ] || fail "$1 takes a value"; }
# A whole number of at least $3, written back without leading zeros.
whole() {
  case "$2" in '' | *[!0-9]* | ?????????*) fail "$1 takes a whole number, not \"$2\"" ;; esac
  [ $((10#$2)) -ge "$3" ] || fail "$1 takes a whole number of at least $3, not $2"
  echo $((10#$2))
}
# A list of whole numbers of at least $3.
wholes() {
  local n list="" words
  read -ra words <<<"$2"
  [ ${#words[@]} -gt 0 ] || fail "$1 takes a list of whole numbers, in quotes"
  for n in "${words[@]}"; do list+="$(whole "$1" "$n" "$3") " || exit 2; done
  echo "${list% }"
}
# A folder holding every program named after it.
programs_in() {
  local option=$1 folder=$2 hint=$3 program
  shift 3
  for program in "$@"; do
    [ -x "$folder/$program" ] || {
      echo "$tool: no $program in $folder ($option): $hint" >&2
      exit 1
    }
  done
}
