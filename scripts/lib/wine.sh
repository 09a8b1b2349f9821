# One Wine prefix with a virtual display of its own, kept in the folder $wine_folder.

wine_folder=${CORVANTIS_WINE:-$build/wine}
export CORVANTIS_WINE=$wine_folder WINEPREFIX=$wine_folder/prefix WINEDEBUG=${WINEDEBUG:--all} LC_ALL=C.UTF-8
export WINEDLLOVERRIDES='mscoree,mshtml,winemenubuilder.exe=d'
mkdir -p "$wine_folder"

# Debian's Wine has no preloader, so one process in some thousands finds its heap, placed at random, on the address of
# Windows' shared user data, and fails to start. Tests start thousands: they go without the randomness where they may.
fixed_layout=(setarch --addr-no-randomize)
"${fixed_layout[@]}" true 2>/dev/null || fixed_layout=()

# wine_loader PROGRAM: the loader of the program's bitness. With 32-bit Wine installed, Debian's `wine` is the 32-bit
# loader, which hands a 64-bit program to a process of its own: a signal sent to `wine` would never reach the program.
wine_loader() {
    local machine
    machine=$(od -An -tx2 -j "$(($(od -An -tu4 -j 60 -N 4 "$1") + 4))" -N 2 "$1" 2>/dev/null | tr -d ' ')
    if [[ $machine == 8664 && -x /usr/lib/wine/wine64 ]]; then
        echo /usr/lib/wine/wine64
    else
        echo wine
    fi
}

display_runs() {
    [[ -s $wine_folder/xvfb.pid && $(ps -o stat=,comm= -p "$(<"$wine_folder/xvfb.pid")") == [^Z]*Xvfb ]]
}

start_display() {
    rm -f "$wine_folder/ready"
    mkfifo "$wine_folder/ready"
    setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$wine_folder/ready" &
    echo $! >"$wine_folder/xvfb.pid"
    local number
    read -r number <"$wine_folder/ready"
    echo ":$number" >"$wine_folder/display"
}

boot_wine() {
    start_display
    export DISPLAY=$(<"$wine_folder/display")
    mkdir -p "$WINEPREFIX"
    wineserver -k || true
    wineserver -w
    setsid wineserver -p
    setsid -w wineboot
    # A program that crashes must end, not wait for a click.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
    # The display has no window manager, for whose answers Wine would wait two seconds at a time.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
}

boot_wine_once() {
    display_runs || step "Starting Wine" "$wine_folder/boot.log" boot_wine
}

# Wine keeps running until stop_wine, so that each program starts in a tenth of a second.
start_wine() {
    locked "$wine_folder/lock" boot_wine_once
    export DISPLAY=$(<"$wine_folder/display")
}

stop_wine() {
    if [[ -d $WINEPREFIX ]]; then
        wineserver -k || true
        wineserver -w
    fi
    if display_runs; then
        # Whoever stops Wine may take every process of the prefix to have ended, the display with them.
        local display
        display=$(<"$wine_folder/xvfb.pid")
        kill "$display"
        timeout 10 tail --pid="$display" -s 0.1 -f /dev/null || true
    fi
    rm -f "$wine_folder/xvfb.pid"
}
