#!/usr/bin/env bash
# Whole-process throughput and PNG sizes of ormart next to ansilove on the same files at 9-pixel
# cells, measured side by side in one run.
#
#   ormart/bench/vs_ansilove.sh BUILD_DIR [COPIES]
#
# The folder: the pack's ANSI pictures (5 to 30 KB, 25 to 150 rows), COPIES copies of each
# (default 80: 400 files). ansilove renders one file per process, so it runs once per file,
# in a loop and with xargs -P over all cores; ormart renders the folder with -j 1 and with all
# cores, as ORMVIEW shows the files (the default) and in the scene's form (--as modern, as
# ansilove reads them). Then one 120 KB picture (SERPENT's art four times, 600 rows) through
# each. Each figure is the best of RUNS runs (default 5): elapsed time from the shell's clock,
# CPU time from /usr/bin/time (10 ms steps). Last, the size of each picture's PNG from both.
# ansilove is no dependency of the build: install it by hand (Debian package ansilove).
set -euo pipefail

BUILD="${1:?usage: vs_ansilove.sh BUILD_DIR [COPIES]}"
COPIES="${2:-80}"
RUNS="${RUNS:-5}"
ORMART="$BUILD/ormart/ormart"
PACK="$BUILD/pack"
command -v ansilove >/dev/null || { echo "vs_ansilove.sh: ansilove is not installed" >&2; exit 1; }
[[ -x "$ORMART" ]] || { echo "vs_ansilove.sh: no $ORMART" >&2; exit 1; }
CORES=$(nproc)

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/corpus"
for ((i = 1; i <= COPIES; ++i)); do
    for f in "$PACK"/*.ANS; do cp "$f" "$WORK/corpus/$(basename "$f" .ANS)_$i.ans"; done
done
FILES=$(ls "$WORK/corpus" | wc -l)
CORPUS_BYTES=$(du -sb "$WORK/corpus" | cut -f1)
python3 - "$PACK/SERPENT.ANS" "$WORK/big.ans" <<'EOF'
import sys
art = open(sys.argv[1], 'rb').read()
art = art[:art.index(b'\x1a')]
big = b''
while len(big) < 120 * 1024:
    big += art
big = big[:120 * 1024]
open(sys.argv[2], 'wb').write(big[:big.rindex(b'\r\n') + 2])
EOF
BIG_BYTES=$(stat -c %s "$WORK/big.ans")

cat >"$WORK/al_loop.sh" <<EOF
#!/bin/sh
for f in "$WORK"/corpus/*.ans; do ansilove -q -b 9 -o "$WORK/al/\${f##*/}.png" "\$f" >/dev/null; done
EOF
cat >"$WORK/al_par.sh" <<EOF
#!/bin/sh
ls "$WORK"/corpus/*.ans | xargs -P "$CORES" -I{} sh -c 'f={}; ansilove -q -b 9 -o "$WORK/al/\${f##*/}.png" "\$f" >/dev/null'
EOF
chmod +x "$WORK/al_loop.sh" "$WORK/al_par.sh"

# Best elapsed and CPU seconds of RUNS runs of a command (output folders emptied before each).
best() {
    local be=999999 bc=999999 t0 t1 e c
    for ((r = 0; r < RUNS; ++r)); do
        rm -rf "$WORK/al" "$WORK/out" && mkdir -p "$WORK/al"
        t0=$EPOCHREALTIME
        /usr/bin/time -o "$WORK/time" -f "%U %S" "$@" >/dev/null 2>&1 || true
        t1=$EPOCHREALTIME
        e=$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}')
        c=$(awk '{print $1 + $2}' "$WORK/time")
        be=$(awk -v a="$e" -v b="$be" 'BEGIN {print (a < b) ? a : b}')
        bc=$(awk -v a="$c" -v b="$bc" 'BEGIN {print (a < b) ? a : b}')
    done
    echo "$be $bc"
}

row() {  # name files bytes elapsed cpu
    awk -v n="$1" -v f="$2" -v b="$3" -v e="$4" -v c="$5" 'BEGIN {
        printf "%-34s %8.4f s %6.2f s cpu %8.1f files/s %7.2f MB/s\n", n, e, c, f / e, b / e / 1e6 }'
}

