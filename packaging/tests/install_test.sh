#!/usr/bin/env bash
# The pack as a user installs it, run from a fresh folder of the user's.
#
#   install_test.sh install BUILD WORK   cmake --install into WORK/prefix
#   install_test.sh package BUILD WORK   cpack, then the .deb unpacked into WORK/root and
#                                        checked by lintian, desktop-file-validate, appstreamcli
#
# Each command then answers --help, --version and a bad option, and runs once headless with a
# script: ORMVIEW lists the user's folder, opens a file given to it and keeps its mask;
# BOGLENET and ORMAPP write their forms into the user's folder, never into the pack's.
set -euo pipefail
mode="$1" build="$2" work="$3"
with_xvfb="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../../testkit/with_xvfb.sh"
rm -rf "$work"
mkdir -p "$work"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

case "$mode" in
install)
    cmake --install "$build" --prefix "$work/prefix" >"$work/install.log"
    prefix="$work/prefix"
    ;;
package)
    # cpack first builds the tree's "preinstall" target when its generator has one (Unix
    # Makefiles): a build in the tree the other tests are running from, which relinks every
    # program, rewrites the pack's programs and their hash list under them whenever the commit
    # stamped into the programs changed since the build. Named as Ninja (no such step) it
    # packages what is built, the same files.
    cpack --config "$build/CPackConfig.cmake" -D CPACK_CMAKE_GENERATOR=Ninja -B "$work/out" \
        >"$work/cpack.log" 2>&1 ||
        { cat "$work/cpack.log"; fail "cpack"; }
    debs=("$work"/out/ormen_*_*.deb)
    [[ -f "${debs[0]}" ]] || fail "no ormen_VERSION_ARCH.deb in $work/out"
    deb="${debs[0]}"
    version=$(dpkg-deb -f "$deb" Version)
    [[ "$(basename "$deb")" == "ormen_${version}_$(dpkg --print-architecture).deb" ]] ||
        fail "package file name $(basename "$deb")"
    depends=$(dpkg-deb -f "$deb" Depends)
    for lib in libsdl2 libpng libopenmpt libc6 libstdc++ libarchive13; do
        [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
    done
    [[ "$(dpkg-deb -f "$deb" Recommends)" == *dosbox* ]] || fail "Recommends lacks dosbox"
    dpkg-deb -x "$deb" "$work/root"
    prefix="$work/root/usr"
    if command -v lintian >/dev/null; then
        lintian --fail-on error,warning --suppress-tags-from-file /dev/null "$deb" >"$work/lintian.txt" 2>&1 ||
            { cat "$work/lintian.txt"; fail "lintian reports errors"; }
        cat "$work/lintian.txt"
    else
        echo "lintian is not installed: package not linted"
    fi
    desktop-file-validate "$prefix"/share/applications/*.desktop || fail "desktop entry"
    appstreamcli validate --no-net --pedantic "$prefix"/share/metainfo/*.metainfo.xml \
        >"$work/appstream.txt" 2>&1 || { cat "$work/appstream.txt"; fail "metainfo"; }
    if grep -E '^[EWI]: ' "$work/appstream.txt"; then fail "metainfo: appstreamcli's remarks above"; fi
    # The copyright file grants a licence for every file: each licence a Files stanza names has
    # its text in a stanza of its own, and the programs credit the ROM fonts' licence.
    copyright="$prefix/share/doc/ormen/copyright"
    awk '/^Files:/ { files = 1 } /^License:/ && files { n = split(substr($0, 10), w, / (and|or) /);
             for (i = 1; i <= n; i++) used[w[i]] = 1; files = 0; next }
         /^License:/ { text[substr($0, 10)] = 1 }
         END { for (l in used) if (!(l in text)) { print "no text for licence " l; bad = 1 }
               exit bad }' "$copyright" || fail "copyright"
    grep -q '^Files: .*usr/lib/ormen/\*\.EXE' "$copyright" && grep -q 'VileR' "$copyright" ||
        fail "copyright does not credit the ROM fonts in the programs"
    ;;
*)
    fail "mode $mode"
    ;;
esac

lib="$prefix/lib/ormen"
bin="$prefix/bin"
for f in "$lib/ORMVIEW.EXE" "$lib/SERPENT.AGS" "$lib/FONTLOW.DAT" \
    "$prefix/share/man/man1/ormview.1.gz" "$prefix/share/man/man7/ormen.7.gz" \
    "$prefix/share/icons/hicolor/256x256/apps/org.ormen.ormview.png"; do
    [[ -f "$f" ]] || fail "$f is not installed"
done
# The desktop entry: no warning or hint from its validator, never the folders' handler, one main
# category (a menu shows it once).
entry="$prefix/share/applications/org.ormen.ormview.desktop"
out=$(desktop-file-validate "$entry" 2>&1) && [[ -z "$out" ]] || fail "desktop entry: $out"
grep -q "inode/directory" "$entry" && fail "the desktop entry takes over folders"
[[ $(grep '^Categories=' "$entry") == "Categories=Graphics;Viewer;" ]] ||
    fail "desktop entry: $(grep '^Categories=' "$entry")"
# The file types, by their first bytes: with the system's types and on a system without them.
if command -v update-mime-database >/dev/null && command -v gio >/dev/null; then
    types="$work/types"
    mkdir -p "$types/share/mime/packages"
    cp "$prefix/share/mime/packages/ormen.xml" "$types/share/mime/packages/"
    update-mime-database "$types/share/mime"
    cp "$lib/SERPENT.AGS" "$types/picture"
    cp "$lib/PYRE.S3M" "$types/tune"
    cp "$lib/ORMEN.MOD" "$types/module"
    for dirs in "$types/share" "$types/share:/usr/share"; do
        for case in picture:image/x-agse tune:audio/x-s3m module:audio/x-mod; do
            got=$(XDG_DATA_HOME="$types/home" XDG_DATA_DIRS="$dirs" \
                gio info -a standard::content-type "$types/${case%%:*}" | sed -n 's/.*content-type: //p')
            [[ "$got" == "${case#*:}" ]] || fail "file type of ${case%%:*} ($dirs): $got"
        done
    done
fi
for exe in "$lib"/*.EXE; do
    if readelf -S "$exe" | grep -q '\.symtab'; then fail "$exe is not stripped"; fi
done
"$build/tools/crcstamp/crcstamp" --check "$lib/ORMVIEW.EXE" >/dev/null ||
    fail "the self-check value does not match the installed ORMVIEW.EXE"
# The list of the pack's programs by content is that of the installed files.
(cd "$lib" && sha256sum --check --quiet --strict .programs.sha256) ||
    fail "the installed .programs.sha256 does not match the installed programs"
[[ $(cut -d' ' -f3 "$lib/.programs.sha256" | sort | tr '\n' ' ') == \
    "BOGLENET.EXE ORMAPP.EXE ORMVIEW.EXE PYRE2.EXE " ]] || fail "$(cat "$lib/.programs.sha256")"
for page in "$prefix"/share/man/man*/*.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [[ -z "$warnings" ]] || fail "man $page: $warnings"
done

# A fresh user folder, with a picture and a module of the pack in it, written to by nobody
# else; the pack's folder is made read-only for the runs.
user="$work/home/art"
mkdir -p "$user"
cp "$lib/EYE.ANS" "$lib/ORMEN.MOD" "$user/"
chmod -R a-w "$lib"
trap 'chmod -R u+w "$lib"' EXIT
export PC_DISPLAY=headless
unset PC_DRIVE PC_SCRIPT

run() {  # run NAME SCRIPT COMMAND ARGS...: in the user folder; status in $status
    local name="$1" script="$2"
    shift 2
    printf '%b' "$script" >"$work/$name.script"
    status=0
    (cd "$user" && PC_SCRIPT="$work/$name.script" "$@" >"$work/$name.out" 2>"$work/$name.err") ||
        status=$?
}

for cmd in ormview pyre2 boglenet ormapp; do
    out=$("$bin/$cmd" --help) || fail "$cmd --help"
    [[ "$out" == "Usage: $cmd "* && "$out" == *"man $cmd"* && "$out" == *PC_DISPLAY* ]] ||
        fail "$cmd --help: $out"
    out=$("$bin/$cmd" --version) || fail "$cmd --version"
    [[ "$out" =~ ^$cmd\ [0-9]+\.[0-9]+\.[0-9]+ ]] || fail "$cmd --version: $out"
    status=0
    err=$("$bin/$cmd" --no-such-option 2>&1 >/dev/null) || status=$?
    [[ $status -eq 2 && "$err" == "$cmd: unknown option --no-such-option"* &&
        $(wc -l <<<"$err") -eq 1 ]] || fail "$cmd --no-such-option: status $status, $err"
done

# ORMVIEW in the user's folder lists its files.
run browse 'wait 200\ntext browse.txt\nkey Esc\n' "$bin/ormview"
[[ $status -eq 0 ]] || fail "ormview: status $status: $(cat "$work/browse.err")"
grep -q "EYE.ANS" "$work/browse.txt" || fail "ormview does not list the user's folder"
grep -q "SERPENT" "$work/browse.txt" && fail "ormview lists the pack's folder"
# A folder and a mask; a file given is shown at once, then its folder is browsed.
run mask 'wait 200\ntext mask.txt\nkey Esc\n' "$bin/ormview" "$user" '*.ANS'
grep -q "EYE.ANS" "$work/mask.txt" && ! grep -q "ORMEN.MOD" "$work/mask.txt" ||
    fail "ormview FOLDER MASK: $(cat "$work/mask.txt")"
run file 'wait 300\ntext shown.txt\nkey Esc\nwait 200\ntext after.txt\nkey Esc\n' \
    "$bin/ormview" "$user/EYE.ANS"
[[ $status -eq 0 ]] || fail "ormview FILE: status $status: $(cat "$work/file.err")"
grep -q "sauce title" "$work/shown.txt" && fail "ormview FILE shows the browser, not the file"
grep -q "EYE.ANS" "$work/after.txt" || fail "ormview FILE: the browser after it"
# Names DOS cannot hold open under the name the browser lists; several files given: the first
# is opened and the list holds just those.
names="$work/home/names"
mkdir -p "$names"
for name in "a very long name.ans" "café.ans" "Mixed Case.Ans" "dots.in.name.ans"; do
    cp "$lib/EYE.ANS" "$names/$name"
done
cp "$lib/ORMEN.MOD" "$names/"
for case in "a very long name.ans:AVERYL~1.ANS" "café.ans:CAF~1.ANS" \
    "Mixed Case.Ans:MIXEDC~1.ANS" "dots.in.name.ans:DOTSIN~1.ANS"; do
    name=${case%%:*} alias=${case#*:}
    run named 'wait 300\ntext shown.txt\nkey Esc\nwait 200\ntext after.txt\nkey Esc\n' \
        "$bin/ormview" "$names/$name"
    [[ $status -eq 0 ]] || fail "ormview '$name': status $status: $(cat "$work/named.err")"
    grep -q "sauce title" "$work/shown.txt" && fail "ormview '$name' shows the browser: $(cat "$work/shown.txt")"
    grep -q "$alias" "$work/after.txt" || fail "ormview '$name': no $alias in the browser after it"
done
run several 'wait 300\nkey Esc\nwait 200\ntext after.txt\nkey Esc\n' "$bin/ormview" "$names"/*.[Aa]ns
grep -q "F4 Mask: \*.ANS" "$work/after.txt" && ! grep -q "ORMEN.MOD" "$work/after.txt" ||
    fail "ormview FILE...: the mask does not hold the files given: $(cat "$work/after.txt")"
run pair 'wait 300\nkey Esc\nwait 200\ntext after.txt\nkey Esc\n' "$bin/ormview" \
    "$names/café.ans" "$names/dots.in.name.ans"
grep -q "the others are listed" "$work/pair.err" || fail "ormview FILE FILE: $(cat "$work/pair.err")"
# By its own file name the executable tells its own arguments, and takes a folder's path.
out=$("$lib/ORMVIEW.EXE" --help)
[[ "$out" == "Usage: ORMVIEW.EXE [MASK [FILE]]"* ]] || fail "ORMVIEW.EXE --help: $out"
run exe_folder 'wait 200\ntext exe.txt\nkey Esc\n' "$lib/ORMVIEW.EXE" "$names"
grep -q "CAF~1.ANS" "$work/exe.txt" && grep -q "F4 Mask: \*\.\*" "$work/exe.txt" ||
    fail "ORMVIEW.EXE FOLDER: $(cat "$work/exe.txt")"
# A file given to a program that takes a folder is named as a file.
status=0
err=$("$bin/boglenet" "$names/café.ans" 2>&1 >/dev/null) || status=$?
[[ $status -eq 2 && "$err" == *"is a file, not a folder"* ]] || fail "boglenet FILE: $status $err"

# ORMVIEW runs a copy of the pack's BOGLENET under another name from the user's folder.
cp "$lib/BOGLENET.EXE" "$user/FORM.EXE"
run copy 'wait 200\nkey Down\nkey Enter\nwait 300\nkey Space\nwait 100\nkey Space\ntype Copy\nkey F10\nwait 500\ntext copy.txt\nkey Space\nwait 300\nkey Esc\n' \
    "$bin/ormview"
[[ $status -eq 0 ]] || fail "ormview running a copy: status $status: $(cat "$work/copy.err")"
grep -q "Handle: Copy" "$user/BN-APP.TXT" || fail "the copy of BOGLENET did not run: $(cat "$work/copy.txt")"
rm "$user/FORM.EXE" "$user/BN-APP.TXT"

# PYRE2 runs to its end.
run intro 'wait 9000\nkey Space\nwait 1500\nkey Space\n' "$bin/pyre2"
[[ $status -eq 0 ]] || fail "pyre2: status $status: $(cat "$work/intro.err")"

# The forms land in the user's folder; the pack's folder is unchanged.
run form 'key Space\nwait 100\nkey Space\ntype Tester\nkey F10\n' "$bin/boglenet"
[[ $status -eq 0 ]] || fail "boglenet: status $status: $(cat "$work/form.err")"
grep -q "Handle: Tester" "$user/BN-APP.TXT" || fail "boglenet wrote no BN-APP.TXT in the user's folder"
# ORMAPP: the form's name, the general questions left empty, the last menu entry (leave), a key.
run app "type MYFORM.APP\n$(printf 'key Enter\\n%.0s' {1..21})$(printf 'key Down\\n%.0s' {1..6})key Enter\nkey Space\n" \
    "$bin/ormapp"
[[ $status -eq 1 ]] || fail "ormapp: status $status: $(cat "$work/app.err")"
grep -q "Ormen" "$user/MYFORM.APP" || fail "ormapp wrote no form in the user's folder"
[[ ! -e "$lib/BN-APP.TXT" && ! -e "$lib/MYFORM.APP" ]] || fail "a form was written into the pack"
# In a window: quiet. Without a sound device one line says so; with PC_AUDIO=none, nothing.
# Nothing of the audio libraries' own reports reaches the terminal.
if command -v Xvfb >/dev/null; then
    for audio in "" none; do
        printf 'wait 300\nkey Esc\n' >"$work/window.script"
        status=0
        (cd "$user" && PC_DISPLAY=window PC_AUDIO="$audio" PC_SCRIPT="$work/window.script" \
            ASAN_OPTIONS=detect_leaks=0 "$with_xvfb" "-screen 0 1280x1024x24" "$bin/ormview" >"$work/window.out" 2>"$work/window.err") ||
            status=$?
        err=$(cat "$work/window.err")
        [[ $status -eq 0 ]] || fail "ormview in a window (PC_AUDIO=$audio): status $status: $err"
        [[ ! -s "$work/window.out" ]] || fail "ormview prints a window's last screen: $(cat "$work/window.out")"
        if [[ -z "$audio" ]]; then
            [[ -z "$err" || "$err" == "no sound device: sound is off" ]] ||
                fail "ormview in a window says more than one line about sound: $err"
        else
            [[ -z "$err" ]] || fail "ormview with PC_AUDIO=none says: $err"
        fi
    done
fi
if command -v Xvfb >/dev/null && command -v xprop >/dev/null && command -v xdotool >/dev/null; then
    # The window's class is the desktop entry's StartupWMClass, and it has the program's icon.
    # Ended by SIGTERM, the window's last screen is not printed into the terminal.
    class=$(sed -n 's/^StartupWMClass=//p' "$prefix/share/applications/org.ormen.ormview.desktop")
    [[ "$class" == ormview ]] || fail "desktop entry: StartupWMClass=$class"
    printf 'wait 20000\nkey Esc\n' >"$work/class.script"
    cat >"$work/class.sh" <<'CLASS'
#!/usr/bin/env bash
"$1" >"$2" & pid=$!
wid=$(timeout 20 xdotool search --sync --class ormview | head -1)
xprop -id "$wid" WM_CLASS _NET_WM_ICON | head -c 300
sleep 0.5
kill "$pid"; wait "$pid" 2>/dev/null || true
CLASS
    chmod +x "$work/class.sh"
    props=$(cd "$user" && PC_DISPLAY=window PC_AUDIO=none PC_SCRIPT="$work/class.script" \
        ASAN_OPTIONS=detect_leaks=0 "$with_xvfb" "-screen 0 1280x1024x24" "$work/class.sh" "$bin/ormview" "$work/class.out" 2>&1) || true
    [[ "$props" == *'WM_CLASS(STRING) = "ormview", "ormview"'* ]] || fail "window class: $props"
    [[ "$props" == *"_NET_WM_ICON(CARDINAL) = "*"Icon (48 x 48)"* ]] || fail "window icon: $props"
    [[ -s "$work/class.out" ]] && fail "ormview ended by SIGTERM prints its window's screen: $(head -3 "$work/class.out")"
fi
# A display that does not answer: one line that says which, and nothing else.
status=0
(cd "$user" && env -u PC_DISPLAY DISPLAY=:87 XDG_RUNTIME_DIR= ASAN_OPTIONS=detect_leaks=0 "$bin/ormview" \
    </dev/null >"$work/nodisplay.out" 2>"$work/nodisplay.err") || status=$?
err=$(cat "$work/nodisplay.err")
[[ $status -eq 2 && "$err" == *"DISPLAY=:87"* && $(wc -l <"$work/nodisplay.err") -eq 1 &&
    ! -s "$work/nodisplay.out" ]] || fail "ormview with a dead display: status $status: $err"
echo "installed commands work ($mode)"
