#!/usr/bin/env bash
# The menu entry and the software-centre description pass their validators without a word.
#   desktop-files.sh <varnel.desktop> <metainfo.xml>
set -uo pipefail
for tool in desktop-file-validate appstreamcli; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
status=0
out=$(desktop-file-validate "$1" 2>&1) || status=1
[ -z "$out" ] || { echo "desktop-file-validate on $1:"; echo "$out"; status=1; }
# --no-net: the test must not depend on the network; every warning counts.
out=$(appstreamcli validate --no-net --pedantic "$2" 2>&1) || status=1
if grep -Eq '^[EWI]: ' <<< "$out"; then
  echo "appstreamcli validate on $2:"
  echo "$out"
  status=1
fi
[ $status -eq 0 ] && echo "desktop files: ok"
exit $status
