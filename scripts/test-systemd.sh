#!/usr/bin/env bash
# The example systemd units (packaging/systemd) under a real systemd: it boots
# in namespaces of its own, on an overlay of this machine's root that is
# thrown away at the end, and starts the units as a sysop would after copying
# them to /etc/systemd/system:
#   - unedited, with no user bbs: the run fails with the program's own error
#     line, not with systemd's status 217/USER;
#   - with the user bbs owning the board: the bulletin and the history file
#     are written, and a replaced bulletin keeps its group, under all of the
#     service's hardening (the system call filter included);
#   - the path unit starts the service when the board writes its caller log;
#   - a template instance writes its own board's bulletin;
#   - a board under /home works with ProtectHome=read-only, as SYSOP.md says.
# Needs root (namespaces, mounts). A machine that cannot boot systemd so (no
# root, no overlay file system, a container that forbids the namespaces) is
# told and skipped; a unit that fails once systemd runs fails the script.
# Builds last10ca into build-systemd/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
skip() {
  echo "systemd units: SKIPPED: $*" >&2
  exit 0
}
[ "$(id -u)" -eq 0 ] || skip "booting systemd in namespaces of its own needs root"
"$top/scripts/need-packages.sh" @build systemd util-linux
build="$top/build-systemd"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DLAST10CA_WERROR="${LAST10CA_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target last10ca make_sample_host >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/last10ca-systemd.XXXXXX")
root="$work/root"
mkdir "$root"
booted=""
cleanup() {
  [ -z "$booted" ] || kill -9 "$booted" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# PID 1 of the new namespaces mounts the overlay and boots systemd on it; the
# mounts end with its mount namespace.
cat >"$work/boot.sh" <<EOF
#!/bin/bash
set -e
mount --make-rprivate /
mount -t tmpfs tmpfs "$work/layers"
mkdir "$work/layers/upper" "$work/layers/work"
mount -t overlay overlay -o lowerdir=/,upperdir="$work/layers/upper",workdir="$work/layers/work" "$root"
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --rbind /dev "$root/dev"
mkdir -p "$root/srv/bbs/pce" "$root/srv/bbs/bulletins" "$root/srv/bbs/node2/bulletins"
cp "$build/src/last10ca" "$root/usr/bin/last10ca"
"$build/tools/make_sample_host" "$root/srv/bbs/pce" >/dev/null
"$build/tools/make_sample_host" "$root/srv/bbs/node2" >/dev/null
cp "$top"/packaging/systemd/last10ca* "$root/etc/systemd/system/"
exec chroot "$root" env container=last10ca-test /lib/systemd/systemd --system --unit=basic.target
EOF
chmod +x "$work/boot.sh"
mkdir "$work/layers"
unshare --fork --pid --mount --net --uts --ipc "$work/boot.sh" >"$work/boot.log" 2>&1 &
starter=$!

failures=0
fail() {
  echo "systemd units: $*" >&2
  failures=$((failures + 1))
}
# inside COMMAND...: runs COMMAND in the booted system, bounded to a minute.
inside() {
  timeout -k 5 60 nsenter -t "$booted" -m -p -u -i -n -r -w "$@"
}
for _ in $(seq 100); do
  booted=$(pgrep -P "$starter" -x systemd || true)
  [ -n "$booted" ] && break
  sleep 0.2
done
# "degraded" is the machine's own units; the units under test are started
# below, each on its own.
if [ -z "$booted" ] || ! state=$(inside systemctl is-system-running --wait) && [ "$state" != degraded ]; then
  cat "$work/boot.log" >&2
  skip "systemd did not boot in namespaces on this machine (${state:-no PID 1})"
fi

echo "=== unedited: no user bbs"
if inside systemctl start last10ca.service 2>/dev/null; then
  fail "last10ca.service ran without a user bbs and a directory it may write"
fi
status=$(inside systemctl show -p ExecMainStatus --value last10ca.service)
[ "$status" = 1 ] || fail "last10ca.service without a user bbs ended with status $status, not the program's 1"
line=$(inside journalctl -q -o cat _SYSTEMD_UNIT=last10ca.service | tail -n 1)
echo "$line"
[ "$line" = "last10ca: Path/File access error: PCEPATH.BAT (the current directory cannot be written)" ] ||
  fail "last10ca.service without a user bbs logged '$line'"

echo "=== the user bbs owns the board"
inside sh -c 'groupadd board && useradd --system -U -G board bbs && chown -R bbs:bbs /srv/bbs'
inside systemctl start last10ca.service || fail "last10ca.service failed for the user bbs"
for file in /srv/bbs/bulletins/LAST10CA.ANS /srv/bbs/pce/last10ca.dat; do
  inside test -f "$file" || fail "last10ca.service wrote no $file"
done
# A bulletin that the board reads through its group keeps that group when
# it is replaced: the replace changes the new file's group (chown), which
# the system call filter must let through.
inside sh -c 'chgrp board /srv/bbs/bulletins/LAST10CA.ANS && chmod 0640 /srv/bbs/bulletins/LAST10CA.ANS'
inside systemctl start last10ca.service || fail "last10ca.service failed on a bulletin of the group board"
kept=$(inside stat -c '%G %a' /srv/bbs/bulletins/LAST10CA.ANS)
[ "$kept" = "board 640" ] || fail "the replaced bulletin is '$kept', not 'board 640'"
inside journalctl -q -o cat _SYSTEMD_UNIT=last10ca.service | grep -v '^last10ca: Path/File access error: PCEPATH.BAT' |
  grep . && fail "last10ca.service logged more than the first run's line"

echo "=== the path unit"
inside systemctl enable --now last10ca.path 2>/dev/null
before=$(inside systemctl show -p ExecMainStartTimestampMonotonic --value last10ca.service)
inside sh -c 'cat /srv/bbs/pce/LASTCALL.DAT >/tmp/calls && cat /tmp/calls >/srv/bbs/pce/LASTCALL.DAT'
started=""
for _ in $(seq 50); do
  now=$(inside systemctl show -p ExecMainStartTimestampMonotonic --value last10ca.service)
  [ "$now" != "$before" ] && started=yes && break
  sleep 0.2
done
[ -n "$started" ] || fail "last10ca.path did not start last10ca.service when LASTCALL.DAT was written"

echo "=== a template instance"
inside systemctl start last10ca@node2.service || fail "last10ca@node2.service failed"
inside test -f /srv/bbs/node2/bulletins/LAST10CA.ANS || fail "last10ca@node2.service wrote no bulletin"

echo "=== a board under /home, with ProtectHome=read-only"
inside sh -c 'mkdir -p /home/sysop/pce/bulletins /etc/systemd/system/last10ca.service.d &&
  cp /srv/bbs/pce/*.DAT /home/sysop/pce/ && chown -R bbs:bbs /home/sysop'
inside sh -c 'cat >/etc/systemd/system/last10ca.service.d/home.conf' <<'EOF'
[Service]
Environment=pcexpress=/home/sysop/pce
WorkingDirectory=/home/sysop/pce/bulletins
ReadWritePaths=
ReadWritePaths=/home/sysop/pce /home/sysop/pce/bulletins
ProtectHome=read-only
EOF
inside systemctl daemon-reload
inside systemctl start last10ca.service || fail "last10ca.service failed for a board under /home"
inside test -f /home/sysop/pce/bulletins/LAST10CA.ANS || fail "no bulletin for the board under /home"

if [ "$failures" -ne 0 ]; then
  echo "systemd units: $failures problems" >&2
  exit 1
fi
echo "systemd units: a clear line without the user, the bulletin, its group kept, the path unit, a template instance and a board under /home, all under systemd $(inside systemctl --version | sed -n '1s/^systemd \([0-9]*\).*/\1/p')"
