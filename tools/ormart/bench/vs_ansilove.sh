#!/usr/bin/env bash
# Whole-process throughput of ormart next to ansilove on the same files at 9-pixel cells.
#
#   tools/ormart/bench/vs_ansilove.sh BUILD_DIR [COPIES]
#
# The folder: the pack's ANSI pictures (5 to 30 KB, 25 to 150 rows), COPIES copies of each
# (default 80: 400 files). ansilove renders one file per process, so it runs once per file,
# in a loop and with xargs -P over all cores; ormart renders the folder with -j 1 and with all
# cores. Then one 120 KB picture (SERPENT's art four times, 600 rows) through each. Each figure
# is the best of RUNS runs (default 3) of /usr/bin/time's elapsed and CPU seconds. ansilove is
# no dependency of the build: install it by hand (Debian package ansilove) to run this.
set -euo pipefail

BUILD="${1:?usage: vs_ansilove.sh BUILD_DIR [COPIES]}"
COPIES="${2:-80}"
RUNS="${RUNS:-3}"
ORMART="$BUILD/tools/ormart/ormart"
PACK="$BUILD/pack"
command -v ansilove >/dev/null || { echo "vs_ansilove.sh: ansilove is not installed" >&2; exit 1; }
[[ -x "$ORMART" ]] || { echo "vs_ansilove.sh: no $ORMART" >&2; exit 1; }

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/corpus"
for ((i = 1; i <= COPIES; ++i)); do
    for f in "$PACK"/*.ANS; do cp "$f" "$WORK/corpus/$(basename "$f" .ANS)_$i.ans"; done
done
FILES=$(ls "$WORK/corpus" | wc -l)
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
ls "$WORK"/corpus/*.ans | xargs -P "\$(nproc)" -I{} sh -c 'f={}; ansilove -q -b 9 -o "$WORK/al/\${f##*/}.png" "\$f" >/dev/null'
EOF
chmod +x "$WORK/al_loop.sh" "$WORK/al_par.sh"

# best elapsed and CPU seconds of RUNS runs of a command (output folders emptied before each)
best() {
    local e c be=999999 bc=999999
    for ((r = 0; r < RUNS; ++r)); do
        rm -rf "$WORK/al" "$WORK/out" && mkdir -p "$WORK/al"
        /usr/bin/time -o "$WORK/time" -f "%e %U %S" "$@" >/dev/null 2>&1 || true
        read -r e c < <(awk '{print $1, $2 + $3}' "$WORK/time")
        be=$(awk -v a="$e" -v b="$be" 'BEGIN {print (a < b) ? a : b}')
        bc=$(awk -v a="$c" -v b="$bc" 'BEGIN {print (a < b) ? a : b}')
    done
    echo "$be $bc"
}

row() {  # name files bytes elapsed cpu
    awk -v n="$1" -v f="$2" -v b="$3" -v e="$4" -v c="$5" 'BEGIN {
        printf "%-28s %7.2f s %7.2f s cpu %9.1f files/s %7.2f MB/s\n", n, e, c, f / e, b / e / 1e6 }'
}

echo "$FILES files, $(du -sb "$WORK/corpus" | cut -f1) bytes; $(nproc) cores"
CORPUS_BYTES=$(du -sb "$WORK/corpus" | cut -f1)
read -r e c < <(best "$WORK/al_loop.sh"); row "ansilove, one at a time" "$FILES" "$CORPUS_BYTES" "$e" "$c"
AL1=$e
read -r e c < <(best "$ORMART" render -j 1 -d "$WORK/out" "$WORK/corpus"); row "ormart -j 1" "$FILES" "$CORPUS_BYTES" "$e" "$c"
OR1=$e
read -r e c < <(best "$WORK/al_par.sh"); row "ansilove, xargs -P $(nproc)" "$FILES" "$CORPUS_BYTES" "$e" "$c"
ALN=$e
read -r e c < <(best "$ORMART" render -d "$WORK/out" "$WORK/corpus"); row "ormart -j $(nproc)" "$FILES" "$CORPUS_BYTES" "$e" "$c"
ORN=$e
read -r e c < <(best ansilove -q -b 9 -o "$WORK/al/big.png" "$WORK/big.ans"); row "ansilove, 120 KB picture" 1 "$BIG_BYTES" "$e" "$c"
ALB=$e
read -r e c < <(best "$ORMART" render --as modern -o "$WORK/big.png" "$WORK/big.ans"); row "ormart, 120 KB picture" 1 "$BIG_BYTES" "$e" "$c"
ORB=$e
awk -v a="$AL1" -v b="$OR1" -v c="$ALN" -v d="$ORN" -v e="$ALB" -v f="$ORB" 'BEGIN {
    printf "ormart / ansilove throughput: %.1fx one core, %.1fx all cores, %.1fx on 120 KB\n",
           a / b, c / d, e / f }'
