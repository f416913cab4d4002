# The whole stack in one configuration: a VPC network with a subnet and a default route, a
# network policy for the web instances, a web workload on that network, and a bucket for its
# assets.
#
# The provider reads its settings from the environment: VELTORUNE_BASE_URL, VELTORUNE_STACK_ID,
# VELTORUNE_CLIENT_ID and VELTORUNE_CLIENT_SECRET. scripts/demo runs this file against a fake API.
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
    team = "edge"
  }
}

resource "veltorune_compute_vpc_network_subnet" "web" {
  name       = "web"
  network_id = veltorune_compute_vpc_network.core.id
  prefix     = "10.0.1.0/24"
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

# The workload below carries the label app = web; the policy selects by it.
resource "veltorune_compute_network_policy" "web" {
  name         = "web"
  slug         = "web"
  description  = "web tier"
  policy_types = ["INGRESS"]
  priority     = 100

  instance_selector {
    key      = "app"
    operator = "In"
    values   = ["web"]
  }

  ingress {
    action = "ALLOW"
    protocol {
      tcp {
        destination_ports = ["8080"]
      }
    }
    from {
      ip_block {
        cidr = "0.0.0.0/0"
      }
    }
  }
}

resource "veltorune_compute_workload" "web" {
  name = "web"
  slug = "web"

  labels = {
    app = "web"
  }

  network_interface {
    network = veltorune_compute_vpc_network.core.slug
    subnet  = veltorune_compute_vpc_network_subnet.web.name
  }

  container {
    name  = "app"
    image = "registry.example.com/web:1.4"

    env {
      key   = "ASSETS_BUCKET"
      value = veltorune_object_storage_bucket.assets.label
    }

    port {
      name     = "http"
      port     = 8080
      protocol = "tcp"
    }

    resources {
      requests = {
        cpu    = "1"
        memory = "2Gi"
      }
    }
  }

  target {
    name         = "lax"
    min_replicas = 1
    max_replicas = 3
    selector {
      key      = "city-code"
      operator = "In"
      values   = ["LAX"]
    }
    scale_settings {
      metrics {
        metric              = "cpu"
        average_utilization = 60
      }
    }
  }
}

resource "veltorune_object_storage_bucket" "assets" {
  label      = "web-assets"
  region     = "eu-west"
  visibility = "PRIVATE"
}
