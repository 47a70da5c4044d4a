#!/bin/bash
# Synthesises the eighteen sound effects and the looping background music with sox,
# as Ogg Vorbis under assets/Resources/Sounds/. Needs: sox, libsox-fmt-all.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
sfx="$root/assets/Resources/Sounds/SFX"
bgm="$root/assets/Resources/Sounds/BGM"
w="$root/scratch/d/sounds"
rm -rf "$w"
mkdir -p "$sfx" "$bgm" "$w"
command -v sox >/dev/null || { echo "missing sox: apt-get install sox libsox-fmt-all" >&2; exit 1; }

RATE=44100
# Work files are 32-bit float so mixing and gain steps never clip or lose bits.
F=(-r $RATE -c 1 -b 32 -e floating-point)

# gen OUT DURATION SYNTH-ARGS... [-- EFFECTS...]: one synthesised voice.
gen() {
  local out=$1 dur=$2; shift 2
  local syn=() eff=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do syn+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  eff=("$@")
  sox -R -n "${F[@]}" "$w/$out.wav" synth "$dur" "${syn[@]}" "${eff[@]}"
}
# at OUT IN SECONDS: IN delayed by SECONDS.
at() { sox -R "$w/$2.wav" "${F[@]}" "$w/$1.wav" pad "$3"; }
# mix OUT IN...: sum of the inputs at a fixed level (sox -R -m alone would divide by their number;
# the clips are normalised at the end, so only headroom matters here).
mix() {
  local out=$1; shift
  local args=() i
  for i in "$@"; do args+=(-v 0.35 "$w/$i.wav"); done
  if [ $# -eq 1 ]; then cp "$w/$1.wav" "$w/$out.wav"; else sox -R -m "${args[@]}" "${F[@]}" "$w/$out.wav"; fi
}
# bell OUT FREQ DURATION: a struck bell: the note plus a quiet inharmonic partial, fast decay.
bell() {
  local p; p=$(awk "BEGIN{printf \"%.1f\", $2*2.76}")
  gen "$1" "$3" sine "$2" synth "$3" sine mix "$p" -- \
    fade q 0.004 "$3" "$(awk "BEGIN{print $3*0.95}")" gain -6
}
# finish NAME PEAK_DB [EFFECTS...]: normalise to a peak level and write the effect clip.
finish() {
  local name=$1 peak=$2; shift 2
  sox -R "$w/$name.wav" -r $RATE -c 1 -C 4 "$sfx/$name.ogg" "$@" norm "$peak"
  printf '   %-14s %5.2f s %6d bytes\n' "$name" "$(soxi -D "$sfx/$name.ogg")" "$(stat -c %s "$sfx/$name.ogg")"
}

echo "== effects -> ${sfx#$root/}"

# Plays on every tile: soft and short.
gen WordSelect 0.09 sine 620-980 synth 0.09 triangle mix 1240-1960 -- gain -10 fade q 0.004 0.09 0.06
finish WordSelect -10

gen clickA 0.018 sine 2600-1500 -- fade q 0.001 0.018 0.014
gen clickB 0.012 whitenoise -- gain -14 highpass 3000 fade q 0.0005 0.012 0.01
mix ButtonClick clickA clickB
finish ButtonClick -11

gen Gauge 0.62 sine 330-1320 synth 0.62 square mix 660-2640 -- gain -14 \
  tremolo 18 30 fade q 0.03 0.62 0.12 lowpass 4000
finish Gauge -7

gen stampLow 0.3 sine 150-45 -- fade q 0.002 0.3 0.26
gen stampHit 0.07 brownnoise -- lowpass 900 fade q 0.001 0.07 0.06
mix Stamp stampLow stampHit
finish Stamp -3 lowpass 2500

gen AlreadyFound 0.22 sine 210-150 synth 0.22 sine mix 420-300 -- gain -5 fade q 0.005 0.22 0.17 lowpass 1500
finish AlreadyFound -6

# Sparkle: fast rising bells with a short room.
i=0; parts=()
for f in 1568.0 2093.0 2637.0 3136.0 4186.0; do
  bell "b$i" "$f" 0.35; at "bd$i" "b$i" "$(awk "BEGIN{print $i*0.055}")"; parts+=("bd$i"); i=$((i+1))
done
mix Bonus "${parts[@]}"
sox -R "$w/Bonus.wav" "${F[@]}" "$w/Bonus2.wav" reverb 30 50 60 pad 0 0.2; mv "$w/Bonus2.wav" "$w/Bonus.wav"
finish Bonus -5

gen mpPop 0.09 sine 1200-250 -- fade q 0.003 0.09 0.06
bell mpC1 1046.5 0.7; at mpC1d mpC1 0.09
bell mpC2 1568.0 0.7; at mpC2d mpC2 0.16
mix MapPlaced mpPop mpC1d mpC2d
finish MapPlaced -4

bell caA 1318.5 0.8
bell caB 1975.5 0.8; at caBd caB 0.08
bell caC 2637.0 0.7; at caCd caC 0.16
mix CorrectAnswer caA caBd caCd
sox -R "$w/CorrectAnswer.wav" "${F[@]}" "$w/ca2.wav" reverb 25 50 50 pad 0 0.15; mv "$w/ca2.wav" "$w/CorrectAnswer.wav"
finish CorrectAnswer -4

# Magic twinkle: alternating high notes under a shimmer.
i=0; parts=()
for f in 2637.0 3520.0 2349.3 3136.0 2793.8 4186.0; do
  gen "h$i" 0.3 sine "$f" -- fade q 0.003 0.3 0.27 gain -4
  at "hd$i" "h$i" "$(awk "BEGIN{print $i*0.07}")"; parts+=("hd$i"); i=$((i+1))
done
gen hShim 0.75 sine 1760-3520 -- tremolo 24 80 gain -16 fade h 0.1 0.75 0.4
mix Hint "${parts[@]}" hShim
sox -R "$w/Hint.wav" "${F[@]}" "$w/Hint2.wav" reverb 40 50 70 pad 0 0.2; mv "$w/Hint2.wav" "$w/Hint.wav"
finish Hint -6

# brass OUT FREQ DURATION: a soft brass-like note for fanfares.
brass() {
  gen "$1" "$3" sawtooth "$2" synth "$3" square mix "$(awk "BEGIN{printf \"%.1f\", $2*2}")" -- \
    gain -8 lowpass 2800 fade q 0.012 "$3" "$(awk "BEGIN{print $3*0.35}")"
}
# fanfare OUT "freq:start:duration ..." REVERB: notes laid out in time.
fanfare() {
  local out=$1 notes=$2 n=0 parts=()
  for note in $notes; do
    IFS=: read -r f s d <<<"$note"
    brass "${out}_n$n" "$f" "$d"; at "${out}_d$n" "${out}_n$n" "$s"; parts+=("${out}_d$n"); n=$((n+1))
  done
  mix "${out}_dry" "${parts[@]}"
  sox -R "$w/${out}_dry.wav" "${F[@]}" "$w/$out.wav" reverb "$3" 50 60 pad 0 0.25
}

fanfare Clear "523.3:0:0.14 659.3:0.12:0.14 784.0:0.24:0.14 1046.5:0.36:0.6 784.0:0.36:0.6 659.3:0.36:0.6" 35
finish Clear -4

fanfare StageClear "392.0:0:0.16 523.3:0.15:0.16 659.3:0.30:0.16 784.0:0.45:0.3 659.3:0.72:0.14 \
784.0:0.86:0.9 1046.5:0.86:0.9 1318.5:0.86:0.9 523.3:0.86:0.9" 45
finish StageClear -4

# A ratchet that slows down: tick intervals grow as the wheel loses speed.
i=0; t=0; parts=()
gen tickA 0.014 sine 3200-1800 -- fade q 0.0008 0.014 0.012
gen tickB 0.01 whitenoise -- bandpass 4000 1000h gain -10 fade q 0.0005 0.01 0.008
mix tick tickA tickB
while [ $i -lt 16 ]; do
  at "t$i" tick "$t"; parts+=("t$i")
  t=$(awk "BEGIN{print $t + 0.055 + $i*$i*0.0016}"); i=$((i+1))
done
mix Wheel "${parts[@]}"
finish Wheel -8

gen coinA 0.08 square 987.8 -- gain -12 fade q 0.002 0.08 0.01
gen coinB 0.42 square 1318.5 -- gain -12 fade q 0.002 0.42 0.38
sox -R "$w/coinA.wav" "$w/coinB.wav" "${F[@]}" "$w/Coin.wav" lowpass 6000
finish Coin -9

gen AirBalloon 1.1 pinknoise -- lowpass 900 highpass 120 fade h 0.45 1.1 0.6 tremolo 3 20
finish AirBalloon -9

# Ta-da: a short pick-up chord, then the full one, over a paper rustle.
gen gbRip 0.16 whitenoise -- bandpass 2500 1500h gain -16 fade h 0.04 0.16 0.1
for n in 0 1 2; do
  f=(587.3 740.0 880.0); brass "gbA$n" "${f[$n]}" 0.12
done
for n in 0 1 2 3; do
  f=(784.0 987.8 1174.7 1568.0); brass "gbB$n" "${f[$n]}" 0.8; at "gbBd$n" "gbB$n" 0.13
done
mix gbDry gbRip gbA0 gbA1 gbA2 gbBd0 gbBd1 gbBd2 gbBd3
sox -R "$w/gbDry.wav" "${F[@]}" "$w/GiftBox.wav" reverb 40 50 60 pad 0 0.2
finish GiftBox -4

# A bubble: a short upward chirp.
gen Pop 0.07 sine 320-1300 -- fade q 0.002 0.07 0.045
finish Pop -8

# Bright arpeggio of plucked notes.
i=0; parts=()
for f in 523.3 659.3 784.0 1046.5 1318.5 1568.0 2093.0; do
  gen "na$i" 0.6 pluck "$f" -- fade q 0.002 0.6 0.5
  at "nad$i" "na$i" "$(awk "BEGIN{print $i*0.06}")"; parts+=("nad$i"); i=$((i+1))
done
mix nsDry "${parts[@]}"
sox -R "$w/nsDry.wav" "${F[@]}" "$w/NewStage.wav" reverb 35 50 60 pad 0 0.2
finish NewStage -4

# Sparkle chord: a ringing major chord with glittering notes on top.
parts=()
for f in 1046.5 1318.5 1568.0 2093.0; do
  bell "fg$f" "$f" 1.1; parts+=("fg$f")
done
i=0
for f in 3136.0 4186.0 3520.0 5274.0; do
  bell "fs$i" "$f" 0.25; at "fsd$i" "fs$i" "$(awk "BEGIN{print 0.08+$i*0.09}")"; parts+=("fsd$i"); i=$((i+1))
done
mix fgDry "${parts[@]}"
sox -R "$w/fgDry.wav" "${F[@]}" "$w/FullGauge.wav" tremolo 9 15 reverb 40 50 70 pad 0 0.2
finish FullGauge -5

# ---------------------------------------------------------------------------------------------
# Music: 20 s (8 bars of 4/4 at 96 bpm) in C major, I - vi - IV - V, a soft pad and a plucked
# arpeggio. Every frequency is a whole multiple of 0.1 Hz, so over 20 s each tone completes a
# whole number of cycles; note tails and the reverb that run past the end are folded back onto
# the start, so the track loops without a seam.
echo "== music -> ${bgm#$root/}/Main.ogg"
LOOP=20
BAR=2.5
EIGHTH=0.3125
M=(-r $RATE -c 2 -b 32 -e floating-point)
chords=("261.6 329.6 392.0 130.8" "220.0 261.6 329.6 110.0" "174.6 220.0 261.6 87.3" "196.0 246.9 293.7 98.0")
# Arpeggio: chord tones an octave up, pattern over the four eighths-pairs of a bar.
pattern=(0 1 2 1 3 2 1 2)
parts=()
for c in 0 1 2 3; do
  read -r a b d bass <<<"${chords[$c]}"
  start=$(awk "BEGIN{print $c*2*$BAR}")
  # Pad: slightly detuned pairs for warmth; fades overlap the next chord.
  gen "pad$c" 5.8 sine "$a" synth 5.8 sine mix "$(awk "BEGIN{printf \"%.1f\", $a+0.4}")" \
    synth 5.8 sine mix "$b" synth 5.8 sine mix "$d" synth 5.8 triangle mix "$(awk "BEGIN{printf \"%.1f\", $d-0.3}")" -- \
    gain -14 lowpass 1400 fade h 0.9 5.8 1.6
  at "padd$c" "pad$c" "$start"; parts+=("padd$c")
  gen "bass$c" 4.9 sine "$bass" synth 4.9 sine mix "$(awk "BEGIN{printf \"%.1f\", $bass*2}")" -- \
    gain -10 fade h 0.05 4.9 2.5
  at "bassd$c" "bass$c" "$start"; parts+=("bassd$c")
  tones=("$(awk "BEGIN{printf \"%.1f\", $a*2}")" "$(awk "BEGIN{printf \"%.1f\", $b*2}")" \
         "$(awk "BEGIN{printf \"%.1f\", $d*2}")" "$(awk "BEGIN{printf \"%.1f\", $a*4}")")
  for bar in 0 1; do
    for k in 0 1 2 3 4 5 6 7; do
      f=${tones[${pattern[$k]}]}
      # The second bar of each chord lifts its last two notes for a little motion.
      if [ "$bar" = 1 ] && [ $k -ge 6 ]; then f=${tones[$((3 - (k - 6)))]}; fi
      t=$(awk "BEGIN{print $start + $bar*$BAR + $k*$EIGHTH}")
      id="p${c}_${bar}_$k"
      vel=$([ $((k % 4)) = 0 ] && echo -11 || echo -14)
      gen "$id" 1.4 pluck "$f" -- gain "$vel" lowpass 3200 fade q 0.003 1.4 1.2
      at "${id}d" "$id" "$t"; parts+=("${id}d")
    done
  done
done
echo "   mixing ${#parts[@]} voices"
mix musicDry "${parts[@]}"
# Stereo room, then fold everything past the loop length back to the start.
sox -R "$w/musicDry.wav" "${M[@]}" "$w/musicWet.wav" remix 1 1 reverb -w 50 50 80 100 20 pad 0 3
sox -R "$w/musicWet.wav" "${M[@]}" "$w/head.wav" trim 0 $LOOP
sox -R "$w/musicWet.wav" "${M[@]}" "$w/tail.wav" trim $LOOP
sox -R -m -v 1 "$w/head.wav" -v 1 "$w/tail.wav" "${M[@]}" "$w/music.wav" trim 0 $LOOP
sox -R "$w/music.wav" -r $RATE -c 2 -C 2 "$bgm/Main.ogg" norm -3
printf '   %-14s %5.2f s %6d bytes\n' Main "$(soxi -D "$bgm/Main.ogg")" "$(stat -c %s "$bgm/Main.ogg")"
echo "== done"
