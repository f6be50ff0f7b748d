#!/usr/bin/env bash
# A private CUPS scheduler with one PDF printer for the printing tests:
#   cups-test.sh start <dir>   starts cupsd serving <dir>/cups.sock, adds the printer "PDF"
#                              (cups-pdf) as the default destination
#   cups-test.sh stop <dir>    stops that cupsd by its process id
# Programs reach it with CUPS_SERVER=<dir>/cups.sock. cups-pdf writes the printed PDF to
# $HOME/PDF of the printing user.
set -euo pipefail
cmd=$1 dir=$2
case "$cmd" in
start)
  if [ -f "$dir/cupsd.pid" ]; then "$0" stop "$dir" || true; fi
  rm -rf "$dir"
  mkdir -p "$dir"/{spool,cache,state,tmp,log}
  cat > "$dir/cups-files.conf" <<CONF
ServerRoot $dir
RequestRoot $dir/spool
CacheDir $dir/cache
StateDir $dir/state
TempDir $dir/tmp
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
CONF
  cat > "$dir/cupsd.conf" <<CONF
Listen $dir/cups.sock
LogLevel warn
WebInterface No
Browsing Off
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
  /usr/sbin/cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" </dev/null >"$dir/log/cupsd.out" 2>&1 &
  echo $! > "$dir/cupsd.pid"
  export CUPS_SERVER=$dir/cups.sock
  for _ in $(seq 50); do [ -S "$dir/cups.sock" ] && lpstat -r >/dev/null 2>&1 && break; sleep 0.1; done
  lpadmin -p PDF -v cups-pdf:/ -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd -E 2>/dev/null
  lpadmin -d PDF
  lpstat -d
  ;;
stop)
  if [ -f "$dir/cupsd.pid" ]; then
    pid=$(cat "$dir/cupsd.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    rm -f "$dir/cupsd.pid"
  fi
  ;;
esac
