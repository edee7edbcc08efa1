# Debian releases as this machine's apt sees them; sourced by the scripts and tests that
# make a fresh root.
#   vorlo_release               this machine's release: its codename, or the suite its apt
#                               sources name when /etc/os-release gives none
#   vorlo_suite_sources SUITE   apt sources in deb822 form for SUITE: this machine's Debian
#                               sources with their suites renamed (bookworm-security becomes
#                               SUITE-security), only the suites the archive has, and
#                               Check-Valid-Until off for a testing suite whose Release file
#                               is past its expiry date, as in a snapshot of the archive

vorlo_apt_sources_files() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -s "$f" ] && echo "$f"
  done
}

# Every enabled "deb" entry of the machine's sources, one a line, fields separated by tabs:
# URI, suite, components (space-separated), then deb822 fields "Name: value" that come along.
vorlo_apt_entries() {
  local f
  while read -r f; do
    case $f in
      *.sources)
        awk '
          function flush(   n, m, i, j, uris, suites) {
            if (types ~ /(^| )deb( |$)/ && tolower(enabled) != "no") {
              n = split(uri, uris, " "); m = split(suite, suites, " ")
              for (i = 1; i <= n; i++) for (j = 1; j <= m; j++) print uris[i] "\t" suites[j] "\t" comps "\t" extra
            }
            types = uri = suite = comps = extra = enabled = ""; field = ""
          }
          /^#/ { next }
          /^[ \t]*$/ { flush(); next }
          /^[ \t]/ { if (field != "") extra = extra "\\n" $0; next }
          {
            name = $0; sub(/:.*/, "", name); value = $0; sub(/^[^:]*:[ \t]*/, "", value)
            key = tolower(name); field = ""
            if (key == "types") types = value
            else if (key == "uris") uri = value
            else if (key == "suites") suite = value
            else if (key == "components") comps = value
            else if (key == "enabled") enabled = value
            else { field = name; extra = extra (extra == "" ? "" : "\\n") name ": " value }
          }
          END { flush() }' "$f"
        ;;
      *)
        # deb [option=value ...] URI SUITE COMPONENT...
        sed -e 's/#.*//' "$f" | awk '
          $1 != "deb" { next }
          {
            extra = ""
            if ($2 ~ /^\[/) {
              line = $0; sub(/^[^[]*\[/, "", line); opts = line; sub(/\].*/, "", opts)
              sub(/^[^]]*\][ \t]*/, "", line); $0 = "deb " line
              n = split(opts, o, " ")
              for (k = 1; k <= n; k++) {
                split(o[k], kv, "="); name = kv[1]
                if (name == "arch") name = "Architectures"
                else if (name == "lang") name = "Languages"
                else if (name == "target") name = "Targets"
                extra = extra (extra == "" ? "" : "\\n") name ": " kv[2]
              }
            }
            comps = $4; for (k = 5; k <= NF; k++) comps = comps " " $k
            print $2 "\t" $3 "\t" comps "\t" extra
          }'
        ;;
    esac
  done < <(vorlo_apt_sources_files)
}

vorlo_release() {
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  if [ -z "$codename" ]; then
    # A release without a codename of its own: the first plain suite the sources name.
    codename=$(vorlo_apt_entries | cut -f2 | grep -v -- - | head -n 1)
  fi
  [ -n "$codename" ] || { echo "neither /etc/os-release nor apt's sources name this machine's release" >&2; return 1; }
  echo "$codename"
}

# The InRelease file of URI's SUITE into FILE; fails with apt's reason on stderr.
vorlo_fetch_release() {
  local out
  out=$(/usr/lib/apt/apt-helper download-file "$1/dists/$2/InRelease" "$3" 2>&1) && return 0
  grep -E '^E: Failed' <<<"$out" | head -n 1 | sed 's/^E: Failed to fetch //' >&2
  return 1
}

vorlo_suite_sources() {
  local suite=$1 release tmp uri from comps extra to why found=0 until
  release=$(vorlo_release) || return 1
  tmp=$(mktemp -d)
  while IFS=$'\t' read -r uri from comps extra; do
    case $from in
      "$release") to=$suite ;;
      "$release"-*) to=$suite-${from#"$release"-} ;;
      *) continue ;; # not one of this release's suites
    esac
    if ! vorlo_fetch_release "$uri" "$to" "$tmp/InRelease" 2>"$tmp/why"; then
      why=$(cat "$tmp/why")
      if [[ $why == *" 404 "* ]]; then
        if [ "$to" != "$suite" ]; then
          echo "the archive has no $to at $uri; it is left out" >&2
          continue
        fi
        echo "the archive at $uri has no suite $to" >&2
        rm -rf "$tmp"
        return 1
      fi
      echo "Debian's archive cannot be reached for $to: ${why:-no answer from $uri}" >&2
      rm -rf "$tmp"
      return 1
    fi
    found=1
    printf 'Types: deb\nURIs: %s\nSuites: %s\nComponents: %s\n' "$uri" "$to" "$comps"
    [ -z "$extra" ] || printf '%b\n' "$extra" | grep -iv '^Check-Valid-Until:'
    until=$(sed -n 's/^Valid-Until: //p' "$tmp/InRelease" | head -n 1)
    if [ -n "$until" ] && [ "$(date -d "$until" +%s)" -lt "$(date +%s)" ]; then
      # Only where Debian promises no security support: a stable release's old Release
      # file is what the date guards against, and apt refuses it.
      if grep -qE '^Suite: (testing|unstable|experimental)' "$tmp/InRelease"; then
        echo "the archive's $to expired on $until; apt is told to take it all the same" >&2
        echo 'Check-Valid-Until: no'
      else
        echo "the archive's $to expired on $until; apt will refuse it" >&2
      fi
    fi
    echo
  done < <(vorlo_apt_entries)
  rm -rf "$tmp"
  [ $found -eq 1 ] || { echo "this machine's apt sources name no suite of $release" >&2; return 1; }
}
