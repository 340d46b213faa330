#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that tools/install_deps.sh is all a fresh Debian needs: a new minimal root
# (debootstrap --variant=minbase RELEASE), a clone of this checkout's HEAD in it, then
# tools/install_deps.sh and the CMake configure step inside it.
#   bash tools/fresh_machine_check.sh [bookworm|trixie] [--full|--core]
# RELEASE is bookworm (Debian 12, the default) or trixie (Debian 13). With --full the README's
# whole test command (bash tools/test.sh) runs there instead of the configure step alone; with
# --core the Qt-free core and its tests are built with that release's compiler and run (all but
# the long season seeds, which the test command and the sanitizer build run).
# Runs as root; the root, its mounts and the clone are removed at the end whatever happens.
# Environment: VELK_DEBIAN_MIRROR (default http://deb.debian.org/debian), VELK_APT_CACHE (a
# folder kept between runs for the downloaded packages, so a later run downloads nothing it
# already has; default none).
set -euo pipefail
cd "$(dirname "$0")/.."
release=bookworm
mode=configure
for arg in "$@"; do
  case "$arg" in
    bookworm | trixie) release="$arg" ;;
    --full) mode=full ;;
    --core) mode=core ;;
    *) echo "usage: $0 [bookworm|trixie] [--full|--core]" >&2; exit 2 ;;
  esac
done
mirror="${VELK_DEBIAN_MIRROR:-http://deb.debian.org/debian}"

root="$(mktemp -d /var/tmp/velk-fresh.XXXXXX)"
mounted=()
cleanup() {
  local n p
  # Whatever still runs inside the root (after a timeout) is ended first, by its id.
  for p in /proc/[0-9]*; do
    if [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ]; then kill -9 "${p#/proc/}" 2>/dev/null || true; fi
  done
  for ((n = ${#mounted[@]} - 1; n >= 0; n--)); do
    umount -l "${mounted[$n]}" 2>/dev/null || true
  done
  # Only remove the root once nothing is mounted in it any more.
  if ! grep -q " $root/" /proc/mounts; then rm -rf "$root"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mount_in() {  # mount_in ARGS... TARGET
  mount "$@"
  mounted+=("${!#}")
}

started=$SECONDS
cache=()
if [ -n "${VELK_APT_CACHE:-}" ]; then
  mkdir -p "$VELK_APT_CACHE/debootstrap" "$VELK_APT_CACHE/archives"
  cache=(--cache-dir="$(realpath "$VELK_APT_CACHE/debootstrap")")
fi
echo "-- debootstrap --variant=minbase $release into $root"
debootstrap "${cache[@]}" --variant=minbase "$release" "$root" "$mirror" >"$root.log" 2>&1 ||
  { tail -n 20 "$root.log"; rm -f "$root.log"; exit 1; }
rm -f "$root.log"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# No service a package brings starts inside the root (a database, a broker).
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
# A root thrown away at the end needs no sync after every file dpkg writes.
echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/velk-unsafe-io"
mount_in -t proc proc "$root/proc"
mount_in -t sysfs sys "$root/sys"
mount_in --bind /dev "$root/dev"
mount_in -t devpts devpts "$root/dev/pts"
mount_in -t tmpfs tmpfs "$root/dev/shm"
if [ -n "${VELK_APT_CACHE:-}" ]; then
  mount_in --bind "$VELK_APT_CACHE/archives" "$root/var/cache/apt/archives"
  # Packages stay in the cache after they are installed.
  echo 'Binary::apt::APT::Keep-Downloaded-Packages "true";' >"$root/etc/apt/apt.conf.d/90keep"
fi

echo "-- clone of $(git rev-parse --short HEAD)"
git clone -q --no-hardlinks "$PWD" "$root/root/velk"
git -C "$root/root/velk" checkout -q "$(git rev-parse HEAD)"

case "$mode" in
  full) step='bash tools/test.sh' ;;
  core)
    step='bash tools/install_deps.sh --core && g++ --version | head -n 1 &&
      cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELK_CORE_ONLY=ON \
        -DVELK_BENCH=OFF >/dev/null && cmake --build build --parallel "$(nproc)" &&
      ctest --test-dir build --output-on-failure --parallel "$(nproc)" -E SeasonSeeds' ;;
  *) step='bash tools/install_deps.sh && cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo' ;;
esac
echo "-- in the fresh root: $step"
chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
  bash -c "cd /root/velk && $step"
echo "-- fresh machine check ($release, $mode) passed in $((SECONDS - started)) s"
