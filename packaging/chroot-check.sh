#!/usr/bin/env bash
# Installs the package on a fresh Debian 12 (a minimal debootstrap chroot)
# as an administrator would, and checks what it finds: apt pulls exactly the
# runtime libraries the Depends field names, the commands run there, and
# apt remove leaves none of the package's files.
#
#   sudo packaging/chroot-check.sh build/station_VERSION_ARCH.deb [CHROOT-DIR]
#
# Needs root, debootstrap and Debian's package archive; the chroot (by
# default a new directory under /tmp) is kept for a later run, and /proc
# and /dev/pts are mounted in it only while the commands run. Exits
# non-zero on any fault.
set -euo pipefail

deb=$(readlink -f "${1:?usage: chroot-check.sh PACKAGE.deb [CHROOT-DIR]}")
root=${2:-$(mktemp -d /tmp/station-chroot-XXXXXX)}
[ "$(id -u)" -eq 0 ] || { echo "chroot-check: needs root" >&2; exit 2; }
command -v debootstrap >/dev/null || { echo "chroot-check: needs debootstrap (apt-get install debootstrap)" >&2; exit 2; }

if [ ! -x "$root/usr/bin/apt-get" ]; then
  echo "=== debootstrap bookworm (minbase) into $root"
  debootstrap --variant=minbase bookworm "$root" >"$root.debootstrap.log" 2>&1 ||
    { tail -20 "$root.debootstrap.log" >&2; exit 1; }
fi
mount -t proc proc "$root/proc"
mount -t devpts devpts "$root/dev/pts"
trap 'umount "$root/dev/pts" "$root/proc"' EXIT
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
fail() { echo "chroot-check: $*" >&2; exit 1; }

cp "$deb" "$root/tmp/station.deb"
# Every file the system has outside what apt and the logs change anyway.
files() {
  (cd "$root" && find . -xdev \( -path ./proc -o -path ./tmp -o -path ./var/cache -o -path ./var/lib/apt \
     -o -path ./var/lib/dpkg -o -path ./var/log \) -prune -o -print | sort)
}
in_root apt-get update -qq
files >"$root.before"
in_root dpkg-query -W -f='${Package}\n' | sort >"$root.packages-before"

echo "=== apt install ./station.deb"
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /tmp/station.deb >/dev/null
in_root dpkg-query -W -f='${Package}\n' | sort >"$root.packages-after"
pulled=$(comm -13 "$root.packages-before" "$root.packages-after" | grep -vx station | tr '\n' ' ')
depends=$(dpkg-deb -f "$deb" Depends | sed 's/ ([^)]*)//g; s/, /\n/g' | sort)
missing=$(comm -23 <(echo "$depends") "$root.packages-before" | tr '\n' ' ')
echo "pulled: $pulled"
echo "named in Depends and not there before: $missing"
[ "$pulled" = "$missing" ] || fail "apt pulled other packages than the missing libraries of Depends"

echo "=== the commands"
in_root station --version
in_root station-query /usr/share/station/demo --format csv --form 1002 1002:5:::1371 >/dev/null ||
  fail "station-query on the demo"
set +e
said=$(in_root station 2>&1)
status=$?
set -e
[ "$status" -eq 1 ] || fail "station without an archive: exit status $status, not 1"
echo "$said" | grep -q "name the archive" || fail "station without an archive did not say how to name one: $said"
in_root man -l /usr/share/man/man1/station.1.gz >/dev/null 2>&1 || true # man-db is not on minbase

echo "=== apt remove station"
in_root env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq station >/dev/null
state=$(in_root dpkg-query -W -f='${Status}' station 2>/dev/null || true)
case "$state" in "" | *not-installed) ;; *) fail "after apt remove dpkg still has station as: $state" ;; esac
in_root env DEBIAN_FRONTEND=noninteractive apt-get autoremove -y -qq >/dev/null
files >"$root.after"
if ! diff "$root.before" "$root.after" >"$root.diff"; then
  cat "$root.diff" >&2
  fail "the system's files differ after install and remove"
fi
echo "chroot-check: installed, ran and removed in $root; nothing is left"
