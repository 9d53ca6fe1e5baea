# Sourced by the scripts: how many jobs builds and test runs take at once.
# SDK_JOBS sets it; by default, the machine's cores.
SDK_JOBS="${SDK_JOBS:-$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)}"
export SDK_JOBS
