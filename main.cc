// terraform-provider-veltorune: Terraform starts this program as a plugin; it serves the
// VeltoRune provider until Terraform ends it.
#include "provider/provider.h"
#include "sdk/serve/serve.h"

int main() {
  return veltorune::sdk::Serve(
      veltorune::sdk::ServeOpts{.provider_func = veltorune::provider::Provider});
}