echo "$FILES files, $CORPUS_BYTES bytes; $CORES cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
read -r AL1 c < <(best "$WORK/al_loop.sh"); row "ansilove, one at a time" "$FILES" "$CORPUS_BYTES" "$AL1" "$c"
read -r OR1 c < <(best "$ORMART" render -j 1 -d "$WORK/out" "$WORK/corpus")
row "ormart -j 1" "$FILES" "$CORPUS_BYTES" "$OR1" "$c"
read -r OM1 c < <(best "$ORMART" render --as modern -j 1 -d "$WORK/out" "$WORK/corpus")
row "ormart --as modern -j 1" "$FILES" "$CORPUS_BYTES" "$OM1" "$c"
read -r ALN c < <(best "$WORK/al_par.sh"); row "ansilove, xargs -P $CORES" "$FILES" "$CORPUS_BYTES" "$ALN" "$c"
read -r ORN c < <(best "$ORMART" render -d "$WORK/out" "$WORK/corpus")
row "ormart -j $CORES" "$FILES" "$CORPUS_BYTES" "$ORN" "$c"
read -r OMN c < <(best "$ORMART" render --as modern -d "$WORK/out" "$WORK/corpus")
row "ormart --as modern -j $CORES" "$FILES" "$CORPUS_BYTES" "$OMN" "$c"
read -r ALB c < <(best ansilove -q -b 9 -o "$WORK/al/big.png" "$WORK/big.ans")
row "ansilove, 120 KB picture" 1 "$BIG_BYTES" "$ALB" "$c"
read -r ORB c < <(best "$ORMART" render --as modern -o "$WORK/big.png" "$WORK/big.ans")
row "ormart, 120 KB picture" 1 "$BIG_BYTES" "$ORB" "$c"
read -r ORB1 c < <(best "$ORMART" render --as modern -j 1 -o "$WORK/big.png" "$WORK/big.ans")
row "ormart -j 1, 120 KB picture" 1 "$BIG_BYTES" "$ORB1" "$c"
awk -v a="$AL1" -v b="$OR1" -v m="$OM1" -v c="$ALN" -v d="$ORN" -v n="$OMN" -v e="$ALB" \
    -v f="$ORB" -v g="$ORB1" 'BEGIN {
    printf "ormart / ansilove throughput: %.1fx one core (modern %.1fx), %.1fx all cores (modern %.1fx), %.1fx on 120 KB (one core %.1fx)\n",
           a / b, a / m, c / d, c / n, e / f, e / g }'

# PNG sizes, picture by picture: ansilove's against ormart's as ORMVIEW shows it and as modern.
echo "PNG bytes: picture, ansilove, ormart (ormview), ormart --as modern"
mkdir -p "$WORK/sizes"
worst=""
for f in "$PACK"/*.ANS "$WORK/big.ans"; do
    b=$(basename "$f")
    ansilove -q -b 9 -o "$WORK/sizes/a.png" "$f" >/dev/null
    "$ORMART" render -o "$WORK/sizes/o.png" "$f" 2>/dev/null || rm -f "$WORK/sizes/o.png"
    "$ORMART" render --as modern -o "$WORK/sizes/m.png" "$f"
    a=$(stat -c %s "$WORK/sizes/a.png")
    o=$(stat -c %s "$WORK/sizes/o.png" 2>/dev/null || echo 0)
    m=$(stat -c %s "$WORK/sizes/m.png")
    awk -v n="$b" -v a="$a" -v o="$o" -v m="$m" 'BEGIN {
        printf "  %-12s %7d %7d (%+5.1f%%) %7d (%+5.1f%%)\n", n, a, o, (o - a) * 100 / a, m, (m - a) * 100 / a }'
    worst=$(awk -v w="$worst" -v a="$a" -v o="$o" -v m="$m" 'BEGIN {
        r = (o > m ? o : m) / a; if (w == "" || r > w) print r; else print w }')
done
awk -v w="$worst" 'BEGIN { printf "worst PNG size of ormart / ansilove: %.3f\n", w }'
