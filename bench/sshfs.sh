#!/usr/bin/env bash
# A network file system on this machine for the table benchmarks: an SSH server listening on
# 127.0.0.1 only (its own configuration, host key and client key in a temporary folder, key
# login for the current user) and an sshfs mount of a folder through it, so that every read,
# write and flush of a program on the mount is a round trip to the server.
#
#   bench/sshfs.sh run <server-folder> <mount-point> <command> [args...]
#
# makes both folders when missing, mounts <server-folder> on <mount-point>, runs the command,
# and unmounts and stops the server however the command ends (its exit code is the script's).
# Environment: SSHFS_OPTS adds sshfs options (e.g. "cache=no" or "sshfs_debug"); SSHFS_LOG
# names a file for sshfs's own output (with sshfs_debug: one line per request it sends, each
# prefixed by the wall-clock time it was read, so that it can be cut at tablesteps' marks).
# Installs openssh-server and sshfs with apt-get when they are missing (as root). Not run by the
# tests.
set -euo pipefail

usage() {
  echo "usage: $0 run <server-folder> <mount-point> <command> [args...]" >&2
  exit 2
}
[ $# -ge 4 ] && [ "$1" = run ] || usage
server_dir=$(realpath -m "$2")
mount_point=$(realpath -m "$3")
shift 3

if ! command -v sshfs >/dev/null 2>&1 || [ ! -x /usr/sbin/sshd ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "$0: openssh-server and sshfs are missing; install them as root" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends openssh-server openssh-client sshfs
fi

state=$(mktemp -d "${TMPDIR:-/tmp}/tp-sshfs.XXXXXX")
sshd_pid=""
log_pid=""
mounted=0
finish() {
  if [ "$mounted" = 1 ]; then
    fusermount3 -u "$mount_point" 2>/dev/null || fusermount -u "$mount_point" 2>/dev/null || umount "$mount_point" || true
  fi
  if [ -n "$log_pid" ]; then wait "$log_pid" 2>/dev/null || true; fi
  if [ -n "$sshd_pid" ]; then
    kill "$sshd_pid" 2>/dev/null || true
    wait "$sshd_pid" 2>/dev/null || true
  fi
  rm -rf "$state"
}
trap finish EXIT

mkdir -p "$server_dir" "$mount_point"
# The privilege separation folder sshd insists on.
mkdir -p /run/sshd
chmod 0755 /run/sshd
ssh-keygen -q -t ed25519 -N "" -f "$state/host_key"
ssh-keygen -q -t ed25519 -N "" -f "$state/client_key"
cp "$state/client_key.pub" "$state/authorized_keys"
chmod 0600 "$state/authorized_keys"

# A free port on the loopback address.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$state/sshd_config" <<EOF
Port $port
ListenAddress 127.0.0.1
HostKey $state/host_key
PidFile $state/sshd.pid
AuthorizedKeysFile $state/authorized_keys
AllowUsers $(id -un)
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
UsePAM no
StrictModes no
X11Forwarding no
AllowTcpForwarding no
Subsystem sftp /usr/lib/openssh/sftp-server
EOF
/usr/sbin/sshd -D -e -f "$state/sshd_config" 2>"$state/sshd.log" &
sshd_pid=$!
for _ in $(seq 50); do
  if python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', $port), 0.2)" 2>/dev/null; then break; fi
  sleep 0.1
done

opts="IdentityFile=$state/client_key,Port=$port,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,LogLevel=ERROR"
[ -n "${SSHFS_OPTS:-}" ] && opts="$opts,$SSHFS_OPTS"
if [ -n "${SSHFS_LOG:-}" ]; then
  # In the foreground, so that its output can be stamped line by line.
  sshfs -f -o "$opts" "$(id -un)@127.0.0.1:$server_dir" "$mount_point" 2>&1 |
    python3 -u -c '
import sys, time
out = open(sys.argv[1], "w")
for line in sys.stdin:
    out.write("%.6f %s" % (time.time(), line))
    out.flush()
' "$SSHFS_LOG" &
  log_pid=$!
  for _ in $(seq 100); do mountpoint -q "$mount_point" && break; sleep 0.1; done
else
  sshfs -o "$opts" "$(id -un)@127.0.0.1:$server_dir" "$mount_point"
fi
mountpoint -q "$mount_point" || { echo "$0: the mount did not come up" >&2; cat "$state/sshd.log" >&2; exit 1; }
mounted=1

set +e
"$@"
rc=$?
set -e
exit $rc
