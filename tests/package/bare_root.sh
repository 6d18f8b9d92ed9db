# shellcheck shell=bash
# A bare Debian 12 root for the tests that meet the project as a newcomer
# does: debootstrap's minbase with a C compiler and pkg-config, made once and
# kept as a tar in the machine's cache (outside the clone, so every clone and
# CI run reuses it), unpacked fresh for each test. Sourced; the caller
# defines pass, fail and finish, and calls bare_root_cleanup when it ends.
#
#   bare_root_unpack ROOT [TAR]   a fresh root at ROOT (from TAR, a root this
#                           made and kept, else the bare one), mounted, apt ready
#   in_root COMMAND...      COMMAND in the root (limit=SECONDS, default 120)
#   bare_root_cleanup       undo the mounts of every root made

bare_suite=bookworm
bare_extra=gcc,libc6-dev,pkgconf
bare_cache=${ORPHY_CACHE:-/var/cache/orphy}/bare
bare_base=$bare_cache/$bare_suite-minbase-${bare_extra//,/-}.tar
bare_roots=()

# The mirror this machine's apt uses.
bare_mirror() {
  local mirror
  mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p; s/^deb \(\[[^]]*\] \)\?\(http[^ ]*\) .*/\2/p' \
    /etc/apt/sources.list /etc/apt/sources.list.d/*.sources 2>/dev/null | grep -v security | sed -n 1p)
  echo "${mirror:-http://deb.debian.org/debian}"
}

bare_root_mounts() {  # bare_root_mounts [ROOT]: its mounts (else every root's), innermost first
  local where
  local -a roots=("$@")
  [ $# -gt 0 ] || roots=("${bare_roots[@]}")
  for where in "${roots[@]}"; do
    findmnt -rn -o TARGET | grep -F "$where/"
  done | sort -ru
}

bare_root_cleanup() {
  local target
  for target in $(bare_root_mounts); do
    umount "$target" 2>/dev/null || umount -l "$target" 2>/dev/null
  done
}

in_root() {  # the root is the caller's $root
  # shellcheck disable=SC2154
  timeout "${limit:-120}" chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}

bare_root_unpack() {  # bare_root_unpack ROOT [TAR]
  local where=$1 from=${2:-$bare_base} mirror
  bare_roots+=("$where")
  [ "$(id -u)" -eq 0 ] || { fail "needs root for chroot and mount"; return 1; }
  mkdir -p "$bare_cache/apt-archives"
  if [ -n "$(bare_root_mounts "$where")" ]; then
    bare_root_cleanup
    [ -z "$(bare_root_mounts "$where")" ] || { fail "still mounted from an earlier run: $(bare_root_mounts "$where")"; return 1; }
  fi
  mirror=$(bare_mirror)
  if [ ! -f "$bare_base" ]; then
    echo "making $bare_base with debootstrap from $mirror (once a machine)"
    rm -rf "$bare_cache/base-root"
    if timeout 1500 debootstrap --variant=minbase --include="$bare_extra" "$bare_suite" "$bare_cache/base-root" \
         "$mirror" >"$bare_cache/debootstrap.log" 2>&1 &&
       tar -C "$bare_cache/base-root" -cf "$bare_base.part" . && mv "$bare_base.part" "$bare_base"; then
      rm -rf "$bare_cache/base-root"
    else
      tail -n 20 "$bare_cache/debootstrap.log"
      fail "debootstrap $bare_suite (log: $bare_cache/debootstrap.log)"
      return 1
    fi
  fi
  rm -rf "$where"
  mkdir -p "$where"
  tar -C "$where" -xf "$from" || { fail "unpack $from"; return 1; }
  mkdir -p "$where/var/cache/apt/archives"
  if ! { mount -t proc proc "$where/proc" &&
          mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$where/dev/pts" &&
          mount --bind "$where/dev/pts/ptmx" "$where/dev/ptmx" &&
          mount --bind "$bare_cache/apt-archives" "$where/var/cache/apt/archives"; }; then
    fail "mount proc, devpts and the apt cache in the root"
    return 1
  fi
  cp /etc/resolv.conf "$where/etc/resolv.conf" 2>/dev/null
  # A throwaway root: dpkg need not wait for each file to reach the disk.
  echo force-unsafe-io >"$where/etc/dpkg/dpkg.cfg.d/unsafe-io"
  # How this machine reaches the registries: its own certificate authorities
  # (ca-certificates takes them in when installed) and npm's settings.
  if compgen -G '/usr/local/share/ca-certificates/*' >/dev/null; then
    mkdir -p "$where/usr/local/share/ca-certificates"
    cp -r /usr/local/share/ca-certificates/. "$where/usr/local/share/ca-certificates/"
    [ -d "$where/etc/ssl/certs" ] && cp /etc/ssl/certs/ca-certificates.crt "$where/etc/ssl/certs/" 2>/dev/null
  fi
  [ -f /etc/npmrc ] && cp /etc/npmrc "$where/etc/npmrc"
  [ -f /usr/etc/npmrc ] && mkdir -p "$where/usr/etc" && cp /usr/etc/npmrc "$where/usr/etc/npmrc"
  # The same archive as this machine's apt, updates and security included.
  rm -f "$where/etc/apt/sources.list"
  cp /etc/apt/sources.list.d/*.sources "$where/etc/apt/sources.list.d/" 2>/dev/null ||
    printf 'deb %s %s main\n' "$mirror" "$bare_suite" >"$where/etc/apt/sources.list"
}

bare_root_keep() {  # bare_root_keep ROOT TAR: ROOT, unmounted, kept as TAR
  local where=$1 tar=$2
  bare_root_cleanup
  tar -C "$where" --exclude=./proc/* --exclude=./dev/pts/* --exclude=./var/cache/apt/archives/* -cf "$tar.part" . &&
    mv "$tar.part" "$tar"
}
