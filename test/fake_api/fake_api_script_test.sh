#!/usr/bin/env bash
# Starts the fake API the way shell scripts do (in the background, with a ready file), talks to
# it with curl, and stops it. Usage: fake_api_script_test.sh <path of fake_veltorune_api>
set -euo pipefail
bin="$1"
command -v curl >/dev/null || { echo "curl not found: skipped"; exit 77; }

dir=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT

VELTORUNE_FAKE_CLIENT_SECRET=script-secret \
  "$bin" --client-id script-client --instances 2 --ready-file "$dir/ready" >"$dir/stdout" &
pid=$!
for _ in $(seq 400); do [ -s "$dir/ready" ] && break; sleep 0.05; done
# shellcheck disable=SC1091
. "$dir/ready"
[ "$FAKE_API_PID" = "$pid" ] || { echo "ready file names pid $FAKE_API_PID, not $pid"; exit 1; }
[ "$FAKE_API_CLIENT_SECRET" = script-secret ]
grep -q "\"port\":$FAKE_API_PORT" "$dir/stdout"

api() { curl -sS --noproxy '*' --cacert "$FAKE_API_CA_FILE" "$@"; }
token=$(api -d grant_type=client_credentials -d client_id="$FAKE_API_CLIENT_ID" \
  -d client_secret="$FAKE_API_CLIENT_SECRET" "$FAKE_API_BASE_URL/identity/v1/oauth2/token" |
  sed -n 's/.*"access_token":"\([^"]*\)".*/\1/p')
[ -n "$token" ] || { echo "no token"; exit 1; }

created=$(api -H "Authorization: Bearer $token" -H 'Content-Type: application/json' \
  -d '{"workload":{"name":"demo"}}' "$FAKE_API_BASE_URL/workload/v1/stacks/demo/workloads")
id=$(printf '%s' "$created" | sed -n 's/.*"id":"\([^"]*\)".*/\1/p')
[ -n "$id" ] || { echo "create failed: $created"; exit 1; }
instances=$(api -H "Authorization: Bearer $token" \
  "$FAKE_API_BASE_URL/workload/v1/stacks/demo/workloads/$id/instances")
printf '%s' "$instances" | grep -q '"totalCount":"2"' || { echo "instances: $instances"; exit 1; }

# The control interface needs no token.
api -X POST -d '{"path":"/workload/**","status":503}' "$FAKE_API_BASE_URL/_fake/faults" >/dev/null
status=$(api -o /dev/null -w '%{http_code}' -H "Authorization: Bearer $token" \
  "$FAKE_API_BASE_URL/workload/v1/locations")
[ "$status" = 503 ] || { echo "fault not met: $status"; exit 1; }
journal=$(api "$FAKE_API_BASE_URL/_fake/journal")
printf '%s' "$journal" | grep -q 'client_secret=\*\*\*' || { echo "journal: $journal"; exit 1; }
if printf '%s' "$journal" | grep -q script-secret; then echo "secret in the journal"; exit 1; fi

kill "$pid"
wait "$pid"
pid=
[ ! -e "$FAKE_API_CA_FILE" ] || { echo "authority left behind"; exit 1; }
[ ! -e "$dir/ready" ] || { echo "ready file left behind"; exit 1; }
echo "fake API started and stopped from a script"
