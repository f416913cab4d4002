# A web workload on the VeltoRune edge: two containers with ports and probes, a volume claim
# mounted into one of them, deployed to Los Angeles and New York and scaled on CPU.
#
# The provider reads its settings from the environment: VELTORUNE_BASE_URL, VELTORUNE_STACK_ID,
# VELTORUNE_CLIENT_ID and VELTORUNE_CLIENT_SECRET. scripts/demo runs this file against a fake API.
terraform {
  required_providers {
    veltorune = { source = "veltorune/veltorune" }
  }
}

provider "veltorune" {}

resource "veltorune_compute_workload" "web" {
  name = "web"
  slug = "web"

  labels = {
    team = "edge"
  }

  network_interface {
    network = "default"
  }

  image_pull_credentials {
    docker_registry {
      server   = "registry.example.com"
      username = "deploy"
      password = "registry-password"
    }
  }

  container {
    name    = "app"
    image   = "registry.example.com/web:1.4"
    command = ["/bin/web", "--listen=:8080"]

    env {
      key   = "LOG_LEVEL"
      value = "info"
    }
    env {
      key          = "SESSION_KEY"
      secret_value = "session-secret"
    }

    port {
      name     = "http"
      port     = 8080
      protocol = "tcp"
    }

    readiness_probe {
      success_threshold = 1
      failure_threshold = 3
      http_get {
        path = "/healthz"
        port = 8080
      }
    }

    liveness_probe {
      success_threshold = 1
      failure_threshold = 5
      tcp_socket {
        port = 8080
      }
    }

    resources {
      requests = {
        cpu    = "1"
        memory = "2Gi"
      }
    }

    volume_mount {
      slug       = "cache"
      mount_path = "/var/cache/web"
    }
  }

  container {
    name  = "sidecar"
    image = "registry.example.com/metrics-agent:2"

    port {
      name     = "metrics"
      port     = 9100
      protocol = "tcp"
    }

    resources {
      requests = {
        cpu    = "250m"
        memory = "256Mi"
      }
    }
  }

  volume_claim {
    name = "cache"
    slug = "cache"
    resources {
      requests = {
        storage = "10Gi"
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

  target {
    name         = "nyc"
    min_replicas = 1
    selector {
      key      = "city-code"
      operator = "In"
      values   = ["NYC"]
    }
  }
}
