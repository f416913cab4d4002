# A VPC network: an address range of its own for the stack's workloads.
#
# The provider reads its settings from the environment: VELTORUNE_BASE_URL, VELTORUNE_STACK_ID,
# VELTORUNE_CLIENT_ID and VELTORUNE_CLIENT_SECRET.
terraform {
  required_providers {
    veltorune = { source = "veltorune/veltorune" }
  }
}

provider "veltorune" {}

resource "veltorune_compute_vpc_network" "core" {
  name        = "core"
  slug        = "core"
  root_subnet = "10.0.0.0/16"

  labels = {
    team = "net"
  }
}
