#!/bin/sh
# Renders WSPR transmissions at each sample rate, clean and in noise, resamples them to the
# 12000 Hz a receiver records, and has wsprd of the wsjtx package decode them: each must come
# back with its message, on its frequency within 4 Hz, within 0.3 s of its time and without
# drift, and nothing else may be decoded from it.
#
#   wsprd-decode.sh WSPR_TEST_WAV
#
# Prints one line of figures per transmission. Exits 77 (skipped) without wsprd or sox.
set -eu

tool=$1
for program in wsprd sox; do
  if ! command -v "$program" >/dev/null 2>&1; then
    echo "SKIP: $program is not installed"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
dial=10.138700  # MHz, the 30 m dial frequency
# The noisy variant: white noise 26 dB under the tone in 2500 Hz (wspr-test-wav works out the
# tone's amplitude against noise of rms 5000 at the file's rate).
noisy_snr=-26
failures=0

# check NAME RATE AUDIO SNR EXPECTED DATA HHMM: the decodes wsprd logged for the file of
# minute HHMM against the message EXPECTED; ALL_WSPR.TXT gives date, time, SNR, DT, MHz, the
# message, then drift and eight more figures.
check() {
  awk -v name="$1" -v rate="$2" -v audio="$3" -v snr="$4" -v expected="$5" \
      -v hhmm="$7" -v dial="$dial" '
    $2 != hhmm { next }
    {
      message = $6
      for (i = 7; i <= NF - 9; i++) message = message " " $i
      offset = ($5 - dial) * 1e6 - audio  # Hz from where the tones are centred
      if (message != expected) { wrong = wrong " [" message "]"; next }
      if (!found || (offset < 0 ? -offset : offset) < (best < 0 ? -best : best)) {
        found = 1; best = offset; line_snr = $3; dt = $4; drift = $(NF - 8)
      }
    }
    END {
      status = "ok"
      if (!found) status = "NOT DECODED"
      else if ((best < 0 ? -best : best) > 4) status = "FREQUENCY"
      else if ((dt < 0 ? -dt : dt) > 0.3) status = "DT"
      else if (drift != 0) status = "DRIFT"
      if (wrong != "") status = status " WRONG DECODES" wrong
      if (found)
        printf "%-6s rate %5s audio %4s Hz %-5s %-22s snr %4s dB  dt %5.2f s  freq %+5.1f Hz  drift %s  %s\n",
               name, rate, audio, snr, expected, line_snr, dt, best, drift, status
      else
        printf "%-6s rate %5s audio %4s Hz %-5s %-22s %s\n", name, rate, audio, snr, expected, status
      exit status != "ok"
    }' "$6/ALL_WSPR.TXT"
}

# decode NAME RATE AUDIO SNR COUNT CALL LOCATOR POWER: each of the station's COUNT
# transmissions in a file of its own two-minute slot, decoded in turn by runs of wsprd that
# share one data folder, as a receiver's do: the compound callsign's message teaches wsprd the
# callsign that the hashed message after it only gives the hash of.
decode() {
  name=$1 rate=$2 audio=$3 snr=$4 count=$5
  shift 5
  dir=$work/$name-$rate-$snr
  mkdir -p "$dir/data"
  index=0
  while [ "$index" -lt "$count" ]; do
    hhmm=$(printf '00%02d' $((2 * index)))
    expected=$("$tool" "$@" "$index" "$rate" "$audio" "$snr" "$dir/raw.wav")
    sox "$dir/raw.wav" -r 12000 -c 1 -b 16 "$dir/260101_$hhmm.wav" pad 1
    (cd "$dir" && wsprd -a "$dir/data" -f "$dial" "$dir/260101_$hhmm.wav" >"$dir/wsprd-$hhmm.txt")
    check "$name" "$rate" "$audio" "$snr" "$expected" "$dir/data" "$hhmm" ||
      failures=$((failures + 1))
    index=$((index + 1))
  done
}

for setting in 5512:1420 11025:1500 22050:1580; do
  rate=${setting%:*} audio=${setting#*:}
  for snr in clean "$noisy_snr"; do
    decode type1 "$rate" "$audio" "$snr" 1 K1ABC FN42 37
    decode pair "$rate" "$audio" "$snr" 2 PJ4/K1ABC FK52UD 37
  done
done

if [ "$failures" -ne 0 ]; then
  echo "FAILED: $failures transmission(s) not decoded as sent"
  exit 1
fi
echo "all transmissions decoded as sent"
