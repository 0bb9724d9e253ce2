#!/usr/bin/env bash
# Measures the program's own overhead when it runs console programs and FFmpeg conversions:
#   1. the console runner must stay linear in the amount of output it collects;
#   2. converting clips through the program must cost about what running FFmpeg by hand costs;
#   3. the program started from the command line must cost about what FFmpeg alone costs;
#   4. bringing files into the list must stay linear in their number;
#   5. taking the sound out as it is ("Original") against encoding it to MP3;
#   6. normalising the loudness while encoding to MP3 against encoding alone.
# Prints ratios; it neither passes nor fails. Takes about a minute on a quiet 2-core machine.
set -euo pipefail
export LC_ALL=C # decimal points, not commas, for awk and printf

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build"
RUNNER_REPS=${RUNNER_REPS:-7}
CONVERT_REPS=${CONVERT_REPS:-5}
CLIPS=${CLIPS:-8}
CLIP_SECONDS=${CLIP_SECONDS:-60}
CLI_REPS=${CLI_REPS:-3}
INTAKE_REPS=${INTAKE_REPS:-3}

if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
# Only the benchmark targets: the rest of the project need not build for this.
cmake --build "$BUILD" --target bench_convert bench_chatter bench_intake
BENCH_CONVERT="$BUILD/bench/bench_convert"
CHATTER="$BUILD/bench/bench_chatter"
command -v ffmpeg >/dev/null || { echo "ffmpeg is not on PATH" >&2; exit 1; }

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

# Wall-clock seconds of one run of the command; EPOCHREALTIME needs no extra process.
elapsed() {
    local start=$EPOCHREALTIME
    "$@"
    local end=$EPOCHREALTIME
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}

# Median of the numbers given as arguments.
median() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 }
        END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

calc() { awk "BEGIN { printf \"$1\", $2 }"; }
# A / B printed with the format, or n/a when noise leaves B at or below zero.
ratio() { awk -v a="$2" -v b="$3" "BEGIN { if (b > 0) printf \"$1\", a / b; else printf \"n/a\" }"; }

# --- 1. Runner linearity ------------------------------------------------------------------------

SMALL=1000000
LARGE=32000000

wrapped() { "$BENCH_CONVERT" run "$CHATTER" "$1" >/dev/null 2>&1; }
raw() { "$CHATTER" "$1" >/dev/null 2>&1; }

# The log must really hold the output, or the timing means nothing.
chars=$("$BENCH_CONVERT" run "$CHATTER" "$SMALL")
if [ "$chars" -lt "$SMALL" ]; then
    echo "runner collected only $chars characters of $SMALL" >&2
    exit 1
fi

echo "Timing the console runner ($RUNNER_REPS repetitions)..."
wrapped "$SMALL" # warms caches and the dynamic loader
wz=() ws=() wl=() rz=() rs=() rl=()
for ((i = 0; i < RUNNER_REPS; i++)); do
    # Interleaved, so that drift in the machine's load affects every case alike.
    wz+=("$(elapsed wrapped 0)")
    ws+=("$(elapsed wrapped "$SMALL")")
    wl+=("$(elapsed wrapped "$LARGE")")
    rz+=("$(elapsed raw 0)")
    rs+=("$(elapsed raw "$SMALL")")
    rl+=("$(elapsed raw "$LARGE")")
done
small=$(calc %.6f "$(median "${ws[@]}") - $(median "${rs[@]}")")
large=$(calc %.6f "$(median "${wl[@]}") - $(median "${rl[@]}")")
# Start-up and teardown cost the same for any amount of output; they pull the ratio below 32.
startup=$(calc %.6f "$(median "${wz[@]}") - $(median "${rz[@]}")")

# --- 2. Conversion overhead ---------------------------------------------------------------------

echo "Making $CLIPS clips of $CLIP_SECONDS s..."
mkdir -p "$WORK/clips" "$WORK/out"
clips=()
for ((i = 1; i <= CLIPS; i++)); do
    clip="$WORK/clips/clip$i.mp4"
    ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=size=320x240:rate=25 \
        -f lavfi -i "sine=frequency=$((220 * i))" -t "$CLIP_SECONDS" \
        -c:v mpeg4 -c:a aac -y "$clip"
    clips+=("$clip")
