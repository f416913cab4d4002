# shellcheck shell=bash
# Sourced by the shell tests here. It makes the scratch folder $dir (removed on exit, with the
# fake API stopped), and offers:
#   start_fake FAKE CLIENT_ID SECRET   starts the fake API on loopback and exports the provider's
#                                       settings for it (VELTORUNE_BASE_URL and the others)
#   mirror_package PROVIDER ROOT       packages PROVIDER with scripts/package into $dir/dist and
#                                       writes $dir/cli.tfrc, whose only installation method is
#                                       that mirror
#   mirror_terraform TERRAFORM ARGS... runs TERRAFORM with that CLI configuration, off any provider
#                                       override, plugin cache or log setting of the caller
dir=$(mktemp -d)
fake_pid=
cleanup() {
  [ -n "$fake_pid" ] && kill "$fake_pid" 2>/dev/null && wait "$fake_pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT

start_fake() {
  VELTORUNE_FAKE_CLIENT_SECRET=$3 "$1" --client-id "$2" --ready-file "$dir/ready" >"$dir/fake.log" 2>&1 &
  fake_pid=$!
  for _ in $(seq 400); do [ -s "$dir/ready" ] && break; sleep 0.05; done
  [ -s "$dir/ready" ] || { cat "$dir/fake.log"; echo "the fake API did not start"; exit 1; }
  # shellcheck disable=SC1091
  . "$dir/ready"
  export SSL_CERT_FILE=$FAKE_API_CA_FILE VELTORUNE_BASE_URL=$FAKE_API_BASE_URL
  export VELTORUNE_CLIENT_ID=$FAKE_API_CLIENT_ID VELTORUNE_CLIENT_SECRET=$FAKE_API_CLIENT_SECRET
}

mirror_package() {
  PROVIDER_BINARY=$1 "$2/scripts/package" "$dir/dist" >"$dir/package.log"
  cat >"$dir/cli.tfrc" <<CLI
provider_installation {
  filesystem_mirror {
    path    = "$dir/dist/mirror"
    include = ["registry.terraform.io/veltorune/veltorune"]
  }
}
CLI
}

mirror_terraform() {
  env -u TF_CLI_ARGS -u TF_REATTACH_PROVIDERS -u TF_LOG -u TF_LOG_PROVIDER \
    TF_CLI_CONFIG_FILE="$dir/cli.tfrc" TF_PLUGIN_CACHE_DIR= TF_IN_AUTOMATION=1 CHECKPOINT_DISABLE=1 "$@"
}
