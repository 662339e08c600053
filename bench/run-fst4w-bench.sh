#!/usr/bin/env bash
# How far under the noise FST4W-120 decodes: Varnel's transmission (varnel-cli render --fst4w 120
# at 11025 Hz, resampled to the 12000 Hz a receiver records) and fst4sim's reference signal of
# the same message, each under the same 20 draws of white noise per step of signal-to-noise
# ratio (in 2500 Hz), decoded by jt9 of the wsjtx package. Prints the table for the README.
#   bench/run-fst4w-bench.sh [BUILD_DIR [HIGHEST_SNR LOWEST_SNR]]
# TRIALS (default 20) sets the draws a step, JOBS (default 2) the decodes run at once.
set -euo pipefail
source "$(dirname "$0")/bench-lib.sh"
cli=$build/src/cli/varnel-cli
noise=$build/tests/fst4w/fst4w-add-noise
built varnel-cli "$cli"
built fst4w-add-noise "$noise" -DVARNEL_TESTS=ON
for program in jt9 fst4sim sox; do
  command -v "$program" >/dev/null || { echo "$program is not installed (apt-get install wsjtx sox)"; exit 1; }
done
highest=${2:-29} lowest=${3:-35}
highest=${highest#-} lowest=${lowest#-}
trials=${TRIALS:-20} jobs=${JOBS:-2}
message="K1ABC FN42 37"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Both signals clean, 12000 Hz, the first symbol one second in, as long as the period and more.
printf 'SR 11025\r\nWC K1ABC\r\nWL FN42\r\nWP 37\r\nWA 1500\r\n' >"$work/Varnel.set"
(cd "$work" && "$cli" render --fst4w 120 --output varnel-raw.wav >/dev/null)
sox "$work/varnel-raw.wav" -r 12000 -c 1 -b 16 "$work/varnel.wav" pad 1 14
mkdir "$work/sim"
(cd "$work/sim" && fst4sim "$message" 120 1500 0.0 0.0 0.0 1 99 T >/dev/null)
mv "$work/sim/000000_0001.wav" "$work/reference.wav"

# trial SIGNAL SNR SEED: prints "SIGNAL SNR 1" when jt9 decodes the message, else "SIGNAL SNR 0".
trial() {
  local signal=$1 snr=$2 seed=$3 dir
  dir=$(mktemp -d "$work/trial.XXXXXX")
  "$noise" "$work/$signal.wav" "-$snr" "$seed" "$dir/000000_0001.wav"
  if (cd "$dir" && jt9 -W -p 120 -d 3 -f 1500 000000_0001.wav) | grep -q " $message *\$"; then
    echo "$signal $snr 1"
  else
    echo "$signal $snr 0"
  fi
  rm -rf "$dir"
}
export -f trial
export work noise message

for snr in $(seq "$highest" "$lowest"); do
  for seed in $(seq 1 "$trials"); do
    echo "varnel $snr $seed"
    echo "reference $snr $seed"
  done
done | xargs -P "$jobs" -n 3 bash -c 'trial "$@"' _ >"$work/results.txt"

echo "FST4W-120, \"$message\", $trials draws of noise a step, decoded by jt9 -W -d 3:"
echo
echo "| SNR in 2500 Hz | Varnel (render --fst4w 120, 11025 Hz) | fst4sim's reference |"
echo "|---|---|---|"
for snr in $(seq "$highest" "$lowest"); do
  awk -v snr="$snr" -v trials="$trials" '
    $2 == snr { ok[$1] += $3 }
    END { printf "| -%s dB | %d/%d | %d/%d |\n", snr, ok["varnel"], trials, ok["reference"], trials }
  ' "$work/results.txt"
done
