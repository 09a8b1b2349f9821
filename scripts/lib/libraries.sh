# Cross-builds the libraries of scripts/recipes/ from Debian's source packages, each into a folder of its own in the
# cache. The folder's name holds a digest of the recipe and of those it needs, so an edited recipe is built again.
#
# A recipe sets `package` (the source package, if there is one) and `needs` (other recipes), and defines `recipe`,
# which runs in the unpacked source and installs into $prefix.
#
# The libraries are built for x86-64, and those of libraries_32bit for i686 too, into folders named apart:
# use_architecture chooses which.

# What the 32-bit programs link: the scan worker for 32-bit drivers, its layers' unit suites and the simulators.
libraries_32bit=(googletest headers jsoncpp libjpeg libpng libtiff openjpeg openssl zlib zstd)

# use_architecture x86_64|i686
use_architecture() {
    architecture=$1
    triplet=$architecture-w64-mingw32
    cc=$triplet-gcc-posix
    toolchain=$root/cmake/mingw-w64.cmake
    folder_tag=''
    if [[ $architecture == i686 ]]; then
        toolchain=$root/cmake/mingw-w64-i686.cmake
        folder_tag=-i686
    fi
}
use_architecture x86_64

# Whether this machine can build the 32-bit programs at all.
has_32bit_compiler() { command -v i686-w64-mingw32-g++-posix >/dev/null; }
apt_folder=$cache/apt
apt_options=(-o Dir::Etc::sourcelist=/dev/null -o "Dir::Etc::sourceparts=$apt_folder/sources"
    -o "Dir::State::lists=$apt_folder/lists" -o "Dir::Cache=$apt_folder/cache" -o "APT::Sandbox::User=$(id -un)")

all_libraries() {
    if [[ $architecture == i686 ]]; then
        printf '%s\n' "${libraries_32bit[@]}"
    else
        basename -s .sh "$root"/scripts/recipes/*.sh
    fi
}

load_recipe() {
    package='' needs=()
    source "$root/scripts/recipes/$1.sh"
}

# library_folders NAME...
library_folders() (
    for name; do
        load_recipe "$name"
        digest=$({
            cat "$root/scripts/recipes/$name.sh"
            library_folders "${needs[@]}" | sed 's|.*/||'
        } | sha256sum)
        echo "$cache/libraries/$name$folder_tag-${digest:0:12}"
    done
)

# A private list of source packages, derived from the machine's Debian sources, which stay as they are.
update_source_list() {
    [[ -z $(find "$apt_folder/updated" -mmin -60 2>/dev/null) ]] || return 0
    mkdir -p "$apt_folder"/{sources,lists/partial,cache}
    local file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.{list,sources}; do
        grep -qs debian "$file" || continue
        sed -E '/^deb-src/d; s/^deb /deb-src /; s/^Types:.*/Types: deb-src/' "$file" >"$apt_folder/sources/${file##*/}"
    done
    apt-get "${apt_options[@]}" update
    touch "$apt_folder/updated"
}

# A mirror can list a version that it does not have, so the versions are tried from the newest down.
unpack_source() {
    locked "$cache/apt.lock" update_source_list
    local version
    for version in $(apt-cache "${apt_options[@]}" madison "$1" | awk -F ' *[|] *' '/Sources$/ { print $2 }' |
        sort -urV); do
        if apt-get "${apt_options[@]}" source "$1=$version"; then
            cd "$(dirname */debian)"
            return
        fi
    done
    fail "no version of the source package $1 could be fetched"
}

# cmake_configure SOURCE_FOLDER [OPTION...]: configures a static release build in _build.
cmake_configure() {
    local folders
    folders=$(library_folders "${needs[@]}")
    export PKG_CONFIG_LIBDIR=$(sed 's|$|/lib/pkgconfig|' <<<"$folders" | paste -sd :)
    cmake -G Ninja -S "$1" -B _build --toolchain "$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR:PATH=lib \
        -DCMAKE_PREFIX_PATH="$(paste -sd ';' <<<"$folders")" -DCMAKE_EXE_LINKER_FLAGS=-static "${@:2}"
}

# cmake_install SOURCE_FOLDER [OPTION...]: the whole recipe of a library with an ordinary CMake build.
cmake_install() {
    cmake_configure "$@"
    cmake --build _build -j "$jobs"
    cmake --install _build
}

run_recipe() {
    local work=$prefix.work
    rm -rf "$prefix" "$work"
    mkdir -p "$prefix"/{include,lib} "$work"
    cd "$work"
    [[ -z $package ]] || unpack_source "$package"
    recipe
    rm -rf "$work"
    touch "$prefix/.complete"
}

run_recipe_once() {
    [[ -e $prefix/.complete ]] || step "Building $1 ($architecture)" "$cache/logs/$1$folder_tag.log" run_recipe
}

build_library() (
    load_recipe "$1"
    prefix=$(library_folders "$1")
    [[ ! -e $prefix/.complete ]] || return 0
    for needed in "${needs[@]}"; do
        build_library "$needed"
    done
    locked "$prefix.lock" run_recipe_once "$1"
)

# All at once: the locks put each library after those that it needs.
build_libraries() {
    mkdir -p "$cache/libraries"
    local name builder builders=() failed=0
    for name in $(all_libraries); do
        build_library "$name" &
        builders+=($!)
    done
    for builder in "${builders[@]}"; do
        wait "$builder" || failed=1
    done
    return $failed
}