done

by_hand() {
    local clip name
    for clip in "${clips[@]}"; do
        name="${clip##*/}"
        name="${name%.*}"
        # The program deletes each output first too; same work on both sides.
        rm -f "$WORK/out/$name.mp3"
        ffmpeg -y -vn -i "$clip" "$WORK/out/$name.mp3" </dev/null >/dev/null 2>&1
    done
}
# FFmpeg's own limit on this machine: the same commands by hand, two at a time.
by_hand2() {
    printf '%s\n' "${clips[@]}" | xargs -P 2 -I{} sh -c \
        'n="${1##*/}"; n="${n%.*}"; rm -f "$2/$n.mp3"; ffmpeg -y -vn -i "$1" "$2/$n.mp3" </dev/null >/dev/null 2>&1' \
        _ {} "$WORK/out"
}
program() { "$BENCH_CONVERT" convert "$WORK/out" 1 "${clips[@]}" >/dev/null; }
program2() { "$BENCH_CONVERT" convert "$WORK/out" 2 "${clips[@]}" >/dev/null; }

echo "Timing conversions ($CONVERT_REPS repetitions)..."
by_hand
if ! "$BENCH_CONVERT" convert "$WORK/out" 2 "${clips[@]}"; then
    echo "the program failed to convert the clips" >&2
    exit 1
fi
pt=() ht=() p2t=() h2t=()
for ((i = 0; i < CONVERT_REPS; i++)); do
    pt+=("$(elapsed program)")
    ht+=("$(elapsed by_hand)")
    p2t+=("$(elapsed program2)")
    h2t+=("$(elapsed by_hand2)")
done
prog=$(median "${pt[@]}")
hand=$(median "${ht[@]}")
prog2=$(median "${p2t[@]}")
hand2=$(median "${h2t[@]}")

# --- 3. Command-line conversion ----------------------------------------------------------------

# The whole program, started as a script would, against FFmpeg started by hand.
echo "Timing command-line conversions of a 10 s and a 10 min clip ($CLI_REPS repetitions)..."
cmake --build "$BUILD" --target tonewright >/dev/null
mkdir -p "$WORK/app" "$WORK/home/.config/ORVANTE"
# Update notices off: the benchmark must not contact the maker's service.
printf '[Settings]\nShowUpdate=0\n' >"$WORK/home/.config/ORVANTE/Tonewright.conf"
cp "$BUILD/tonewright" "$WORK/app/tonewright" # settings.ini lands beside the copy
for seconds in 10 600; do
    ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=size=160x120:rate=10 \
        -f lavfi -i sine=frequency=330 -t "$seconds" -c:v mpeg4 -c:a aac -y "$WORK/cli$seconds.mp4"
done
cli_program() {
    rm -f "$WORK/out/cli.mp3"
    QT_QPA_PLATFORM=offscreen HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" \
        "$WORK/app/tonewright" -input "$1" -output "$WORK/out/cli.mp3" </dev/null >/dev/null 2>&1
}
cli_by_hand() {
    rm -f "$WORK/out/cli.mp3"
    ffmpeg -y -vn -i "$1" "$WORK/out/cli.mp3" </dev/null >/dev/null 2>&1
}
cli_program "$WORK/cli10.mp4" || { echo "the program failed on the command line" >&2; exit 1; }
[ -s "$WORK/out/cli.mp3" ] || { echo "the program wrote no audio" >&2; exit 1; }
declare -A cli_prog cli_hand
for seconds in 10 600; do
    cp_=() ch_=()
    for ((i = 0; i < CLI_REPS; i++)); do
        cp_+=("$(elapsed cli_program "$WORK/cli$seconds.mp4")")
        ch_+=("$(elapsed cli_by_hand "$WORK/cli$seconds.mp4")")
    done
    cli_prog[$seconds]=$(median "${cp_[@]}")
    cli_hand[$seconds]=$(median "${ch_[@]}")
done

# --- 4. List intake ----------------------------------------------------------------------------

