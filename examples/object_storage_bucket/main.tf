# An object storage bucket whose objects anyone may read. The label and the region are fixed
# when the bucket is made (a change replaces it); the visibility is updated in place.
#
# The provider reads its settings from the environment: VELTORUNE_BASE_URL, VELTORUNE_STACK_ID,
# VELTORUNE_CLIENT_ID and VELTORUNE_CLIENT_SECRET.
terraform {
  required_providers {
    veltorune = { source = "veltorune/veltorune" }
  }
}

provider "veltorune" {}

resource "veltorune_object_storage_bucket" "assets" {
  label      = "assets"
  region     = "eu-west"
  visibility = "PUBLIC"
}
