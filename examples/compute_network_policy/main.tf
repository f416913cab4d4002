# A network policy for the instances labelled app=web: HTTP and HTTPS in from the private range
# (but one block of it), DNS out to anywhere.
#
# The provider reads its settings from the environment: VELTORUNE_BASE_URL, VELTORUNE_STACK_ID,
# VELTORUNE_CLIENT_ID and VELTORUNE_CLIENT_SECRET.
terraform {
  required_providers {
    veltorune = { source = "veltorune/veltorune" }
  }
}

provider "veltorune" {}

resource "veltorune_compute_network_policy" "web" {
  name         = "web"
  slug         = "web"
  description  = "web tier"
  policy_types = ["INGRESS", "EGRESS"]
  priority     = 100

  instance_selector {
    key      = "app"
    operator = "In"
    values   = ["web"]
  }

  ingress {
    action      = "ALLOW"
    description = "web"
    protocol {
      icmp {}
      tcp {
        destination_ports = ["80", "443"]
      }
    }
    from {
      ip_block {
        cidr   = "10.0.0.0/8"
        except = ["10.1.0.0/16"]
      }
    }
  }

  egress {
    action = "ALLOW"
    protocol {
      udp {
        destination_ports = ["53"]
      }
    }
    to {
      ip_block {
        cidr = "0.0.0.0/0"
      }
    }
  }
}
