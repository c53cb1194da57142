#!/usr/bin/env bash
# Installs the Debian packages given as arguments when any is missing. An
# argument @NAME stands for the packages of group NAME in scripts/packages.txt.
# As root it runs apt-get; otherwise it prints the exact command and stops.
set -euo pipefail
list="$(cd "$(dirname "$0")" && pwd)/packages.txt"
wanted=()
for argument in "$@"; do
  if [[ $argument == @* ]]; then
    group=$(sed -n "s/^${argument#@}:[[:space:]]*//p" "$list")
    [ -n "$group" ] || { echo "no group ${argument#@} in $list" >&2 && exit 2; }
    read -ra packages <<<"$group"
    wanted+=("${packages[@]}")
  else
    wanted+=("$argument")
  fi
done
missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing ${missing[*]} ..." >&2
export DEBIAN_FRONTEND=noninteractive
# Each script may be the first to install on a fresh machine, whose package
# lists may be missing or old.
apt-get update -qq >&2
apt-get install -y -qq "${missing[@]}" >&2
