#!/usr/bin/env bash
# Every folder in examples/ as a user meets it. With a Terraform CLI: scripts/package makes the
# mirror, `terraform init` installs the provider from it alone and `terraform validate` checks
# the example; without one, tfmini's validate with the built provider. examples/complete then
# goes through apply, a plan with nothing to do and destroy against the fake API.
# Usage: examples_test.sh <terraform or empty> <tfmini or empty> <provider binary> <fake_veltorune_api> <root>
set -euo pipefail
terraform=$1 tfmini=$2 provider=$3 fake=$4 root=$5
[ -n "$terraform" ] && [ ! -x "$terraform" ] && terraform=
[ -n "$tfmini" ] && [ ! -x "$tfmini" ] && tfmini=
if [ -z "$terraform" ] && [ -z "$tfmini" ]; then
  echo "neither a Terraform CLI nor tfmini (configure with -DVELTORUNE_TERRAFORM=<path> or -DVELTORUNE_TFMINI=<path>): skipped"
  exit 77
fi

# shellcheck source=test/terraform/e2e.sh
. "$(dirname "${BASH_SOURCE[0]}")/e2e.sh"

if [ -n "$terraform" ]; then
  mirror_package "$provider" "$root"
  echo "runner: $terraform, the provider installed from scripts/package's mirror"
else
  echo "runner: tfmini ($tfmini; no Terraform CLI configured)"
fi

# Runs the runner in folder $1 with the rest as its arguments; the output goes to $dir/out.
tf() {
  local work=$1
  shift
  local args=("$@")
  if [ -n "$terraform" ]; then
    args=("$1" -no-color "${@:2}")
    [ "$1" = validate ] || args+=(-input=false)
    mirror_terraform "$terraform" -chdir="$work" "${args[@]}"
  else
    env -u TF_LOG -u TF_LOG_PROVIDER TFMINI_PROVIDER="$provider" PLUGIN_UNIX_SOCKET_DIR="$dir" \
      "$tfmini" -chdir="$work" "${args[@]}"
  fi >"$dir/out" 2>&1
}
# Like tf, and fails with the output unless the exit code is $2 and no fault of the provider shows.
expect() {
  local what=$1 code=$2 rc=0
  shift 2
  tf "$@" || rc=$?
  if [ "$rc" != "$code" ]; then
    cat "$dir/out"
    echo "FAIL $what: exit $rc, not $code"
    exit 1
  fi
  if grep -E -q 'inconsistent final plan|Provider produced invalid object|Provider returned invalid|Plugin did not respond|plugin crashed' "$dir/out"; then
    cat "$dir/out"
    echo "FAIL $what: the provider reported a fault"
    exit 1
  fi
}

count=0
for example in "$root"/examples/*/; do
  name=$(basename "$example")
  [ -f "$example/main.tf" ] || { echo "FAIL examples/$name has no main.tf"; exit 1; }
  work=$dir/work/$name
  mkdir -p "$work"
  cp "$example"/*.tf "$work/"
  if [ -n "$terraform" ]; then
    expect "$name: init" 0 "$work" init
    grep -q 'Installing veltorune/veltorune v' "$dir/out" || { cat "$dir/out"; echo "FAIL $name: not installed from the mirror"; exit 1; }
  fi
  expect "$name: validate" 0 "$work" validate
  count=$((count + 1))
done
echo "validated $count examples"
[ -d "$dir/work/complete" ] || { echo "FAIL no examples/complete"; exit 1; }

start_fake "$fake" examples-client examples-secret
export VELTORUNE_STACK_ID=examples

complete=$dir/work/complete
expect "complete: apply" 0 "$complete" apply -auto-approve
grep -q 'Apply complete! Resources: 6 added, 0 changed, 0 destroyed.' "$dir/out" || { cat "$dir/out"; echo "FAIL complete: not 6 created"; exit 1; }
expect "complete: plan after apply" 0 "$complete" plan -detailed-exitcode
expect "complete: destroy" 0 "$complete" destroy -auto-approve
grep -q 'Resources: 6 destroyed.' "$dir/out" || { cat "$dir/out"; echo "FAIL complete: not 6 destroyed"; exit 1; }
if grep -q examples-secret "$dir/out"; then echo "FAIL the client secret was shown"; exit 1; fi
echo "examples/complete: apply, a plan with nothing to do and destroy passed"
