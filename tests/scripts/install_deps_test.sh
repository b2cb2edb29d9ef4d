#!/usr/bin/env bash
# Which dpkg states install-deps takes as installed: a package whose triggers
# wait while dpkg works on another must not send it to apt-get.
set -uo pipefail
# shellcheck source=../../scripts/install-deps
. "$(dirname "$0")/../../scripts/install-deps"

failed=0
check() { # status, expected (yes/no)
  if counts_installed "$1"; then got=yes; else got=no; fi
  if [ "$got" != "$2" ]; then
    echo "FAIL: \"$1\" counts as installed: $got, expected $2"
    failed=1
  fi
}
check "install ok installed" yes
check "install ok triggers-pending" yes
check "install ok triggers-awaited" yes
check "hold ok installed" yes
check "deinstall ok installed" yes
check "install ok unpacked" no
check "install ok half-configured" no
check "install ok half-installed" no
check "deinstall ok config-files" no
check "unknown ok not-installed" no
check "" no
exit $failed
