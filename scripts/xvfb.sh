# Sourced: starts an Xvfb screen of the given size on a free display and records its pid.
#   zyl_start_xvfb <var-for-display> <WxHxD>
ZYL_XVFB_PIDS=${ZYL_XVFB_PIDS:-}
zyl_start_xvfb() {
  local var=$1 size=$2 fdfile
  fdfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp -ac 3>"$fdfile" >/dev/null 2>&1 </dev/null &
  ZYL_XVFB_PIDS="$ZYL_XVFB_PIDS $!"
  for _ in $(seq 100); do [ -s "$fdfile" ] && break; sleep 0.1; done
  [ -s "$fdfile" ] || { echo "Xvfb did not start" >&2; return 1; }
  printf -v "$var" ':%s' "$(head -n1 "$fdfile")"
  export "${var?}"
  rm -f "$fdfile"
}
zyl_stop_xvfb() {
  local p
  for p in $ZYL_XVFB_PIDS; do kill "$p" 2>/dev/null; done
  ZYL_XVFB_PIDS=
}
