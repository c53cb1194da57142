#!/usr/bin/env bash
# A fresh Debian 12 machine in a directory, for checking that CI and each of
# its scripts pass on a machine that has installed nothing yet (as root; it
# needs debootstrap, which it installs).
#
#   scripts/fresh-root.sh create BASE
#       debootstrap a minimal bookworm into BASE, with the tools a new
#       development machine of this project has (the compilers, CMake,
#       GoogleTest, clang-format and clang-tidy, git) and nothing of what
#       the scripts install themselves.
#   scripts/fresh-root.sh run BASE NAME CPUS COMMAND...
#       on a copy of BASE (an overlay in build-fresh/NAME, BASE stays as it
#       is), clones this repository's HEAD to /work/main, copies ../shared
#       beside it when it exists, and runs COMMAND there pinned to CPUS
#       (taskset list) as CI runs it: CI=true, no standard input. The output
#       goes to build-fresh/NAME.log, whose last line gives the exit code and
#       the seconds taken.
#
# For example, the CI budget on two cores and one script alone, first:
#   scripts/fresh-root.sh create /var/tmp/bookworm
#   scripts/fresh-root.sh run /var/tmp/bookworm ci 0,1 bash .ci/run
#   scripts/fresh-root.sh run /var/tmp/bookworm arm 2,3 scripts/test-arm64.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "$0 needs root (debootstrap, mount, chroot)" >&2 && exit 1; }
usage() {
  echo "usage: $0 create BASE | run BASE NAME CPUS COMMAND..." >&2
  exit 2
}
[ $# -ge 2 ] || usage
action=$1
base=$(realpath -m "$2")
shift 2

# The tools of a new machine, as the project's scripts expect to find them.
new_machine=(build-essential g++ cmake make git ca-certificates googletest libgtest-dev
  libgmock-dev libbenchmark-dev clang-14 clang-format clang-tidy pkg-config python3 strace time
  systemd man-db dpkg-dev util-linux procps file xz-utils unzip)

case $action in
  create)
    "$top/scripts/need-packages.sh" debootstrap
    debootstrap --variant=minbase bookworm "$base" http://deb.debian.org/debian
    rm -f "$base/etc/apt/sources.list"
    cat >"$base/etc/apt/sources.list.d/debian.sources" <<'EOF'
Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    cp /etc/resolv.conf "$base/etc/resolv.conf"
    chroot "$base" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
      sh -c "apt-get update -qq && apt-get install -y -qq --no-install-recommends ${new_machine[*]}"
    echo "fresh root in $base"
    ;;
  run)
    [ $# -ge 3 ] || usage
    name=$1 cpus=$2
    shift 2
    [ -x "$base/usr/bin/apt-get" ] || { echo "$base is no root made by '$0 create'" >&2 && exit 1; }
    work="$top/build-fresh/$name"
    root="$work/root"
    release() {
      for mount in dev/shm dev sys proc ""; do umount -l "$root/$mount" 2>/dev/null || true; done
    }
    release
    rm -rf "$work"
    mkdir -p "$work/upper" "$work/scratch" "$root"
    mount -t overlay overlay -o "lowerdir=$base,upperdir=$work/upper,workdir=$work/scratch" "$root"
    trap release EXIT
    mkdir -p "$root/work"
    git clone -q "$top" "$root/work/main"
    if [ -d "$top/../shared" ]; then
      cp -r "$top/../shared" "$root/work/shared"
      chmod -R a-w "$root/work/shared"
    fi
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs shm "$root/dev/shm"
    log="$top/build-fresh/$name.log"
    started=$SECONDS
    code=0
    taskset -c "$cpus" chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 CI=true \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      bash -c 'cd /work/main && "$@"' fresh-root "$@" </dev/null >"$log" 2>&1 || code=$?
    echo "=== $name: exit $code after $((SECONDS - started)) s" | tee -a "$log"
    exit $code
    ;;
  *) usage ;;
esac
