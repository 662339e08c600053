#!/usr/bin/env bash
# The manual pages render without a warning, and name every command and option that the
# programs' own --help texts list.
#   man-pages.sh <folder of the built pages> <varnel-cli> [<varnel>]
set -uo pipefail
command -v man > /dev/null || { echo "SKIP: man is not installed"; exit 77; }
pages=$1 cli=$2 window=${3:-}
status=0
fail() { echo "FAIL: $*"; status=1; }

for page in "$pages"/*.1; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 > /dev/null)
  [ -z "$warnings" ] || fail "$(basename "$page") renders with warnings:"$'\n'"$warnings"
done

# A section, a menu entry (".B Name...\&" opens its paragraph) or a paragraph is in a page
# once: a second one is a paragraph left behind when another took its place.
for page in "$pages"/*.1; do
  name=$(basename "$page")
  for kind in 'section:^\.S[HS] ' 'menu entry:^\.B [^ ].*\.\.\.\\&$'; do
    while IFS= read -r twice; do
      [ -n "$twice" ] && fail "$name has the ${kind%%:*} '$twice' twice"
    done < <(grep -E -- "${kind#*:}" "$page" | sort | uniq -d)
  done
  while IFS= read -r twice; do
    [ -n "$twice" ] && fail "$name has a paragraph twice: ${twice:0:70}..."
  done < <(MANWIDTH=80 man -l "$page" 2> /dev/null | sed 's/.\x08//g' |
    awk 'BEGIN { RS = "" } { gsub(/[ \n]+/, " "); if (NF >= 6) print }' | sort | uniq -d)
done

# Every option of a --help text must be in the page's source as \-\-name.
documented() {  # <page> <help text> <what>
  local page=$1 help=$2 what=$3 option
  for option in $(grep -oE -- '--[a-z][a-z0-9-]*' <<< "$help" | sort -u); do
    grep -qF -- "$(sed 's/-/\\-/g' <<< "$option")" "$page" ||
      fail "$what lists $option, which man/$(basename "$page").in does not describe"
  done
}

cli_page=$pages/varnel-cli.1
usage=$("$cli" --help)
documented "$cli_page" "$usage" "varnel-cli --help"
for command in $(grep -oE 'varnel-cli [a-z][a-z-]*' <<< "$usage" | awk '{print $2}' | sort -u); do
  grep -qF "varnel\\-cli $command" "$cli_page" ||
    fail "varnel-cli --help lists the command $command, which man/varnel-cli.1.in does not describe"
  documented "$cli_page" "$("$cli" "$command" --help)" "varnel-cli $command --help"
done

if [ -n "$window" ]; then
  documented "$pages/varnel.1" "$("$window" --help)" "varnel --help"
fi
[ $status -eq 0 ] && echo "manual pages: ok"
exit $status
