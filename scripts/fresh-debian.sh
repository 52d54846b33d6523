#!/usr/bin/env bash
# Runs a command of the checkout's in a fresh, minimal Debian system, as a
# newcomer who follows the README there would: by default the test command on
# Debian 13 (trixie).
#   fresh-debian.sh [release] [command ...]
#   fresh-debian.sh trixie bash scripts/test.sh
# The system is made with debootstrap from the Debian mirror this machine's
# apt already uses (or $TALVEX_DEBIAN_MIRROR), the checkout's files are copied
# in (committed or not, never ./build), and it is entered with bubblewrap,
# which pivots into it rather than chrooting (the reader makes namespaces of
# its own there, which the kernel refuses inside a chroot). The system is
# removed at the end, whatever the outcome; the command's status is returned.
# Needs root, or sudo; debootstrap and bubblewrap are installed when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
release="${1:-trixie}"
[ $# -gt 0 ] && shift
command=("$@")
[ ${#command[@]} -gt 0 ] || command=(bash scripts/test.sh)

if [ "$(id -u)" -ne 0 ]; then
  exec sudo --preserve-env=TALVEX_DEBIAN_MIRROR,TALVEX_FRESH_DIR bash "$0" "$release" "${command[@]}"
fi

need=()
command -v debootstrap >/dev/null || need+=(debootstrap)
command -v bwrap >/dev/null || need+=(bubblewrap)
command -v git >/dev/null || need+=(git)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${need[@]}"
fi

# The mirror apt already reaches: the first source that is not a security one.
mirror="${TALVEX_DEBIAN_MIRROR:-}"
if [ -z "$mirror" ]; then
  mirror=$(apt-cache policy 2>/dev/null |
    awk '$2 ~ /^https?:\/\// && $2 !~ /security/ { print $2; exit }')
fi
mirror="${mirror:-http://deb.debian.org/debian}"

parent="${TALVEX_FRESH_DIR:-/var/tmp}"
root=$(mktemp -d "$parent/talvex-debian-$release-XXXXXX")
# The system's / as on a real machine: readable by every user (mktemp made
# it root's alone, which a process that leaves root could not even cross).
chmod 0755 "$root"
cleanup() {
  # debootstrap mounts inside the system while it works; never remove
  # through a mount that is still there.
  findmnt -rn -o TARGET | grep -F "$root/" | sort -r | xargs -r -n1 umount -l || true
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT

echo "== debootstrap $release from $mirror into $root"
debootstrap --variant=minbase "$release" "$root" "$mirror"
cp /etc/resolv.conf "$root/etc/resolv.conf"
chmod 1777 "$root/tmp"

echo "== copying the checkout"
mkdir -p "$root/src/talvex"
git ls-files -z --cached --others --exclude-standard -- . ':!build' |
  tar --null --ignore-failed-read -T - -cf - | tar -C "$root/src/talvex" --no-same-owner -xf -

echo "== running in $release: ${command[*]}"
status=0
env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
  bwrap --bind "$root" / --dev /dev --bind /proc /proc --ro-bind /sys /sys \
    --die-with-parent --chdir /src/talvex -- "${command[@]}" || status=$?
echo "== $release: status $status"
exit "$status"
