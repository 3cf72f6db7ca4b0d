# Sourced by run.sh and test.sh: makes sure the Debian packages the build
# needs are installed. As root it installs what is missing; otherwise it
# prints the exact apt line and stops.
STATION_PACKAGES=(
  build-essential cmake pkg-config
  googletest libgtest-dev libgmock-dev
  libunibilium-dev libvterm-dev
  libpng-dev libfribidi-dev python3
  # The query history's JSON Lines (header only: nothing at run time).
  nlohmann-json3-dev
  # The package test: cpack's dependencies (dpkg-shlibdeps), the manual
  # pages formatted with man, the package held to lintian.
  dpkg-dev man-db lintian
)

ensure_deps() {
  local missing=()
  for p in "${STATION_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}"
  else
    echo "Missing Debian packages. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
}

# The number of build and test jobs: JOBS when set, else one per core,
# leaving one core free on machines of more than two.
build_jobs() {
  if [ -n "${JOBS:-}" ]; then
    if ! [[ "$JOBS" =~ ^[1-9][0-9]*$ ]]; then
      echo "JOBS must be a positive number, not '$JOBS'" >&2
      exit 2
    fi
    echo "$JOBS"
    return
  fi
  local cores
  cores=$(nproc 2>/dev/null || echo 2)
  if [ "$cores" -gt 2 ]; then
    echo $((cores - 1))
  else
    echo "$cores"
  fi
}
