// The virtual_machine_images service of the workload API client: it creates, reads, lists, updates,
// deprecates and deletes the virtual machine images of a stack, addressed by family and tag.
// ClientService is its interface, Client the one implementation; every operation is called as
// workload_operations.h says.
#pragma once

#include <memory>
#include <utility>

#include "api/workload/workload_client/virtual_machine_images/create_image_responses.h"
#include "api/workload/workload_client/virtual_machine_images/delete_image_responses.h"
#include "api/workload/workload_client/virtual_machine_images/delete_images_for_family_responses.h"
#include "api/workload/workload_client/virtual_machine_images/get_image_responses.h"
#include "api/workload/workload_client/virtual_machine_images/get_images_for_family_responses.h"
#include "api/workload/workload_client/virtual_machine_images/get_images_responses.h"
#include "api/workload/workload_client/virtual_machine_images/update_image_deprecation_responses.h"
#include "api/workload/workload_client/virtual_machine_images/update_image_responses.h"
#include "openapi/formats.h"
#include "openapi/operation.h"
#include "openapi/runtime.h"

namespace veltorune::workload_client::virtual_machine_images {

using ClientOption = openapi::ClientOption;

// The service's operations; adding one is its descriptor, its parameter record and a line here.
#define VELTORUNE_VIRTUAL_MACHINE_IMAGES_OPERATIONS(X) \
  X(CreateImage)                                       \
  X(DeleteImage)                                       \
  X(DeleteImagesForFamily)                             \
  X(GetImage)                                          \
  X(GetImages)                                         \
  X(GetImagesForFamily)                                \
  X(UpdateImage)                                       \
  X(UpdateImageDeprecation)

class ClientService : public openapi::ServiceInterface {
 public:
  VELTORUNE_VIRTUAL_MACHINE_IMAGES_OPERATIONS(VELTORUNE_DECLARE_OPERATION)
};
using ClientServicePtr = std::shared_ptr<ClientService>;

class Client final : public openapi::ServiceClient<ClientService> {
 public:
  using ServiceClient::ServiceClient;
  VELTORUNE_VIRTUAL_MACHINE_IMAGES_OPERATIONS(VELTORUNE_DEFINE_OPERATION)
};

// A Client over `transport`; a null registry is the default one.
inline ClientServicePtr New(openapi::ClientTransportPtr transport,
                            const openapi::FormatRegistry* formats) {
  return openapi::NewService<Client>(std::move(transport), formats);
}

}  // namespace veltorune::workload_client::virtual_machine_images
