# A default route on a VPC network, sending traffic out through the instances labelled role=nat.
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

resource "veltorune_compute_vpc_route" "egress" {
  name                 = "egress"
  network_id           = veltorune_compute_vpc_network.core.id
  destination_prefixes = ["0.0.0.0/0"]

  gateway_selectors {
    interface_selectors {
      key      = "role"
      operator = "In"
      values   = ["nat"]
    }
  }
}
