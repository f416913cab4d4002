# A subnet carved out of a VPC network's root subnet.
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
}

resource "veltorune_compute_vpc_network_subnet" "edge" {
  name       = "edge"
  network_id = veltorune_compute_vpc_network.core.id
  prefix     = "10.0.1.0/24"
}
