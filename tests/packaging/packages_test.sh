#!/usr/bin/env bash
# Builds the Debian packages from this build tree, checks them as Debian does
# (lintian, desktop-file-validate, appstreamcli) and unpacks both into a
# throwaway root. There it starts the installed server on a port of its own,
# adds a user with the installed command and signs in, syncs and reads the
# account over HTTP as the app does. The root stays for installed_journey_test.sh.
#   packages_test.sh <build dir> <with server: 0|1> <root to unpack into>
set -euo pipefail
build=$1
with_server=$2
root=$3
work=$(mktemp -d)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "packages: $*" >&2; exit 1; }

echo "== packages"
if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"; fail "cpack failed"
fi
shopt -s nullglob
debs=("$work"/out/*.deb)
want=1; [ "$with_server" = 1 ] && want=2
[ ${#debs[@]} -eq "$want" ] || fail "expected $want packages, got: ${debs[*]}"

echo "== lintian"
# Root builds (CI) are fine for checking a finished package.
lintian --fail-on error,warning --display-info --allow-root "${debs[@]}" >"$work/lintian.log" 2>&1 \
  || { cat "$work/lintian.log"; fail "lintian found errors or warnings"; }
cat "$work/lintian.log"
# Built with the distribution's hardening flags: its tags are only notes, so
# they are looked for by name.
if grep -q 'hardening-' "$work/lintian.log"; then fail "lintian: $(grep 'hardening-' "$work/lintian.log" | tr '\n' ' ')"; fi
# The one override, for the host that has no call left to check, stands only
# while the large binaries do call the checked functions.
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$work/hardened"; done
for binary in usr/lib/ovrin/data/app.so usr/bin/ovrin-server; do
  [ -e "$work/hardened/$binary" ] || continue
  [ "$(nm -D --undefined-only "$work/hardened/$binary" | grep -c '_chk@')" -gt 0 ] || fail "/$binary calls no checked function"
done
[ "$(grep -hv '^#' "$work"/hardened/usr/share/lintian/overrides/* | grep -c .)" = 1 ] \
  || fail "lintian overrides beyond the host's: $(cat "$work"/hardened/usr/share/lintian/overrides/*)"

rm -rf "$root"
mkdir -p "$root"
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$root"; done

echo "== the program"
app_id=org.ovrin.Ovrin
for f in usr/bin/ovrin usr/lib/ovrin/Ovrin usr/lib/ovrin/data/app.so \
         usr/lib/ovrin/data/quillet_assets/fonts/BricolageGrotesque_400Regular.ttf \
         usr/lib/ovrin/data/quillet_assets/mascot/ovrin.png \
         usr/share/icons/hicolor/scalable/apps/$app_id.svg usr/share/man/man1/ovrin.1.gz \
         usr/share/doc/ovrin/copyright; do
  [ -e "$root/$f" ] || fail "the package lacks /$f"
done
for size in 16 22 24 32 48 64 128 256 512; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png
  [ -s "$icon" ] || fail "no ${size}px icon"
  file "$icon" | grep -q "PNG image data, $size x $size" || fail "the ${size}px icon is $(file -b "$icon")"
done
[ "$(readlink -f "$root/usr/bin/ovrin")" = "$root/usr/bin/ovrin" ] || fail "the launcher is a link"
grep -q '"$here/../lib/ovrin/Ovrin"' "$root/usr/bin/ovrin" || fail "the launcher does not start lib/ovrin/Ovrin"
desktop=$root/usr/share/applications/$app_id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
grep -qx 'StartupWMClass=Ovrin' "$desktop" || fail "the desktop entry names another window class"
grep -qx "Icon=$app_id" "$desktop" || fail "the desktop entry names another icon"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" || fail "appstreamcli validate"

[ "$with_server" = 1 ] || { echo "packages: no server in this build; its package is not checked"; exit 0; }

echo "== the server's system files"
unit=$root/usr/lib/systemd/system/ovrin-server.service
grep -qx 'ExecStart=/usr/bin/ovrin-server --data /var/lib/ovrin-server $OVRIN_SERVER_OPTIONS' "$unit" || fail "ExecStart"
for option in User=ovrin-server StateDirectory=ovrin-server ConfigurationDirectory=ovrin-server \
              ProtectSystem=strict ProtectHome=yes NoNewPrivileges=yes PrivateTmp=yes; do
  grep -qx "$option" "$unit" || fail "the unit lacks $option"
done
[ -f "$root/etc/ovrin-server/ovrin-server.conf" ] || fail "no options file in /etc"
# systemd reads the unit as it will run it, the program at its installed place.
sed "s|/usr/bin/ovrin-server|$root/usr/bin/ovrin-server|" "$unit" >"$work/ovrin-server.service"
systemd-analyze verify --man=no "$work/ovrin-server.service" 2>&1 | grep -v "sysinit.target not found" \
  | grep . && fail "systemd-analyze verify"

echo "== the server's guide"
# The messages point to "man ovrin-server"; the installed system's guide is
# in /usr/share/doc, with the command that adds the first account. Both give
# the README's nginx block line by line, the one a test runs nginx with.
guide=$root/usr/share/doc/ovrin-server/README.gz
manual=$root/usr/share/man/man1/ovrin-server.1.gz
[ -s "$guide" ] || fail "the package lacks /usr/share/doc/ovrin-server/README.gz"
[ -s "$manual" ] || fail "the package lacks the manual page"
readme=$(dirname "$0")/../../README.md
nginx_block=$(sed -n '/^With nginx/,/^    }$/p' "$readme" | sed -n 's/^    //p' | sed 's/  *#.*//')
[ "$(printf '%s\n' "$nginx_block" | head -1)" = "location / {" ] || fail "README.md: no nginx block after \"With nginx\""
for words in "reverse_proxy 127.0.0.1:8750" "sudo -u ovrin-server ovrin-server --data /var/lib/ovrin-server add-user"; do
  zcat "$guide" | grep -F -- "$words" >/dev/null || fail "the guide lacks: $words"
done
for words in ".SH OPTIONS" "--open-registration" "default: 8750" "--listen" "TLS AND A REVERSE PROXY" \
             "reverse_proxy 127.0.0.1:8750" "sudo -u ovrin-server ovrin-server --data /var/lib/ovrin-server add-user"; do
  zcat "$manual" | sed 's/\\-/-/g; s/\\fB\|\\fI\|\\fR//g' | grep -F -- "$words" >/dev/null || fail "the manual page lacks: $words"
done
while IFS= read -r line; do
  [ -n "$line" ] || continue
  zcat "$guide" | grep -F -- "$line" >/dev/null || fail "the guide's nginx block lacks: $line"
  zcat "$manual" | sed 's/\\-/-/g' | grep -F -- "$line" >/dev/null || fail "the manual page's nginx block lacks: $line"
done <<<"$nginx_block"
# add-user may come before the service's first start: the package makes the
# data folder, owned by the service's user.
server_deb=$(printf '%s\n' "${debs[@]}" | grep '/ovrin-server_')
dpkg-deb -e "$server_deb" "$work/control"
grep -q '^\s*install -d -o ovrin-server -g ovrin-server -m 0700 /var/lib/ovrin-server$' "$work/control/postinst" \
  || fail "postinst does not make /var/lib/ovrin-server for the service's user"
sh -n "$work/control/postinst" || fail "postinst does not parse"

echo "== the installed server"
server=$root/usr/bin/ovrin-server
data=$work/data
email=ada@example.org
password="correct horse battery staple"
printf '%s\n' "$password" | "$server" --data "$data" add-user "$email" || fail "add-user"
"$server" --data "$data" list-users | grep "$email" >/dev/null || fail "list-users does not list $email"
# Its first-run hint, as the packaged service prints it to the journal.
INVOCATION_ID=0123456789abcdef USER=ovrin-server timeout 10 "$server" --data "$work/empty" --port 0 \
  >"$work/first.log" 2>&1 &
first_pid=$!
for _ in $(seq 100); do grep -q "^ovrin-server serves" "$work/first.log" && break; sleep 0.1; done
kill "$first_pid" 2>/dev/null || true
wait "$first_pid" 2>/dev/null || true
grep -qF "sudo -u ovrin-server ovrin-server --data $work/empty add-user you@example.com" "$work/first.log" \
  || { cat "$work/first.log"; fail "the service's first-run hint"; }
grep -qF "man ovrin-server" "$work/first.log" || fail "the first-run hint does not point to the guide"
# Made first: the background command opens it only once it has started, and
# the loop below must not find it missing.
: >"$work/server.log"
"$server" --data "$data" --port 0 >"$work/server.log" 2>&1 &
server_pid=$!
base=""
for _ in $(seq 100); do
  base=$(sed -n 's|^ovrin-server serves \(http://127\.0\.0\.1:[0-9]*\) .*|\1|p' "$work/server.log")
  [ -n "$base" ] && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.log"; fail "the server ended"; }
  sleep 0.1
done
[ -n "$base" ] || { cat "$work/server.log"; fail "the server did not say where it serves"; }

# What the app asks before it opens the browser: an Ovrin server answers
# "/v1/me" without a token with 401 and a JSON object.
status=$(curl -s -o "$work/me" -w '%{http_code} %{content_type}' "$base/v1/me")
[[ $status == "401 application/json"* ]] || fail "/v1/me without a token: $status"

# The sign-in page sends the browser back to the app's loopback port with a
# one-time code, which the app trades for its token with the verifier.
state=0123456789abcdef0123456789abcdef
verifier=abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQ
challenge=$(printf %s "$verifier" | openssl dgst -sha256 -binary | base64 | tr '+/' '-_' | tr -d '=')
link="port=45678&name=desk&state=$state&code_challenge=$challenge&code_challenge_method=S256"
form=$(curl -sf -c "$work/cookies" "$base/auth/app?$link" | sed -n 's/.*name="form" value="\([^"]*\)".*/\1/p')
[ -n "$form" ] || fail "the sign-in page has no form token"
answer=$(curl -s -o /dev/null -w '%{http_code} %{redirect_url}' -b "$work/cookies" -H "origin: $base" \
  --data-urlencode port=45678 --data-urlencode name="Ovrin on desk" --data-urlencode state=$state \
  --data-urlencode code_challenge="$challenge" --data-urlencode code_challenge_method=S256 \
  --data-urlencode form="$form" --data-urlencode email=$email --data-urlencode password="$password" \
  "$base/auth/app?$link")
[[ $answer =~ ^30[23]\ http://127\.0\.0\.1:45678/callback\?code=([^&]+)\&state=$state$ ]] || fail "sign-in: $answer"
code=${BASH_REMATCH[1]}
token=$(curl -sf -H 'content-type: application/json' -d "{\"code\":\"$code\",\"code_verifier\":\"$verifier\",\"state\":\"$state\",\"redirect_uri\":\"http://127.0.0.1:45678/callback\"}" \
  "$base/v1/auth/token" | sed -n 's/.*"token":"\([^"]*\)".*/\1/p')
[ -n "$token" ] || fail "the code was not traded for a token"
auth=(-H "authorization: Bearer $token")

curl -sf "${auth[@]}" "$base/v1/me" | grep -q "\"$email\"" || fail "/v1/me does not name $email"
curl -sf "${auth[@]}" "$base/v1/tokens" | grep -q '"Ovrin on desk"' || fail "the device is not listed"
row='{"table":"items","id":"r1","date":"2025-01-08","sort":"V","depth":0,"text":"Installed","done":0,"note":0,'
row+='"hlc":"1736330400000-0000-aaaaaaaaaa","deleted":0}'
curl -sf "${auth[@]}" -H 'content-type: application/json' -d "{\"rows\":[$row]}" "$base/v1/sync" >/dev/null || fail "push"
curl -sf "${auth[@]}" "$base/v1/sync?since=0&limit=500" | grep -q '"Installed"' || fail "the pushed row does not come back"
# What the app asks once signed in: this server offers neither the chat nor the avatar.
for call in "POST /v1/chat" "GET /v1/avatar/info"; do
  status=$(curl -s -o /dev/null -X "${call% *}" "${auth[@]}" -H 'content-type: application/json' -d '{}' \
    -w '%{http_code} %{content_type}' "$base${call#* }")
  [[ $status == "501 application/json"* ]] || fail "$call: $status"
done
echo "packages: both packages pass"
