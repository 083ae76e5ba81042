#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/deps.txt that are missing.
# Runs apt-get update only when something has to be installed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# The package names, without comments and blanks.
wanted=()
while read -r pkg; do
  pkg=${pkg%%#*}
  pkg=${pkg//[[:space:]]/}
  [ -n "$pkg" ] && wanted+=("$pkg")
done < "$here/deps.txt"
# One query for all of them (a query a package costs seconds on a busy
# machine): the installed ones, as the list names them. A name with an
# architecture (foo:i386) is printed with it, others without.
declare -A installed=()
while read -r withArch name status; do
  [ "$status" = "install ok installed" ] && installed[$withArch]=1 && installed[$name]=1
done < <(dpkg-query -W -f='${Package}:${Architecture} ${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null || true)
missing=()
for pkg in "${wanted[@]}"; do
  [ -n "${installed[$pkg]:-}" ] || missing+=("$pkg")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
