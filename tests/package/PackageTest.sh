#!/usr/bin/env bash
# The Debian package on this machine: made from the build by scripts/package, installed, the
# member program run exactly as its unit runs it (service account, no display) and driven with
# cardclient, the service account kept from the programs and libraries, an upgrade over itself
# that keeps the installation's files, remove that keeps them and purge that leaves nothing.
# Needs root; skipped (status 77) without it, and on a machine that has the package or its
# account already. Whatever happens, the machine is left as it was found.
#   PackageTest.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
dir=/opt/cardinterface
unit=/lib/systemd/system/cardinterface.service

skip() {
  echo "package test skipped: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "it installs the package on this machine, which needs root"
state=$(dpkg-query -W -f='${db:Status-Status}' cardinterface 2>/dev/null || true)
[ -z "$state" ] || [ "$state" = not-installed ] || skip "the package cardinterface is on this machine ($state)"
[ ! -e "$dir" ] || skip "$dir exists"
! getent passwd cardinterface >/dev/null || skip "the user cardinterface exists"
! getent group cardinterface >/dev/null || skip "the group cardinterface exists"

work=$(mktemp -d)
pid=
installed=no
# dpkg removes /opt with the package when nothing else lies there.
opt_existed=no
[ -d /opt ] && opt_existed=yes
cleanup() {
  if [ -n "$pid" ]; then
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  if [ "$installed" = yes ]; then
    dpkg --purge cardinterface >/dev/null 2>&1 || true
    # None of these was there before the test.
    rm -rf "$dir"
    userdel cardinterface 2>/dev/null || true
    groupdel cardinterface 2>/dev/null || true
    [ "$opt_existed" = no ] || [ -d /opt ] || mkdir -m 755 /opt
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}
expect_eq() { # what actual expected
  [ "$2" = "$3" ] || fail "$1: '$2', expected '$3'"
}
as_service() {
  setpriv --reuid=cardinterface --regid=cardinterface --init-groups "$@"
}
unit_value() { # the unit's setting of the key
  sed -n "s/^$1=//p" "$unit"
}
listening() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

echo "== making the package"
deb=$("$source_dir/scripts/package" "$build_dir" | tail -n 1)
[ -f "$deb" ] || fail "scripts/package made no package"

echo "== installing $deb"
installed=yes
dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }

account=$(getent passwd cardinterface) || fail "no user cardinterface"
IFS=: read -r _ _ uid gid _ home shell <<<"$account"
[ "$uid" -lt 1000 ] || fail "cardinterface is no system user (uid $uid)"
expect_eq "the user's group" "$(getent group "$gid" | cut -d: -f1)" cardinterface
expect_eq "the user's home" "$home" /nonexistent
expect_eq "the user's shell" "$shell" /usr/sbin/nologin
[ ! -e /nonexistent ] || fail "/nonexistent was made"

expect_eq "$dir" "$(stat -c '%U:%G %a' "$dir")" "root:cardinterface 3775"
programs=(cardinterface doorlockinterface policeinterface cardclient makeclientdb)
libraries=(librfl32.so libdoorlock.so libpolice.so librfl32-pcsc.so simulator/librfl32.so simulator/libdoorlock.so
  simulator/libpolice.so)
for file in "${programs[@]}"; do
  expect_eq "$file" "$(stat -c '%U:%G %a' "$dir/$file")" "root:root 755"
done
for file in "${libraries[@]}" Install.ini schema.sql sdk/doorlock_device.h sdk/police_device.h sdk/README.md; do
  expect_eq "$file" "$(stat -c '%U:%G %a' "$dir/$file")" "root:root 644"
done
for folder in simulator sdk; do
  expect_eq "$folder" "$(stat -c '%U:%G %a' "$dir/$folder")" "root:root 755"
done
for library in librfl32.so libdoorlock.so libpolice.so; do
  cmp -s "$dir/$library" "$dir/simulator/$library" || fail "$library is not the simulated one"
done
expect_eq "Client.mdb" "$(stat -c '%U:%G %a' "$dir/Client.mdb")" "cardinterface:cardinterface 664"
expect_eq "Client.mdb's tables" "$(sqlite3 "$dir/Client.mdb" .tables | tr -s ' \n' ' ' | sed 's/ $//')" \
  "T_IssueCardRecord T_Room"
for file in /lib/systemd/system/{cardinterface,doorlockinterface,policeinterface}.service \
  /usr/share/applications/{cardinterface,doorlockinterface,policeinterface}.desktop \
  /usr/share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128}/apps/cardinterface.png \
  /usr/share/doc/cardinterface/{copyright,changelog.gz,README.md}; do
  [ -f "$file" ] || fail "$file is missing"
done
[ ! -e /etc/systemd/system/multi-user.target.wants/cardinterface.service ] || fail "the unit was enabled"

echo "== the member program as its unit runs it"
port=
for candidate in $(shuf -i 20000-32000 -n 50); do
  listening "$candidate" || {
    port=$candidate
    break
  }
done
[ -n "$port" ] || fail "no free port"
printf '[SysOption]\r\nMemberPortNo=%s\r\n' "$port" >"$dir/Option.ini"
user=$(unit_value User)
group=$(unit_value Group)
mask=$(unit_value UMask)
read -r -a environment <<<"$(unit_value Environment)"
read -r -a command <<<"$(unit_value ExecStart)"
expect_eq "the unit's user" "$user:$group" cardinterface:cardinterface
expect_eq "the unit's program" "${command[*]}" "$dir/cardinterface"
(
  cd /
  umask "$mask"
  exec setpriv --reuid="$user" --regid="$group" --init-groups env -i PATH=/usr/bin:/bin HOME="$home" USER="$user" \
    LOGNAME="$user" SHELL="$shell" "${environment[@]}" "${command[@]}"
) </dev/null >"$work/program.out" 2>&1 &
pid=$!
for _ in $(seq 300); do
  listening "$port" && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/program.out"; fail "the program ended during start-up"; }
  sleep 0.1
