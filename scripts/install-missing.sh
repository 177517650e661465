# shellcheck shell=bash
# Sourced by the scripts that need Debian packages:
#   install_missing WHO PACKAGE...
# installs those of the PACKAGEs that are not installed yet (apt-get, through
# sudo when not root), saying so on stderr as "WHO: installing ...".
# Nothing else on the machine is changed.
install_missing() {
  local who=$1 package
  shift
  local missing=()
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  [[ ${#missing[@]} -eq 0 ]] && return 0
  echo "$who: installing ${missing[*]}" >&2
  local sudo=()
  if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 update -q >&2
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y -q \
    --no-install-recommends "${missing[@]}" >&2
}
