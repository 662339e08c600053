# Sourced by the benchmark scripts, whose first argument is the build folder: sets root (the
# source tree) and build (that argument, else VARNEL_BUILD_DIR, else build/ in the tree).
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-${VARNEL_BUILD_DIR:-$root/build}}

# built TARGET FILE [CMAKE_OPTION...]: builds TARGET first when FILE is not there yet.
built() {
  local target=$1 file=$2
  shift 2
  if [ ! -x "$file" ]; then
    cmake -S "$root" -B "$build" "$@" > /dev/null
    cmake --build "$build" --target "$target" -j "$(nproc)" > /dev/null
  fi
}

# best A B: the shorter of two times; B while there is no A yet.
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }
