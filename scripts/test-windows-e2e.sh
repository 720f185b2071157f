#!/usr/bin/env bash
# The Windows programs end to end under Wine, against the Linux build's simulator and a real
# ser2net on the loopback interface, and the installer and the zip of
# scripts/package-windows.sh:
#   qn520-cli.exe loads, sends with verify and compares through COM5 (Wine's
#   dosdevices/com5, a link to the simulator's pseudo-terminal), through tcp:// and
#   rfc2217:// to ser2net, and through tcp:// to qn520-sim --listen (the Linux one and
#   qn520-sim.exe); every file it writes is byte for byte what the Linux qn520-cli writes for
#   the same controller;
#   the installer installs silently into Program Files, the programs run from there with
#   nothing but what it installed, and its uninstaller leaves nothing behind; the zip's
#   programs run from wherever it is unpacked.
# Needs build/windows (scripts/build-windows.sh), the installer and the zip in build/
# (scripts/package-windows.sh) and the Linux build (QN520_LINUX_BUILD, default build/dev).
# The last line counts the cases: "windows-e2e: N passed, M failed".
set -uo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

linux="${QN520_LINUX_BUILD:-$root/build/dev}"
win="$root/build/windows"
version="$(sed -n 's/^project(qn520 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
installer="$root/build/qn520-setup-$version.exe"
zip="$root/build/qn520-$version-windows-x64.zip"
sim="$linux/tools/sim/qn520-sim"
cli="$linux/src/cli/qn520-cli"
wine=/usr/lib/wine/wine64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Both builds write the times of a configuration file in the notation of the system's locale:
# the same locale on both sides, Wine's default.
export LC_ALL=en_US.UTF-8

# A Wine prefix of its own, whose server the COM port's set-up restarts; the build's libraries
# are found only by the programs that wine-run.sh starts.
export WINEPREFIX="$root/build/wine-e2e"
[ -f "$WINEPREFIX/system.reg" ] || { "$wine" wineboot -i >/dev/null 2>&1; /usr/lib/wine/wineserver -w; }
# Wine's Tahoma and MS Sans Serif (fonts-wine), to which the window's fonts resolve as they do on
# Windows. Without them Qt takes a font of the host whose glyph boxes are far taller than its
# lines, and QLineEdit centres its text out of its own view: the fields look empty.
mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
cp -u /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf \
    /usr/share/wine/fonts/ms_sans_serif.ttf "$WINEPREFIX/drive_c/windows/Fonts/"

work="$(mktemp -d "${TMPDIR:-/tmp}/qn520-win-e2e.XXXXXX")"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    # qn520-sim.exe ends with its prefix's server, not on a signal to Wine's loader.
    /usr/lib/wine/wineserver -k 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
# One case: passed when the command succeeds; its output is shown when it fails.
check() {
    local name="$1" out="$work/case.log"
    shift
    if "$@" >"$out" 2>&1; then
        echo "PASS   $name"
        passed=$((passed + 1))
    else
        echo "FAIL!  $name"
        sed 's/^/    /' "$out" | tail -n 20
        failed=$((failed + 1))
    fi
}

winpath() { local p="Z:$1"; printf '%s' "${p//\//\\}"; }
# The Windows qn520-cli of the build, its libraries found through wine-run.sh.
wcli() { scripts/wine-run.sh "$win/src/cli/qn520-cli.exe" "$@"; }
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
listening() { ss -Hltn "sport = :$1" 2>/dev/null | grep -q LISTEN; }

# Starts a program in the background whose first line on stdout is "qn520-sim: listening on
# LINE"; sets line to LINE.
line=""
start_sim() {
    local log="$work/sim-$RANDOM.out"
    "$@" >"$log" 2>"$log.err" &
    pids+=($!)
    for _ in $(seq 300); do
        line="$(sed -n 's/^qn520-sim: listening on //p' "$log" | tr -d '\r')"
        [ -n "$line" ] && return 0
        sleep 0.1
    done
    echo "no simulator came up: $*" >&2
    cat "$log.err" >&2
    return 1
}

start_ser2net() { # PTY PORT ACCEPTER
    cat >"$work/ser2net-$2.yaml" <<YAML
connection: &line
  accepter: $3,127.0.0.1,$2
  connector: serialdev,$1,2400n81,local
  options:
    chardelay: false
YAML
    ser2net -n -d -c "$work/ser2net-$2.yaml" >"$work/ser2net-$2.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do listening "$2" && return 0; sleep 0.05; done
    return 1
}

# Loads through the Windows tool at wport and through the Linux tool at lport and compares the
# two files byte for byte.
same_load() { # WPORT LPORT NAME
    rm -f "$work/$3-win.ini" "$work/$3-linux.ini"
    wcli load --port "$1" -o "$(winpath "$work/$3-win.ini")" &&
        "$cli" load --port "$2" -o "$work/$3-linux.ini" &&
        cmp "$work/$3-win.ini" "$work/$3-linux.ini"
}
send_verify() { # PORT FILE
    local out
    out="$(wcli send "$(winpath "$2")" --verify --port "$1" 2>&1)" || { echo "$out"; return 1; }
    echo "$out"
    grep -q "read back, it matches" <<<"$out"
}
compare() { # PORT FILE
    local out
    out="$(wcli verify "$(winpath "$2")" --port "$1" 2>&1)" || { echo "$out"; return 1; }
    echo "$out"
    grep -q ": matches " <<<"$out"
}

for f in "$sim" "$cli" "$win/src/cli/qn520-cli.exe" "$win/tools/sim/qn520-sim.exe" \
    "$win/tests/windows/test_winwindow.exe"; do
    if [ ! -x "$f" ]; then
        echo "missing $f: build both (cmake --build --preset dev; scripts/build-windows.sh)" >&2
        echo "windows-e2e: $passed passed, 1 failed"
        exit 1
    fi
done

# The file every send below sends: the sample site as the Linux tool saves it, with a change
# that the simulator's own site does not have.
site="$work/site.ini"
start_sim "$sim" --once
"$cli" load --port "$line" -o "$site" >/dev/null 2>&1
sed -i 's/^Fault=.*/Fault=7\r/' "$site"
grep -q $'^Fault=7\r$' "$site" || { echo "windows-e2e: $passed passed, 1 failed"; exit 1; }

echo "== through COM5: Wine's dosdevices/com5 to the simulator's pseudo-terminal =="
start_sim "$sim" --save "$work/com5-record.ini" && pty="$line"
# Wine makes a COM port of what its registry's Ports key names when its server starts: the
# link dosdevices/com5 and the system's list of serial ports, where the tool finds COM5.
"$wine" reg add 'HKLM\Software\Wine\Ports' /v COM5 /d "$pty" /f >/dev/null 2>&1
/usr/lib/wine/wineserver -k 2>/dev/null
sleep 1
check "COM5: load, the file the Linux tool writes" same_load COM5 "$pty" com5