echo "Timing 10,000 and 100,000 files brought into the list ($INTAKE_REPS repetitions)..."
mkdir -p -m 700 "$WORK/runtime"
intake=$(TMPDIR="$WORK" XDG_RUNTIME_DIR="$WORK/runtime" QT_QPA_PLATFORM=offscreen \
    "$BUILD/bench/bench_intake" "$INTAKE_REPS")

# --- 5. Original against MP3 -------------------------------------------------------------------

echo "Timing the Original profile against MP3 on the $CLIPS clips ($CONVERT_REPS repetitions)..."
headless() {
    rm -rf "$WORK/headless"
    mkdir -p "$WORK/headless"
    HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" "$WORK/app/tonewright" --convert \
        --jobs 1 --profile "$1" --loudness "${2:-off}" --destination "$WORK/headless" \
        "${clips[@]}" </dev/null >/dev/null 2>&1
}
headless original || { echo "the program failed to copy the clips' sound" >&2; exit 1; }
ot=() mt=()
for ((i = 0; i < CONVERT_REPS; i++)); do
    ot+=("$(elapsed headless original)")
    mt+=("$(elapsed headless mp3)")
done
original=$(median "${ot[@]}")
mp3=$(median "${mt[@]}")

# --- 6. Normalising against plain MP3 ----------------------------------------------------------

echo "Timing MP3 normalised to -16 LUFS against plain MP3 on the $CLIPS clips ($CONVERT_REPS repetitions)..."
headless mp3 -16 || { echo "the program failed to normalise the clips" >&2; exit 1; }
nt=() pt=()
for ((i = 0; i < CONVERT_REPS; i++)); do
    nt+=("$(elapsed headless mp3 -16)")
    pt+=("$(elapsed headless mp3 off)")
done
normalised=$(median "${nt[@]}")
plain=$(median "${pt[@]}")

# --- Results ------------------------------------------------------------------------------------

echo
printf 'runner: 1 MB %.3f s, 32 MB %.3f s, ratio (32 MB / 1 MB) = %s (linear would be 32)\n' \
    "$small" "$large" "$(ratio %.1f "$large" "$small")"
printf '        (fixed start-up %.3f s; without it the ratio is %s)\n' \
    "$startup" "$(ratio %.1f "$(calc %.6f "$large - $startup")" "$(calc %.6f "$small - $startup")")"
printf 'conversion, one at a time: program %.2f s, by hand %.2f s, ratio = %s (target: within 1.05)\n' \
    "$prog" "$hand" "$(ratio %.3f "$prog" "$hand")"
printf 'conversion, two at once: %.2f s, ratio to one at a time = %s (target: at most 0.56 on 2 cores)\n' \
    "$prog2" "$(ratio %.3f "$prog2" "$prog")"
printf '        (FFmpeg by hand two at a time: %.2f s, ratio to one at a time by hand = %s)\n' \
    "$hand2" "$(ratio %.3f "$hand2" "$hand")"
for seconds in 10 600; do
    target=""
    [ "$seconds" = 600 ] && target=" (target: within 1.05)"
    [ "$seconds" = 10 ] && target=" (start-up: $(calc %.2f "${cli_prog[10]} - ${cli_hand[10]}") s over FFmpeg; target: under 0.2 s)"
    printf 'command line, %4s s clip: program %.2f s, ffmpeg by hand %.2f s, ratio = %s%s\n' \
        "$seconds" "${cli_prog[$seconds]}" "${cli_hand[$seconds]}" \
        "$(ratio %.3f "${cli_prog[$seconds]}" "${cli_hand[$seconds]}")" "$target"
done
echo "$intake"
printf 'original against mp3, %s clips one at a time: original %.2f s, mp3 %.2f s, mp3 / original = %s\n' \
    "$CLIPS" "$original" "$mp3" "$(ratio %.1f "$mp3" "$original")"
printf 'normalising, %s clips one at a time: -16 LUFS %.2f s, plain mp3 %.2f s, ratio = %s (target: at most 1.4)\n' \
    "$CLIPS" "$normalised" "$plain" "$(ratio %.3f "$normalised" "$plain")"
