#!/usr/bin/env bash
# Side-by-side download timings on 127.0.0.1: the tweak's ranged downloader
# (fetchling-download) against curl, aria2c and axel, each fetching files that
# a private nginx serves.
#
#   bench/download.sh                 # all cases, 5 rounds each
#   ROUNDS=3 CASES="plain h2" bench/download.sh
#
# Cases:
#   plain      512 MiB, unthrottled
#   throttled  256 MiB, nginx limit_rate 20m per request, 6 connections
#              (ideal: size / (6 * 20 MiB/s))
#   h2         256 MiB over TLS + HTTP/2, same limit, against curl --parallel
#              with one --next block per 10 MiB range
#   noranges   512 MiB from a server without range support (nginx max_ranges 0),
#              ours against curl: one whole request, the exact file
#   cpu        512 MiB unthrottled: CPU (user + system) of each tool, ours
#              against curl and aria2c (goal: ours <= 1.0x curl)
#   rss        peak resident memory of ours for 128 MiB and for 1 GiB, and over HTTP/2
#   resume     512 MiB at limit 20m per request, 6 connections: each tool is
#              killed (SIGKILL) once half of the file is on disk, then run again
#              to continue (ours -c, aria2c -c); total time of both runs against
#              the same tool's uninterrupted time in the same round, and every
#              byte the server sent against the file's size (goal: both <= 1.1x),
#              and of the bytes on disk at the kill those the continuing run
#              asked for again (what no state had named yet)
#
# Every timed run starts from a freshly read served file (these machines drop
# idle page cache within minutes), tools alternate within each round, the
# median of ROUNDS runs is reported, and every result's sha256 is checked.
#
# OURS_CMD is the command under test, with {url} {out} {conns} {ca_opt}
# replaced per run ({ca_opt} becomes "--ca FILE" on TLS, empty otherwise).
set -euo pipefail
case "${1:-}" in
  -h | --help) sed -n '2,/^set -/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
  -*) echo "$(basename "$0"): unknown option $1 (see --help)" >&2; exit 2 ;;
esac

root=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$root/build}
ROUNDS=${ROUNDS:-5}
CASES=${CASES:-"plain cpu throttled h2 noranges rss resume"}
RANGE=10485760
OURS_CMD=${OURS_CMD:-"$BUILD_DIR/bin/fetchling-download --quiet --connections {conns} {ca_opt} -o {out} {url}"}

log() { printf '%s\n' "$*" >&2; }
die() { log "download.sh: $*"; exit 1; }

