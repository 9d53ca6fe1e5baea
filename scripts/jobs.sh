# Sourced by the scripts: how many jobs builds and test runs take at once, and
# the compiler cache that the builds of one tree share.
# SDK_JOBS sets the jobs; by default, the machine's cores.
SDK_JOBS="${SDK_JOBS:-$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)}"
export SDK_JOBS

# The same sources are compiled with the same flags by several builds (the
# default build and the GDI comparison's, the release build and the library
# alone): ccache, where installed, compiles each once. Its cache lives in the
# tree's build folder, never in the user's home. SDK_CCACHE=0 turns it off.
if [ "${SDK_CCACHE:-1}" != "0" ] && command -v ccache >/dev/null 2>&1; then
    export CCACHE_DIR="${CCACHE_DIR:-$PWD/build/ccache}"
    export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
    # Paths below the tree are hashed relative to it and the build folder is
    # left out of the hash, so that a second build folder with the same flags
    # (the Linux half of the Windows comparisons, the library-only builds)
    # takes the objects of the first instead of compiling them again.
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
    export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
    export CMAKE_C_COMPILER_LAUNCHER=ccache
    export CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