# The window on a virtual display (the one given, else an Xvfb of its own), with the windows
# platform: "Load from QN520" through COM5 reads the simulator's sample site onto its pages
# (before the send below changes it).
# The screenshot of the loaded site is kept as build/windows-window.png.
if [ -z "${DISPLAY:-}" ]; then
    for n in $(seq 140 180); do
        [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
        pids+=($!)
        sleep 1
        kill -0 "${pids[-1]}" 2>/dev/null && { export DISPLAY=":$n"; break; }
    done
fi
window_status=0
rm -f "$work/window.txt" "$root/build/windows-window.png"
env -u QT_QPA_PLATFORM QN520_SCREENSHOT="$(winpath "$root/build/windows-window.png")" \
    timeout 60 scripts/wine-run.sh "$win/tests/windows/test_winwindow.exe" \
    -o "$(winpath "$work/window.txt"),txt" >/dev/null 2>&1 || window_status=$?
window_passed() { cat "$work/window.txt"; grep -q "^Totals: 4 passed, 0 failed" "$work/window.txt"; }
check "window: Load from QN520 through COM5 reads the sample site; its icon without the SVG plugin" window_passed
check "window: the program ends after its window closes (exit status $window_status)" \
    test "$window_status" -eq 0
check "COM5: send with verify" send_verify COM5 "$site"
check "COM5: compare" compare COM5 "$site"
check "COM5: load after the send, the file the Linux tool writes" same_load COM5 "$pty" com5-after

"$wine" reg delete 'HKLM\Software\Wine\Ports' /v COM5 /f >/dev/null 2>&1

for accepter in tcp rfc2217; do
    echo "== through $accepter:// to ser2net in front of the simulator =="
    start_sim "$sim" && pty="$line"
    port="$(free_port)"
    scheme=$accepter
    [ "$accepter" = rfc2217 ] && accepter="telnet(rfc2217),tcp"
    if start_ser2net "$pty" "$port" "$accepter"; then
        url="$scheme://127.0.0.1:$port"
        check "$scheme: load, the file the Linux tool writes" same_load "$url" "$url" "$scheme"
        check "$scheme: send with verify" send_verify "$url" "$site"
        check "$scheme: compare" compare "$url" "$site"
        check "$scheme: load after the send, the file the Linux tool writes" \
            same_load "$url" "$url" "$scheme-after"
    else
        check "ser2net listens on $port" false
    fi
done

echo "== through tcp:// to qn520-sim --listen =="
start_sim "$sim" --listen 127.0.0.1:0
check "Linux simulator: load, the file the Linux tool writes" same_load "$line" "$line" listen
check "Linux simulator: send with verify" send_verify "$line" "$site"
# A site book and a save in folders whose names hold letters outside every ANSI code page:
# backup makes the book and records the controller, history lists the version, a file of the
# book read at a revision, and a load saved there is the file the Linux tool writes; the book's
# path in the messages has Windows' backslashes.
unicode_book() {
    local folder="$work/Büro Café/Ωmega 東京" linux="$work/book-linux.ini" out
    mkdir -p "$folder"
    rm -f "$linux"
    "$cli" load --port "$line" -o "$linux" >/dev/null 2>&1 || { echo "no Linux load"; return 1; }
    out="$(wcli backup --book "$(winpath "$folder/book")" --name "Küche" --port "$line" 2>&1)" ||
        { echo "backup: $out"; return 1; }
    echo "$out"
    # The book is named as Windows writes paths.
    grep -qF "recorded in $(winpath "$folder/book")" <<<"$out" || return 1
    [ -f "$folder/book/Küche.ini" ] || { echo "no Küche.ini in the book"; ls -R "$folder"; return 1; }
    cmp "$folder/book/Küche.ini" "$linux" || return 1
    [ "$(git -C "$folder/book" log --format=%s -- Küche.ini | wc -l)" -eq 1 ] ||
        { git -C "$folder/book" log --stat; return 1; }
    out="$(wcli history "$(winpath "$folder/book/Küche.ini")" 2>&1)" || { echo "history: $out"; return 1; }
    echo "$out"
    [ "$(grep -c . <<<"$out")" -eq 1 ] || return 1
    out="$(wcli diff "$(winpath "$folder/book/Küche.ini")@HEAD" "$(winpath "$linux")" 2>&1)" ||
        { echo "diff: $out"; return 1; }
    rm -f "$folder/site.ini"
    wcli load --port "$line" -o "$(winpath "$folder/site.ini")" && cmp "$folder/site.ini" "$linux"
}
check "Linux simulator: a site book and a save in folders named Büro Café/Ωmega 東京" unicode_book
start_sim scripts/wine-run.sh "$win/tools/sim/qn520-sim.exe" --listen 127.0.0.1:0
check "qn520-sim.exe: load, the file the Linux tool writes" same_load "$line" "$line" listen-exe
check "qn520-sim.exe: send with verify" send_verify "$line" "$site"
check "qn520-sim.exe: compare" compare "$line" "$site"

# The demo: qn520-sim.exe --start qn520.exe. The simulator ends after one load (--once); the
# window it started goes on running, its own program (it may hold unsaved work).
demo_outlives_simulator() {
    local sim_pid window
    start_sim scripts/wine-run.sh "$win/tools/sim/qn520-sim.exe" --listen 127.0.0.1:0 --once \
        --start "$(winpath "$win/src/app/qn520.exe")" || return 1
    sim_pid="${pids[-1]}"
    for _ in $(seq 300); do
        window="$(pgrep -f "qn520\.exe --port 1=$line" | head -n 1)"
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || { echo "the simulator started no window"; cat "$work"/sim-*.err; return 1; }
    "$cli" load --port "$line" -o "$work/demo.ini" >/dev/null 2>&1 || { echo "no load"; return 1; }
    for _ in $(seq 200); do kill -0 "$sim_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$sim_pid" 2>/dev/null && { echo "the simulator did not end after --once"; return 1; }
    sleep 3
    if ! kill -0 "$window" 2>/dev/null; then
        echo "the window ended with the simulator"
        return 1
    fi
    kill "$window" 2>/dev/null
    return 0
}
check "demo: the window that qn520-sim.exe --start started outlives the simulator" \
    demo_outlives_simulator

# A file named on the window's command line (the route of "Open with" and of a file dropped on
# the icon) in a folder whose letters no ANSI code page holds: the window opens it, and its
# caption names it.
window_opens_named_file() {
    local folder="$work/Prüf Łódź 名前" window found=""
    mkdir -p "$folder" && cp "$site" "$folder/Küche.ini"
    scripts/wine-run.sh "$win/src/app/qn520.exe" "$(winpath "$folder/Küche.ini")" >/dev/null 2>&1 &
    window=$!
    for _ in $(seq 300); do
        found="$(xdotool search --name 'Programming 1\.00 - K.*che\.ini' 2>/dev/null | head -n 1)"
        [ -n "$found" ] && break
        kill -0 "$window" 2>/dev/null || break
        sleep 0.1
    done
    kill "$window" 2>/dev/null
    wait "$window" 2>/dev/null
    [ -n "$found" ] || { echo "no window with the file in its caption"; return 1; }
}
check "window: qn520.exe opens the file named on its command line in Prüf Łódź 名前" \
    window_opens_named_file

echo "== the installer and the zip =="
# A prefix of their own: its server ends when the installer's programs have, and nothing that
# the build or the cases above put in a prefix is there.
/usr/lib/wine/wineserver -k 2>/dev/null
export WINEPREFIX="$root/build/wine-install"
rm -rf "$WINEPREFIX"
"$wine" wineboot -i >/dev/null 2>&1
/usr/lib/wine/wineserver -w
unix_of() { "$wine" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
programs="$WINEPREFIX/drive_c/Program Files/QN520"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/QN520"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\QN520'
user_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\QN520'
system_environment='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
# The user's own programs folder and Start menu, where "for me" installs.
local_appdata="$("$wine" cmd /c echo %LOCALAPPDATA% | tr -d '\r')"
appdata="$("$wine" cmd /c echo %APPDATA% | tr -d '\r')"
user_programs_win="$local_appdata\\Programs\\QN520"
user_programs="$(unix_of "$user_programs_win")"
user_menu="$(unix_of "$appdata\\Microsoft\\Windows\\Start Menu\\Programs\\QN520")"

# A command line as the prefix's cmd runs it, so that the program sees it as typed (an
# uninstaller's "_?=FOLDER" must come unquoted although FOLDER holds a blank); its exit status.
wcmd() {
    printf '@echo off\r\n%s\r\nexit /b %%ERRORLEVEL%%\r\n' "$1" >"$work/run.cmd"
    "$wine" cmd /c "$(winpath "$work/run.cmd")"
}
# The uninstaller of FOLDER run in its folder (not from the copy it makes of itself, which
# keeps no exit status), silently; it cannot remove itself and its folder then.
uninstall_in() { wcmd "\"$1\\uninstall.exe\" /S _?=$1"; }
# The uninstaller as Settings > Apps runs it: it copies itself away and starts that copy; the
# Wine server ends when all of them have.
uninstall_silently() { "$wine" "$1/uninstall.exe" /S && /usr/lib/wine/wineserver -w; }
reg_value() { # KEY NAME: the value's data
    "$wine" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
path_of() { reg_value "$1" Path; }

installed() { # FOLDER MENU KEY
    for f in qn520.exe qn520-cli.exe qn520-sim.exe Qt6Core.dll platforms/qwindows.dll \
        doc/user-guide.html LICENSE.txt licenses/libgit2.txt licenses/qt qn520.ico \
        uninstall.exe; do
        [ -e "$1/$f" ] || { echo "missing $1/$f"; return 1; }
    done
    for l in "QN520 Programming Tool" "QN520 Demo (simulator)" "QN520 User Guide"; do
        [ -f "$2/$l.lnk" ] || { echo "missing Start menu entry $2/$l"; return 1; }
    done
    reg_value "$3" UninstallString | grep -q 'uninstall.exe' || { echo "no $3"; return 1; }
    [ "$(reg_value "$3" DisplayVersion)" = "$version" ] || { echo "not version $version"; return 1; }
    # Settings > Apps shows the size the folder takes, in KB.
    local size want
    size=$(($(reg_value "$3" EstimatedSize)))
    want=$(du -sk --apparent-size "$1" | cut -f1)
    echo "EstimatedSize $size KB, the folder $want KB"
    [ "$size" -gt $((want * 95 / 100)) ] && [ "$size" -lt $((want * 105 / 100)) ]
}
runs_from() { # FOLDER: both console programs answer --help with only what lies there
    env -u WINEPATH -u QT_PLUGIN_PATH "$wine" "$1/qn520-cli.exe" --help | grep -q "qn520-cli" &&
        env -u WINEPATH -u QT_PLUGIN_PATH "$wine" "$1/qn520-sim.exe" --help | grep -q -- "--listen"
}
# Every program carries its manifest, version and icon; every program and library is stripped.
resources_of() { # FOLDER
    /usr/bin/python3 scripts/check-windows-binaries.py resources "$version" \
        "$1/qn520.exe" "$1/qn520-cli.exe" "$1/qn520-sim.exe"
}
# qn520-cli.exe report with what the package holds alone, as a script or a scheduled task runs
# it (no console, nothing on standard input): the PDF of the site, read back with pdftotext.
report_from() { # FOLDER
    local pdf="$work/report-$RANDOM.pdf" text
    env -u WINEPATH -u QT_PLUGIN_PATH timeout 60 "$wine" "$1/qn520-cli.exe" report \
        "$(winpath "$site")" -o "$(winpath "$pdf")" </dev/null || return 1
    text="$(pdftotext "$pdf" -)" || return 1
    grep -q "QN520 Site Report" <<<"$text" && grep -q "Station for Reports" <<<"$text" ||
        { echo "$text" | head -n 20; return 1; }
}
# Where Qt cannot start its platform (here a copy of the folder without it), the report fails
# at once with Qt's reason on standard error and exit status 4: no box waits for a click.
report_fails_plainly() { # FOLDER
    local copy="$work/broken-$RANDOM" out status=0
    cp -r "$1" "$copy" && rm -f "$copy/platforms/qminimal.dll"
    out="$(env -u WINEPATH -u QT_PLUGIN_PATH timeout 60 "$wine" "$copy/qn520-cli.exe" report \
        "$(winpath "$site")" -o "$(winpath "$work/broken.pdf")" </dev/null 2>&1)" || status=$?
    rm -rf "$copy"
    echo "$out"
    [ "$status" -eq 4 ] && grep -q "^qn520-cli: The pages cannot be laid out: Qt.s platform" <<<"$out"
}
# Help and F1 open the user guide where the package put it: test_winhelp.exe, copied beside
# the packaged qn520.exe for the run, against a stand-in program for HTML files that writes
# what the shell asked it to open.
help_opens_guide() { # FOLDER
    local record="$work/opened.txt" status=0
    "$wine" reg add 'HKCR\.html' /ve /d QN520Test.html /f >/dev/null 2>&1 &&
        "$wine" reg add 'HKCR\QN520Test.html\shell\open\command' /ve \
            /d "C:\\windows\\system32\\cmd.exe /c echo \"%1\"> $(winpath "$record")" /f \
            >/dev/null 2>&1 || { echo "the stand-in for HTML files cannot be registered"; return 1; }
    cp "$win/tests/windows/test_winhelp.exe" "$1/"
    QN520_OPENED="$(winpath "$record")" timeout 120 scripts/wine-run.sh "$1/test_winhelp.exe" \
        -o "$(winpath "$work/help.txt"),txt" >/dev/null 2>&1 || status=$?
    rm -f "$1/test_winhelp.exe"
    cat "$work/help.txt"
    [ "$status" -eq 0 ] && grep -q "^Totals: 4 passed, 0 failed" "$work/help.txt"
}
stripped() { # FOLDER
    local files=()
    mapfile -t files < <(find "$1" -iname '*.exe' ! -name uninstall.exe -o -iname '*.dll')
    echo "${#files[@]} programs and libraries"
    [ "${#files[@]}" -ge 15 ] && /usr/bin/python3 scripts/check-windows-binaries.py stripped "${files[@]}"
}
nothing_left() { # FOLDER MENU KEY
    [ ! -e "$1" ] || { echo "left: $(find "$1")"; return 1; }
    [ ! -e "$2" ] || { echo "left: $(find "$2")"; return 1; }
    ! "$wine" reg query "$3" >/dev/null 2>&1 || { echo "left: $3"; return 1; }
}
files_of() { (cd "$1" && find . -type f -printf '%P %s %T@\n' | sort); }
load_installed() { # FOLDER: a load by the installed tool against the Linux simulator's TCP port
    rm -f "$work/installed.ini"
    env -u WINEPATH -u QT_PLUGIN_PATH "$wine" "$1/qn520-cli.exe" load --port "$line" \
        -o "$(winpath "$work/installed.ini")" && cmp "$work/installed.ini" "$work/listen-linux.ini"
}

# An older version to upgrade from: the same folder with a library and a licence that the new
# one no longer has, uncompressed.
old_stage="$work/old-stage/qn520-0.9"
mkdir -p "$(dirname "$old_stage")"
cp -r "$root/build/windows-package/qn520-$version" "$old_stage"
echo retired >"$old_stage/retired.dll"
echo retired >"$old_stage/licenses/retired.txt"
old_installer="$work/qn520-setup-0.9.exe"
scripts/make-windows-installer.sh "$old_stage" 0.9 "$old_installer" -DFAST 2>"$work/old-installer.log" ||
    cat "$work/old-installer.log"

# The installed folder holds the staged files and the uninstaller, nothing of the older one.
upgraded() {
    diff <(cd "$programs" && find . -type f ! -name uninstall.exe | sort) \
        <(cd "$root/build/windows-package/qn520-$version" && find . -type f | sort)
}

tool_pid=""
start_tool() { # FOLDER: the window, from the installed folder, until it has loaded its libraries
    env -u WINEPATH -u QT_PLUGIN_PATH "$wine" "$1/qn520.exe" >/dev/null 2>&1 &
    tool_pid=$!
    pids+=("$tool_pid")
    for _ in $(seq 300); do
        grep -q 'Qt6Widgets.dll' "/proc/$tool_pid/maps" 2>/dev/null && sleep 1 && return 0
        sleep 0.1
    done
    echo "qn520.exe did not start"
    return 1
}
refused_while_running() { # what the uninstaller and the installer do while the tool runs
    local before status
    before="$(files_of "$programs")"
    status=0
    uninstall_in 'C:\Program Files\QN520' || status=$?
    echo "uninstaller: exit status $status"
    [ "$status" -eq 2 ] || return 1
    [ "$(files_of "$programs")" = "$before" ] || { echo "the uninstaller changed files"; return 1; }
    "$wine" reg query "$key" >/dev/null 2>&1 || { echo "the uninstaller removed $key"; return 1; }
    status=0
    "$wine" "$installer" /S || status=$?
    echo "installer: exit status $status"
    [ "$status" -eq 2 ] || return 1
    [ "$(files_of "$programs")" = "$before" ] || { echo "the installer changed files"; return 1; }
}
stop_tool() {
    kill "$tool_pid" 2>/dev/null
    wait "$tool_pid" 2>/dev/null
    /usr/lib/wine/wineserver -k 2>/dev/null
    /usr/lib/wine/wineserver -w 2>/dev/null
    return 0
}

if [ -f "$installer" ] && [ -f "$old_installer" ]; then
    start_sim "$sim" --listen 127.0.0.1:0
    # For everyone (the default of /S for an administrator), over an older version, with
    # qn520-cli added to the system's PATH.
    check "installer: the older version /S installs into Program Files" \
        bash -c "'$wine' '$old_installer' /S && [ -f '$programs/retired.dll' ]"
    path_before="$(path_of "$system_environment")"
    check "installer: /S /AddToPath over it" "$wine" "$installer" /S /AddToPath
    check "installer: programs, libraries, guide, licences, Start menu, uninstall key, size" \
        installed "$programs" "$menu" "$key"
    check "installer: the upgrade leaves nothing of the older version" upgraded
    check "installer: qn520-cli's folder on the system's PATH, the rest kept" \
        test "$(path_of "$system_environment")" = "$path_before;C:\\Program Files\\QN520"
    check "installer: each program's manifest, version and icon" resources_of "$programs"
    check "installer: the programs and libraries stripped" stripped "$programs"
    check "installer: the programs run from Program Files" runs_from "$programs"
    check "installer: Help and F1 open the installed user guide" help_opens_guide "$programs"
    check "installer: qn520-cli.exe report writes the site's PDF" report_from "$programs"
    check "installer: qn520-cli.exe report without its platform fails on standard error" \
        report_fails_plainly "$programs"
    check "installer: the installed qn520-cli.exe loads the file the Linux tool writes" \
        load_installed "$programs"
    if start_tool "$programs"; then
        check "uninstaller and installer /S refuse while the tool runs (exit status 2), nothing changed" \
            refused_while_running
    else
        check "qn520.exe starts from Program Files" false
    fi
    stop_tool
    check "uninstaller: /S runs" uninstall_silently "$programs"
    check "uninstaller: no file, folder, Start menu entry or key left" \
        nothing_left "$programs" "$menu" "$key"
    check "uninstaller: the system's PATH as it was" \
        test "$(path_of "$system_environment")" = "$path_before"

    # For me: the user's programs folder and Start menu, HKCU, the user's PATH.
    "$wine" reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d 'C:\keep;C:\also' /f >/dev/null 2>&1
    check "installer: /S /CurrentUser /AddToPath installs for the user alone" \
        "$wine" "$installer" /S /CurrentUser /AddToPath
    check "installer for me: programs, Start menu, HKCU key, size" \
        installed "$user_programs" "$user_menu" "$user_key"
    check "installer for me: nothing for everyone" \
        bash -c "[ ! -e '$programs' ] && ! '$wine' reg query '$key' >/dev/null 2>&1"
    check "installer for me: qn520-cli's folder on the user's PATH, the rest kept" \
        test "$(path_of 'HKCU\Environment')" = "C:\\keep;C:\\also;$user_programs_win"
    check "installer for me: qn520-cli.exe runs by its name from PATH" \
        bash -c "/usr/lib/wine/wineserver -k; '$wine' cmd /c 'cd /d C:\\ && qn520-cli --version' | grep -q '^qn520-cli $version'"
    check "uninstaller for me: /S runs" uninstall_silently "$user_programs"
    check "uninstaller for me: no file, folder, Start menu entry or key left" \
        nothing_left "$user_programs" "$user_menu" "$user_key"
    check "uninstaller for me: the user's PATH as it was" \
        test "$(path_of 'HKCU\Environment')" = 'C:\keep;C:\also'
else
    check "installers $installer and $old_installer exist (scripts/package-windows.sh)" false
fi
# The zip's "QN520 Demo.cmd" starts the simulator on a loopback port and the window pointed at
# it, both from the folder where the zip was unpacked.
demo_starts() { # FOLDER
    local windows tool=""
    windows="$(winpath "$1")"
    "$wine" cmd /c "$windows\\QN520 Demo.cmd" || return 1
    for _ in $(seq 300); do
        tool="$(for p in $(pgrep -f 'qn520.exe --port 1=tcp://127.0.0.1:'); do
            tr '\0' ' ' <"/proc/$p/cmdline"; echo; done | grep -F "$windows\\qn520.exe" || true)"
        [ -n "$tool" ] && break
        sleep 0.1
    done
    echo "the tool: $tool"
    [ -n "$tool" ] || return 1
    for p in $(pgrep -f 'qn520-sim.exe --listen 127.0.0.1:0 --paced'); do
        tr '\0' ' ' <"/proc/$p/cmdline"
        echo
    done | grep -qF "$windows\\qn520-sim.exe"
}
if [ -f "$zip" ]; then
    unzip -q "$zip" -d "$work/zip"
    check "zip: the programs run from where it is unpacked" runs_from "$work/zip/qn520-$version"
    check "zip: Help and F1 open the user guide where it is unpacked" \
        help_opens_guide "$work/zip/qn520-$version"
    check "zip: qn520-cli.exe report writes the site's PDF" report_from "$work/zip/qn520-$version"
    check "zip: each program's manifest, version and icon" resources_of "$work/zip/qn520-$version"
    check "zip: the programs and libraries stripped" stripped "$work/zip/qn520-$version"
    check "zip: QN520 Demo.cmd starts the simulator and the tool pointed at it" \
        demo_starts "$work/zip/qn520-$version"
    /usr/lib/wine/wineserver -k 2>/dev/null
else
    check "zip $zip exists (scripts/package-windows.sh)" false
fi

echo "windows-e2e: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