install_tools() {
  local missing=()
  command -v nginx >/dev/null || missing+=(nginx)
  command -v aria2c >/dev/null || missing+=(aria2)
  command -v axel >/dev/null || missing+=(axel)
  command -v openssl >/dev/null || missing+=(openssl)
  [ -x /usr/bin/time ] || missing+=(time)
  [ ${#missing[@]} -eq 0 ] && return
  log "installing ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq >/dev/null
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

build_ours() {
  local program
  for program in fetchling-download download-engine; do
    if [[ "$OURS_CMD" == "$BUILD_DIR/bin/$program"* && ! -x "$BUILD_DIR/bin/$program" ]]; then
      log "building $program in $BUILD_DIR"
      cmake -S "$root" -B "$BUILD_DIR" >/dev/null
      cmake --build "$BUILD_DIR" --target "$program" -j "$(nproc)" >/dev/null
    fi
  done
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

make_files() {
  mkdir -p "$work/www"
  local name size
  for entry in f128:128 f256:256 f512:512 f1024:1024; do
    name=${entry%%:*} size=${entry##*:}
    [ -f "$work/www/$name.bin" ] && continue
    head -c "$((size * 1024 * 1024))" /dev/urandom >"$work/www/$name.bin"
    sha256sum "$work/www/$name.bin" | cut -d' ' -f1 >"$work/www/$name.sha256"
  done
  # The new files reach the disk now, not during the timed runs.
  sync
}

make_certificates() {
  local d=$work/tls
  mkdir -p "$d"
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$d/ca.key" -out "$d/ca.pem" -days 2 \
    -subj "/CN=bench local CA" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -keyout "$d/server.key" -out "$d/server.csr" \
    -subj "/CN=127.0.0.1" 2>/dev/null
  printf '%s\n' "subjectAltName=IP:127.0.0.1" "basicConstraints=CA:FALSE" \
    "keyUsage=digitalSignature,keyEncipherment" "extendedKeyUsage=serverAuth" >"$d/ext.cnf"
  openssl x509 -req -in "$d/server.csr" -CA "$d/ca.pem" -CAkey "$d/ca.key" -CAcreateserial \
    -out "$d/server.pem" -days 2 -extfile "$d/ext.cnf" 2>/dev/null
  CA=$d/ca.pem
}

start_nginx() {
  plain_port=$(free_port) slow_port=$(free_port) tls_port=$(free_port) norange_port=$(free_port)
  mkdir -p "$work/nginx/tmp"
  cat >"$work/nginx/nginx.conf" <<EOF
user root;
worker_processes 4;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  default_type application/octet-stream;
  client_body_temp_path $work/nginx/tmp/body;
  proxy_temp_path $work/nginx/tmp/proxy;
  fastcgi_temp_path $work/nginx/tmp/fastcgi;
  uwsgi_temp_path $work/nginx/tmp/uwsgi;
  scgi_temp_path $work/nginx/tmp/scgi;
  log_format streams '\$connection \$server_protocol \$status';
  log_format sent '\$bytes_sent \$status \$http_range \$request_time \$msec';
  server { listen 127.0.0.1:$plain_port; root $work/www; }
  server { listen 127.0.0.1:$slow_port; root $work/www; limit_rate 20m; access_log $work/nginx/slow.log sent; }
  server { listen 127.0.0.1:$norange_port; root $work/www; max_ranges 0; }
  server {
    listen 127.0.0.1:$tls_port ssl http2;
    ssl_certificate $work/tls/server.pem;
    ssl_certificate_key $work/tls/server.key;
    access_log $work/nginx/h2.log streams;
    root $work/www;
    limit_rate 20m;
  }
}
EOF
  nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
  nginx_pid=$!
  local i
  for i in $(seq 100); do
    curl -s -o /dev/null "http://127.0.0.1:$plain_port/f128.sha256" && return
    kill -0 "$nginx_pid" 2>/dev/null || break
    sleep 0.1
  done
  cat "$work/nginx/error.log" >&2 || true
  die "nginx did not start"
}

cleanup() {
  [ -n "${nginx_pid:-}" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  [ -n "${work:-}" ] && [ -z "${KEEP_WORK:-}" ] && rm -rf "$work"
}

# --- the tools, each: URL OUT CONNECTIONS [CA] ---

run_ours() {
  local cmd="TMPDIR=$work/tmp $OURS_CMD" ca_opt=""
  [ -n "${4:-}" ] && ca_opt="--ca $4"
  cmd=${cmd//\{url\}/$1}
  cmd=${cmd//\{out\}/$2}
  cmd=${cmd//\{conns\}/$3}
  cmd=${cmd//\{ca_opt\}/$ca_opt}
  eval "$cmd"
}
run_curl() { curl -sS --fail ${4:+--cacert "$4"} -o "$2" "$1"; }
run_aria2c() {
  aria2c -q -x6 -s6 -k10M --allow-overwrite=true --auto-file-renaming=false \
    ${4:+--ca-certificate="$4"} -d "$(dirname "$2")" -o "$(basename "$2")" "${@:5}" "$1"
}
run_axel() { axel -q -n 6 -o "$2" "$1"; }
# Continuing what a killed run left. aria2c writes its pieces where they
# belong (no allocation ahead, so the file's blocks show what it holds) and
# saves its control file every second (by default once a minute, which a kill
# within the first minute would leave without one).
# A killed run leaves its private device (and the pieces in flight) in TMPDIR:
# ours get one inside the work folder.
continue_ours() {
  local OURS_CMD="$OURS_CMD -c"
  run_ours "$@"
}
run_aria2c_resumable() { run_aria2c "$@" --file-allocation=none --auto-save-interval=1; }
continue_aria2c_resumable() { run_aria2c_resumable "$@" -c; }
# One --next block per range, run in parallel (multiplexed over HTTP/2), then joined.
run_curl_parallel() {
  local url=$1 out=$2 ca=${4:-} size first last i=0 args=()
  size=$(curl -sS --fail ${ca:+--cacert "$ca"} -I "$url" | tr -d '\r' | awk 'tolower($1)=="content-length:"{print $2}')
  for ((first = 0; first < size; first += RANGE)); do
    last=$((first + RANGE - 1))
    ((last >= size)) && last=$((size - 1))
    ((i > 0)) && args+=(--next)
    args+=(--http2 -sS --fail ${ca:+--cacert "$ca"} -r "$first-$last" -o "$out.part.$i" "$url")
    i=$((i + 1))
  done
  curl --parallel --parallel-max 100 -sS "${args[@]}"
  local parts=()
  for ((j = 0; j < i; j++)); do parts+=("$out.part.$j"); done
  cat "${parts[@]}" >"$out"
  rm -f "${parts[@]}"
}

# --- measuring ---

now_ms() { echo $(($(date +%s%N) / 1000000)); }

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : int((a[NR/2] + a[NR/2+1]) / 2)}'; }

# timed_case LABEL FILE URL CONNECTIONS CA TOOL...
timed_case() {
  local label=$1 file=$2 url=$3 conns=$4 ca=$5
  shift 5
  local src=$work/www/$file.bin want out=$work/out/result.bin tool round start took
  want=$(cat "$work/www/$file.sha256")
  mkdir -p "$work/out"
  declare -A times=()
  for round in $(seq "$ROUNDS"); do
    for tool in "$@"; do
      rm -f "$out" "$out".st
      cat "$src" >/dev/null
      start=$(now_ms)
      "run_$tool" "$url" "$out" "$conns" "$ca" || die "$tool failed on $label"
      took=$(($(now_ms) - start))
      [ "$(sha256sum "$out" | cut -d' ' -f1)" = "$want" ] || die "$tool wrote a wrong file on $label"
      times[$tool]+="$took "
      log "$label round $round: $tool ${took} ms"
    done
  done
  local bytes
  bytes=$(stat -c %s "$src")
  for tool in "$@"; do
    local med
    med=$(printf '%s\n' ${times[$tool]} | median)
    printf '| %s | %s | %s | %s |\n' "$label" "$tool" "$med" \
      "$(awk -v b="$bytes" -v ms="$med" 'BEGIN {printf "%.0f", b / 1048576 / (ms / 1000)}')"
  done
}

# CPU milliseconds (user + system) of what a command ran: the children's
# times of a subshell that runs only it.
cpu_ms() {
  (
    "$@" >/dev/null || exit 1
    times
  ) | awk 'NR == 2 {
      split($1, u, /[ms]/); split($2, s, /[ms]/)
      printf "%.0f", (u[1] * 60 + u[2] + s[1] * 60 + s[2]) * 1000
    }'
}

# cpu_case LABEL FILE URL CONNECTIONS TOOL...: the median CPU of each tool,
# alternating within each round, every result checked.
cpu_case() {
  local label=$1 file=$2 url=$3 conns=$4
  shift 4
  local src=$work/www/$file.bin want out=$work/out/result.bin tool round ms
  want=$(cat "$work/www/$file.sha256")
  mkdir -p "$work/out"
  declare -A cpu=()
  for round in $(seq "$ROUNDS"); do
    for tool in "$@"; do
      rm -f "$out" "$out".st
      cat "$src" >/dev/null
      ms=$(cpu_ms "run_$tool" "$url" "$out" "$conns" "") || die "$tool failed on $label"
      [ "$(sha256sum "$out" | cut -d' ' -f1)" = "$want" ] || die "$tool wrote a wrong file on $label"
      cpu[$tool]+="$ms "
      log "$label round $round: $tool ${ms} ms of CPU"
    done
  done
  local base
  base=$(printf '%s\n' ${cpu[curl]:-1} | median)
  for tool in "$@"; do
    local med
    med=$(printf '%s\n' ${cpu[$tool]} | median)
    printf '| %s | %s | %s | %s |\n' "$label" "$tool" "$med" \
      "$(awk -v a="$med" -v b="$base" 'BEGIN {printf "%.2f", a / b}')"
  done
}

# Bytes of the output folder on disk (blocks, not lengths: files are sparse).
# A running tool makes and removes files meanwhile, which du names as gone.
bytes_on_disk() { du -s --block-size=1 "$work/out" 2>/dev/null | cut -f1; }

# resumed_case LABEL FILE URL CONNECTIONS SERVER_LOG TOOL...
# Each round and tool: one uninterrupted run, then one run killed with SIGKILL
# once half of the file is on disk, continued by continue_TOOL.
resumed_case() {
  local label=$1 file=$2 url=$3 conns=$4 log=$5
  shift 5
  local src=$work/www/$file.bin want out=$work/out/result.bin tool round start took pid bytes half killed_with continued late
  want=$(cat "$work/www/$file.sha256")
  bytes=$(stat -c %s "$src")
  half=$((bytes / 2))
  declare -A full=() resumed=() sent=() unnamed=()
  for round in $(seq "$ROUNDS"); do
    for tool in "$@"; do
      rm -rf "$work/out" && mkdir -p "$work/out"
      cat "$src" >/dev/null
      start=$(now_ms)
      "run_$tool" "$url" "$out" "$conns" "" || die "$tool failed on $label"
      took=$(($(now_ms) - start))
      [ "$(sha256sum "$out" | cut -d' ' -f1)" = "$want" ] || die "$tool wrote a wrong file on $label"
      full[$tool]+="$took "

      rm -rf "$work/out" && mkdir -p "$work/out"
      cat "$src" >/dev/null
      : >"$log"
      start=$(now_ms)
      # A process group of its own, so the kill reaches the tool itself, not
      # only the shell that runs it.
      set -m
      "run_$tool" "$url" "$out" "$conns" "" &
      pid=$!
      set +m
      while kill -0 "$pid" 2>/dev/null && [ "$(bytes_on_disk)" -lt "$half" ]; do sleep 0.01; done
      kill -0 "$pid" 2>/dev/null || die "$tool ended before it was killed on $label"
      kill -KILL -- "-$pid"
      wait "$pid" 2>/dev/null || true
      killed_with=$(bytes_on_disk)
      log "$label round $round: $tool killed after $(($(now_ms) - start)) ms with $killed_with bytes on disk"
      continued=$(now_ms)
      "continue_$tool" "$url" "$out" "$conns" "" || die "$tool failed to continue on $label"
      took=$(($(now_ms) - start))
      [ "$(sha256sum "$out" | cut -d' ' -f1)" = "$want" ] || die "$tool continued into a wrong file on $label"
      resumed[$tool]+="$took "
      sent[$tool]+="$(awk '{s += $1} END {print s + 0}' "$log") "
      # Bytes on disk at the kill that the continuing run asked for again: the
      # part of the excess that no state had named yet (the rest was in flight).
      unnamed[$tool]+="$(awk -v from="$continued" -v disk="$killed_with" -v size="$bytes" \
        '$5 * 1000 - $4 * 1000 >= from {again += $1} END {x = disk - (size - again); print (x > 0 ? x : 0)}' "$log") "
      log "$label round $round: $tool ${took} ms killed and continued"
    done
  done
  for tool in "$@"; do
    local whole again server
    whole=$(printf '%s\n' ${full[$tool]} | median)
    again=$(printf '%s\n' ${resumed[$tool]} | median)
    server=$(printf '%s\n' ${sent[$tool]} | median)
    late=$(printf '%s\n' ${unnamed[$tool]} | median)
    printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$label" "${tool%_resumable}" "$again" "$whole" \
      "$(awk -v a="$again" -v w="$whole" 'BEGIN {printf "%.2f", a / w}')" \
      "$(awk -v s="$server" -v b="$bytes" 'BEGIN {printf "%.3f", s / b}')" \
      "$(awk -v l="$late" 'BEGIN {printf "%.1f", l / 1048576}')"
  done
}

# peak_rss LABEL FILE BASE_URL [CA]
peak_rss() {
  local label=$1 file=$2 base=$3 ca=${4:-} out=$work/out/result.bin kb
  rm -f "$out"
  cat "$work/www/$file.bin" >/dev/null
  kb=$( { /usr/bin/time -v bash -c "$(declare -f run_ours); OURS_CMD='$OURS_CMD' run_ours \
    '$base/$file.bin' '$out' 6 '$ca'" >/dev/null; } 2>&1 |
    awk -F: '/Maximum resident/ {gsub(/ /, "", $2); print $2}')
  [ "$(sha256sum "$out" | cut -d' ' -f1)" = "$(cat "$work/www/$file.sha256")" ] || die "ours wrote a wrong $file"
  printf '| %s | %s MiB |\n' "$label" "$((kb / 1024))"
}

main() {
  install_tools
  build_ours
  work=$(mktemp -d /tmp/download-bench.XXXXXX)
  trap cleanup EXIT
  make_files
  mkdir -p "$work/tmp"
  make_certificates
  start_nginx
  local plain=http://127.0.0.1:$plain_port slow=http://127.0.0.1:$slow_port tls=https://127.0.0.1:$tls_port
  local norange=http://127.0.0.1:$norange_port
  echo "| case | tool | median ms | MiB/s |"
  echo "|---|---|---|---|"
  for c in $CASES; do
    case $c in
      plain) timed_case "512 MiB plain" f512 "$plain/f512.bin" 6 "" ours curl aria2c axel ;;
      throttled)
        timed_case "256 MiB limit 20m" f256 "$slow/f256.bin" 6 "" ours aria2c axel curl
        echo "| 256 MiB limit 20m | ideal (6 x 20 MiB/s) | $((256 * 1000 / 120)) | 120 |"
        ;;
      h2)
        : >"$work/nginx/h2.log"
        timed_case "256 MiB h2 limit 20m" f256 "$tls/f256.bin" 6 "$CA" ours curl_parallel
        log "h2 requests by protocol: $(awk '{print $2}' "$work/nginx/h2.log" | sort | uniq -c | tr '\n' ' ')"
        ;;
      noranges) timed_case "512 MiB no ranges" f512 "$norange/f512.bin" 6 "" ours curl ;;
      rss | resume | cpu) ;;
      *) die "unknown case $c" ;;
    esac
  done
  if [[ " $CASES " == *" cpu "* ]]; then
    echo
    echo "| case | tool | CPU ms (user + system) | x curl |"
    echo "|---|---|---|---|"
    cpu_case "512 MiB plain" f512 "$plain/f512.bin" 6 ours curl aria2c
  fi
  if [[ " $CASES " == *" resume "* ]]; then
    echo
    echo "| case | tool | killed + continued ms | whole ms | x whole | bytes sent / file | on disk, asked again (MiB) |"
    echo "|---|---|---|---|---|---|---|"
    resumed_case "512 MiB limit 20m, killed at 50 %" f512 "$slow/f512.bin" 6 "$work/nginx/slow.log" \
      ${RESUME_TOOLS:-ours aria2c_resumable}
  fi
  if [[ " $CASES " == *" rss "* ]]; then
    echo
    echo "| file | peak RSS of ours |"
    echo "|---|---|"
    peak_rss "128 MiB" f128 "$plain"
    peak_rss "1 GiB" f1024 "$plain"
    peak_rss "256 MiB h2 (TLS)" f256 "$tls" "$CA"
  fi
}

main "$@"
