#!/usr/bin/env bash
# A user's first steps with a packaged provider: scripts/package lays the built binary out as a
# release with its filesystem mirror, `terraform init` installs it from that mirror alone (no
# other installation method, so nothing is fetched) and writes the lock file, and `terraform
# plan` runs the example against the fake API.
# Usage: package_init_test.sh <terraform or empty> <provider binary> <fake_veltorune_api> <root>
set -euo pipefail
terraform=$1 provider=$2 fake=$3 root=$4
[ -n "$terraform" ] || { echo "no Terraform CLI (configure with -DVELTORUNE_TERRAFORM=<path>): skipped"; exit 77; }

# shellcheck source=test/terraform/e2e.sh
. "$(dirname "${BASH_SOURCE[0]}")/e2e.sh"
trap 'echo "package_init_test: line $LINENO failed: $BASH_COMMAND" >&2; cat "$dir"/*.log >&2 2>/dev/null' ERR

mirror_package "$provider" "$root"
version=$(sed -n 's/^project(terraform_provider_veltorune VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
zip=$dir/dist/terraform-provider-veltorune_${version}_linux_amd64.zip
(cd "$dir/dist" && sha256sum -c SHA256SUMS >/dev/null)
unzip -l "$zip" | grep -q " terraform-provider-veltorune_v$version\$"
if readelf -S "$dir/dist/mirror/registry.terraform.io/veltorune/veltorune/$version/linux_amd64/terraform-provider-veltorune_v$version" | grep -q '\.debug_'; then
  echo "the packaged binary still has debug sections"; exit 1
fi

mkdir "$dir/work"
cp "$root/examples/compute_workload/main.tf" "$dir/work/"
tf() { mirror_terraform "$terraform" -chdir="$dir/work" "$@"; }
tf init -input=false -no-color >"$dir/init.log" || { cat "$dir/init.log"; exit 1; }
grep -q 'Installing veltorune/veltorune v'"$version" "$dir/init.log" || { cat "$dir/init.log"; exit 1; }
grep -q 'provider "registry.terraform.io/veltorune/veltorune"' "$dir/work/.terraform.lock.hcl"
grep -q "version = \"$version\"" "$dir/work/.terraform.lock.hcl"

start_fake "$fake" package-client package-secret
VELTORUNE_STACK_ID=package \
  tf plan -input=false -no-color -detailed-exitcode >"$dir/plan.log" && rc=0 || rc=$?
[ "$rc" = 2 ] || { cat "$dir/plan.log"; echo "plan exited $rc, not 2 (changes)"; exit 1; }
grep -q 'Plan: 1 to add, 0 to change, 0 to destroy.' "$dir/plan.log" || { cat "$dir/plan.log"; exit 1; }
echo "packaged $version: init from the mirror and plan passed"