done
listening "$port" || fail "the program does not listen on port $port"

reply='<DoorResponse><RequestID></RequestID><ResultCode>200</ResultCode><ResultMessage>%s</ResultMessage><CardNo>12345678</CardNo><ExpireDate></ExpireDate><GuestName></GuestName><Score></Score><Password></Password></DoorResponse>'
# shellcheck disable=SC2059
expect_eq "write" "$("$dir/cardclient" --port "$port" write 12345678)" "$(printf "$reply" 写卡成功)"
# shellcheck disable=SC2059
expect_eq "read" "$("$dir/cardclient" --port "$port" read)" "$(printf "$reply" 读卡成功)"
logs=("$dir"/*.LOG)
if [ ${#logs[@]} -ne 1 ] || [ ! -f "${logs[0]}" ]; then
  fail "no single day's log in $dir"
fi
log=${logs[0]}
grep -q "写卡成功,卡号为:12345678" "$log" || fail "the log has no write: $(cat "$log")"
grep -q "读卡成功，卡号为：12345678" "$log" || fail "the log has no read: $(cat "$log")"
for file in "$log" "$dir/rfl32-card.txt"; do
  expect_eq "$file" "$(stat -c '%U:%G %a' "$file")" "cardinterface:cardinterface 664"
done

echo "== the service account against the programs and libraries"
# shellcheck disable=SC2016 # the inner shell expands $1
for file in "${programs[@]}" "${libraries[@]}" Install.ini; do
  target=$dir/$file
  ! as_service sh -c 'printf x >>"$1"' sh "$target" 2>/dev/null || fail "the service account wrote to $file"
  ! as_service truncate -s 0 "$target" 2>/dev/null || fail "the service account truncated $file"
  ! as_service rm -f "$target" 2>/dev/null || fail "the service account deleted $file"
  ! as_service mv -f "$target" "$dir/moved" 2>/dev/null || fail "the service account renamed $file"
  as_service sh -c 'printf x >"$1"' sh "$dir/replacement" || fail "the service account cannot make a file in $dir"
  ! as_service mv -f "$dir/replacement" "$target" 2>/dev/null || fail "the service account replaced $file"
  as_service rm "$dir/replacement" || fail "the service account cannot delete its own file"
done
# The door-lock program's account keeps records in the store, which upgrades must keep.
as_service sqlite3 "$dir/Client.mdb" "insert into T_Room (RoomNo, LastCheckInTime) values ('000101', '2024-05-01 14:00:00')" ||
  fail "the service account cannot write to Client.mdb"
for folder in simulator sdk; do
  ! as_service touch "$dir/$folder/added" 2>/dev/null || fail "the service account made a file in $folder"
done
changed=$(dpkg --verify cardinterface) || true
[ -z "$changed" ] || fail "files of the package changed: $changed"
for library in librfl32.so libdoorlock.so libpolice.so; do
  cmp -s "$dir/$library" "$dir/simulator/$library" || fail "$library changed"
done

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
expect_eq "exit status on SIGTERM" "$status" 0

echo "== upgrade over itself"
# The administrator has put another reader library in place of the simulated one.
cp "$dir/librfl32-pcsc.so" "$dir/librfl32.so"
kept=(Option.ini Client.mdb librfl32.so rfl32-card.txt "$(basename "$log")")
mkdir "$work/kept"
for file in "${kept[@]}"; do
  cp -p "$dir/$file" "$work/kept/"
done
dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i over the installed package"; }
for file in "${kept[@]}"; do
  cmp -s "$dir/$file" "$work/kept/$file" || fail "the upgrade changed $file"
  expect_eq "$file after the upgrade" "$(stat -c '%U:%G %a' "$dir/$file")" \
    "$(stat -c '%U:%G %a' "$work/kept/$file")"
done
expect_eq "$dir after the upgrade" "$(stat -c '%U:%G %a' "$dir")" "root:cardinterface 3775"

echo "== remove"
dpkg -r cardinterface >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -r"; }
for file in "${kept[@]}"; do
  cmp -s "$dir/$file" "$work/kept/$file" || fail "remove did not keep $file"
done
[ ! -e "$dir/cardinterface" ] || fail "remove left the program"
[ ! -e "$unit" ] || fail "remove left the unit"
getent passwd cardinterface >/dev/null || fail "remove deleted the user"

echo "== purge"
dpkg --purge cardinterface >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg --purge"; }
for path in "$dir" /lib/systemd/system/{cardinterface,doorlockinterface,policeinterface}.service \
  /usr/share/applications/{cardinterface,doorlockinterface,policeinterface}.desktop \
  /usr/share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128}/apps/cardinterface.png \
  /usr/share/doc/cardinterface /usr/share/lintian/overrides/cardinterface; do
  [ ! -e "$path" ] || fail "purge left $path"
done
! getent passwd cardinterface >/dev/null || fail "purge left the user"
! getent group cardinterface >/dev/null || fail "purge left the group"
state=$(dpkg-query -W -f='${db:Status-Status}' cardinterface 2>/dev/null || true)
[ -z "$state" ] || [ "$state" = not-installed ] || fail "dpkg still knows the package ($state)"
echo "package test passed"
