#!/usr/bin/env bash
# Builds the package from the build tree given, then installs, checks, upgrades and removes
# it with dpkg. Any failed check fails the test; lintian only reports.
set -euo pipefail
build=$1

skip() {
  echo "skipped: $*"
  exit 0
}
[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
command -v dpkg >/dev/null || skip "no dpkg on this machine"
grep -q '^TARN_CORE_BINARY:FILEPATH=.\+' "$build/CMakeCache.txt" || skip "no core to package (scripts/core)"
if dpkg-query -W -f='${Status}' tarn-vpn 2>/dev/null | grep -q 'install ok installed'; then
  skip "tarn-vpn is already installed here; this test would remove it"
fi

work=$(mktemp -d)
cleanup() {
  dpkg -P tarn-vpn >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# dpkg refuses to start while anything else on the machine (an apt run) holds its lock.
dpkg_waiting() {
  local tries=0
  until dpkg "$@" 2>"$work/dpkg.err"; do
    if grep -q 'lock' "$work/dpkg.err" && [ $((tries += 1)) -lt 60 ]; then
      sleep 2
      continue
    fi
    cat "$work/dpkg.err" >&2
    return 1
  done
  cat "$work/dpkg.err" >&2
}

failures=0
check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}

echo "=== building the package"
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log"
  exit 1
}
deb=$(ls "$work"/out/tarn-vpn_*.deb)
dpkg-deb -I "$deb"

app=/usr/lib/tarn-vpn
capable() {
  getcap "$1" | grep -q 'cap_net_admin=ep'
}
has_capabilities() {
  local ok=0
  for file in "$app/tarn-core" "$app/tarn-netclean"; do
    capable "$file" || { echo "  no cap_net_admin=ep on $file: $(getcap "$file")"; ok=1; }
  done
  return $ok
}
restore_exits_cleanly() {
  # A signed-in user of its own: the restore must not need a display or a session bus.
  local home="$work/home"
  mkdir -p "$home"
  env -i PATH="$PATH" HOME="$home" XDG_RUNTIME_DIR="$home" timeout 20 /usr/bin/tarn-vpn --restore-network
}

echo "=== installing"
dpkg_waiting -i "$deb"

check "the layout under $app" test -x "$app/tarn_vpn" -a -x "$app/tarnctl" -a -f "$app/libtarnapp.so" \
  -a -x "$app/tarn-core" -a -x "$app/tarn-netclean" -a -f "$app/data/tarn_assets/assets/tray.ico"
check "/usr/bin/tarn-vpn leads to the program" test "$(readlink -f /usr/bin/tarn-vpn)" = "$app/tarn_vpn"
check "cap_net_admin=ep after the install" has_capabilities
check "the scheme in mimeinfo.cache" grep -qx 'x-scheme-handler/dovedur=tarn-vpn.desktop;' \
  /usr/share/applications/mimeinfo.cache
check "the desktop entry is valid" desktop-file-validate /usr/share/applications/tarn-vpn.desktop
check "the sign-in restore entry is valid" desktop-file-validate /etc/xdg/autostart/tarn-vpn-restore.desktop
check "the icons" test -f /usr/share/icons/hicolor/16x16/apps/tarn-vpn.png -a \
  -f /usr/share/icons/hicolor/256x256/apps/tarn-vpn.png
read -r core_module core_version _ < <(bash "$(dirname "$0")/../../../scripts/core" --source)
check "the core's module and version" grep -q "go mod download $core_module@$core_version" /usr/share/doc/tarn-vpn/copyright
check "the core's licence text" grep -q "GNU General Public License" /usr/share/doc/tarn-vpn/tarn-core.LICENSE
check "the QML modules in Depends" sh -c "dpkg-query -W -f='\${Depends}' tarn-vpn | grep -q qml6-module-qtquick-controls"
check "shared libraries in Depends" sh -c "dpkg-query -W -f='\${Depends}' tarn-vpn | grep -q libqt6core6"
check "tarn-vpn --restore-network exits 0" restore_exits_cleanly

echo "=== upgrading (the same package again)"
dpkg_waiting -i "$deb"
check "cap_net_admin=ep after the upgrade" has_capabilities

echo "=== removing"
dpkg_waiting -r tarn-vpn
check "nothing left under $app" test ! -e "$app"
check "no /usr/bin/tarn-vpn" test ! -L /usr/bin/tarn-vpn -a ! -e /usr/bin/tarn-vpn
check "the scheme left mimeinfo.cache" sh -c "! grep -q dovedur /usr/share/applications/mimeinfo.cache"
dpkg_waiting -P tarn-vpn
check "a purge takes the sign-in restore entry" test ! -e /etc/xdg/autostart/tarn-vpn-restore.desktop

if command -v lintian >/dev/null; then
  echo "=== lintian (advisory)"
  lintian --tag-display-limit 0 "$deb" || true
fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all package checks passed"
