# Sourced by scripts/msi-windows and scripts/msi-ui-windows: what both need
# of the prefix and the display that scripts/test-windows set up. The
# caller defines fail and work.

windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# Wine names the host's files through the host's locale: without a Russian
# UTF-8 one that works here it cannot write "Тувра.lnk" (the install goes
# on without the shortcut). A private copy, as the run-time tests make.
msi_locale() {
  mkdir -p "$work/locale"
  localedef -i ru_RU -f UTF-8 "$work/locale/ru_RU.UTF-8" >"$work/localedef.log" 2>&1 ||
    fail "localedef could not build ru_RU.UTF-8 (see $work/localedef.log)"
  export LOCPATH="$work/locale"
}

# Wine names the user's profile after the Unix user it runs as.
wine_user() {
  if [ -n "${TUVRA_WINE_USER:-}" ]; then
    getent passwd "$TUVRA_WINE_USER" | cut -d: -f1
  else
    id -un
  fi
}

msi_property() { msiinfo export "$1" Property | awk -F'\t' -v name="$2" '$1 == name { print $2 }' | tr -d '\r'; }

# The folders of the system PATH, one a line, as the registry holds them
# (reg.exe writes its answer to a file, in the console's code page).
system_path() {
  local key='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
  "$here/wine-run" reg query "$key" /v Path >"$work/path.txt" 2>>"$work/wine.log" || fail "reg query of the system PATH failed"
  tr -d '\r' <"$work/path.txt" | sed -n 's/^ *Path *REG_[A-Z_]*SZ *//p' | tr ';' '\n'
}

# Fails unless the system PATH has tuvra-cli's folder as often as WANTED
# says (1 or 0), naming WHEN.
expect_cli_on_path() {
  local wanted=$1 when=$2 found
  found=$(system_path | grep -cxF 'C:\Program Files\Tuvra\' || true)
  [ "$found" = "$wanted" ] || fail "$when the system PATH holds Program Files\\Tuvra $found times, not $wanted: $(system_path | tr '\n' ';')"
}
