#!/bin/sh
# Has varnel-cli render FST4W transmissions at each sample rate, resamples them to the 12000 Hz a
# receiver records with one second of silence before them, and has jt9 of the wsjtx package
# decode them, clean and 30 dB under the noise in 2500 Hz: each must come back with its
# message, at its audio frequency and within 0.3 s of its time, and nothing else. Varnel centres
# the four tones on the audio frequency; jt9 names a signal by its lowest tone, 1.5 tone steps
# below (2.2 Hz for FST4W-120, 0.8 Hz for FST4W-300), and must find it there within 1 Hz.
#
#   jt9-decode.sh VARNEL_CLI FST4W_ADD_NOISE
#
# Prints one line of figures per transmission. Exits 77 (skipped) without jt9 or sox.
set -eu

cli=$1 add_noise=$2
for program in jt9 sox; do
  if ! command -v "$program" >/dev/null 2>&1; then
    echo "SKIP: $program is not installed"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
failures=0

# decode NAME PERIOD RATE AUDIO SNR CALL LOCATOR POWER: renders the station's transmission,
# decodes it in a folder of its own (jt9 keeps what it learns beside the file) and checks what
# jt9 printed: "0001  SNR  DT FREQ `  MESSAGE".
decode() {
  name=$1 period=$2 rate=$3 audio=$4 snr=$5 call=$6 locator=$7 power=$8
  dir=$work/$name-$period-$rate-$snr
  mkdir -p "$dir"
  printf 'SR %s\r\nWC %s\r\nWL %s\r\nWP %s\r\nWA %s\r\n' "$rate" "$call" "$locator" "$power" \
    "$audio" >"$dir/Varnel.set"
  # "creating file ... done (FST4W-120 "K1ABC FN42 37" at 1500 Hz)": the message sent.
  expected=$(cd "$dir" && "$cli" render --fst4w "$period" --output raw.wav | sed 's/.*"\(.*\)".*/\1/')
  # Past its end the period is silence; jt9 reads the period's length from the start.
  sox "$dir/raw.wav" -r 12000 -c 1 -b 16 "$dir/clean.wav" pad 1 14
  file=clean.wav
  if [ "$snr" != clean ]; then
    "$add_noise" "$dir/clean.wav" "$snr" 1 "$dir/noisy.wav"
    file=noisy.wav
  fi
  mv "$dir/$file" "$dir/000000_0001.wav"
  (cd "$dir" && jt9 -W -p "$period" -d 3 -f "$audio" 000000_0001.wav >"$dir/jt9.txt")
  case $period in
    120) samples=8200 ;;
    300) samples=21504 ;;
    900) samples=66560 ;;
    *) samples=134400 ;;
  esac
  awk -v name="$name" -v period="$period" -v rate="$rate" -v audio="$audio" -v snr="$snr" \
      -v expected="$expected" -v lowest="$(awk -v a="$audio" -v n="$samples" 'BEGIN { print a - 1.5 * 12000 / n }')" '
    /<DecodeFinished>/ || NF < 5 { next }
    {
      message = $6
      for (i = 7; i <= NF; i++) message = message " " $i
      if (message != expected) { wrong = wrong " [" message "]"; next }
      found = 1; line_snr = $2; dt = $3; offset = $4 - audio; miss = $4 - lowest
    }
    END {
      status = "ok"
      if (!found) status = "NOT DECODED"
      else if ((miss < 0 ? -miss : miss) > 1) status = "FREQUENCY"
      else if ((dt < 0 ? -dt : dt) > 0.3) status = "DT"
      if (wrong != "") status = status " WRONG DECODES" wrong
      if (found)
        printf "%-9s FST4W-%-4s rate %5s audio %4s Hz %-5s %-16s snr %4s dB  dt %5.2f s  freq %+3d Hz  %s\n",
               name, period, rate, audio, snr, expected, line_snr, dt, offset, status
      else
        printf "%-9s FST4W-%-4s rate %5s audio %4s Hz %-5s %-16s %s\n", name, period, rate,
               audio, snr, expected, status
      exit status != "ok"
    }' "$dir/jt9.txt" || failures=$((failures + 1))
}

for setting in 5512:1450 11025:1500 22050:1550; do
  rate=${setting%:*} audio=${setting#*:}
  for snr in clean -30; do
    decode plain 120 "$rate" "$audio" "$snr" K1ABC FN42AX 37
    decode compound 120 "$rate" "$audio" "$snr" PJ4/K1ABC "" 37
  done
done
decode plain 300 11025 1500 clean K1ABC FN42 37
decode plain 300 11025 1500 -30 K1ABC FN42 37

if [ "$failures" -ne 0 ]; then
  echo "FAILED: $failures transmission(s) not decoded as sent"
  exit 1
fi
echo "all transmissions decoded as sent"
