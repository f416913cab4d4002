// The virtual_machine_images service of the workload API client: it creates, reads, lists, updates,
// deprecates and deletes the virtual machine images of a stack, addressed by family and tag.
// ClientService is its interface, Client the one implementation; every operation is called as
// workload_api.h says.
#pragma once

#include <memory>
#include <vector>

#include "api/workload/workload_client/virtual_machine_images/create_image_responses.h"
#include "api/workload/workload_client/virtual_machine_images/delete_image_responses.h"
#include "api/workload/workload_client/virtual_machine_images/delete_images_for_family_responses.h"
#include "api/workload/workload_client/virtual_machine_images/get_image_responses.h"
#include "api/workload/workload_client/virtual_machine_images/get_images_for_family_responses.h"
#include "api/workload/workload_client/virtual_machine_images/get_images_responses.h"
#include "api/workload/workload_client/virtual_machine_images/update_image_deprecation_responses.h"
#include "api/workload/workload_client/virtual_machine_images/update_image_responses.h"
#include "base/result.h"
#include "openapi/formats.h"
#include "openapi/operation.h"
#include "openapi/runtime.h"

namespace veltorune::workload_client::virtual_machine_images {

using ClientOption = openapi::ClientOption;

class ClientService {
 public:
  virtual ~ClientService() = default;

  virtual base::Result<std::shared_ptr<CreateImageOK>> CreateImage(
      const CreateImageParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
      const std::vector<ClientOption>& opts) const = 0;
  virtual base::Result<std::shared_ptr<DeleteImageNoContent>> DeleteImage(
      const DeleteImageParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
      const std::vector<ClientOption>& opts) const = 0;
  virtual base::Result<std::shared_ptr<DeleteImagesForFamilyNoContent>> DeleteImagesForFamily(
      const DeleteImagesForFamilyParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
      const std::vector<ClientOption>& opts) const = 0;
  virtual base::Result<std::shared_ptr<GetImageOK>> GetImage(
      const GetImageParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
      const std::vector<ClientOption>& opts) const = 0;
  virtual base::Result<std::shared_ptr<GetImagesOK>> GetImages(
      const GetImagesParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
      const std::vector<ClientOption>& opts) const = 0;
  virtual base::Result<std::shared_ptr<GetImagesForFamilyOK>> GetImagesForFamily(
      const GetImagesForFamilyParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
      const std::vector<ClientOption>& opts) const = 0;
  // Replaces this client's transport and nothing else.
  virtual void SetTransport(openapi::ClientTransportPtr transport) = 0;
  virtual base::Result<std::shared_ptr<UpdateImageOK>> UpdateImage(
      const UpdateImageParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
      const std::vector<ClientOption>& opts) const = 0;
  virtual base::Result<std::shared_ptr<UpdateImageDeprecationOK>> UpdateImageDeprecation(
      const UpdateImageDeprecationParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
      const std::vector<ClientOption>& opts) const = 0;
};
using ClientServicePtr = std::shared_ptr<ClientService>;

class Client final : public openapi::ServiceClient<ClientService> {
 public:
  using ServiceClient::ServiceClient;

  base::Result<std::shared_ptr<CreateImageOK>> CreateImage(
      const CreateImageParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
      const std::vector<ClientOption>& opts) const override;
  base::Result<std::shared_ptr<DeleteImageNoContent>> DeleteImage(
      const DeleteImageParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
      const std::vector<ClientOption>& opts) const override;
  base::Result<std::shared_ptr<DeleteImagesForFamilyNoContent>> DeleteImagesForFamily(
      const DeleteImagesForFamilyParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
      const std::vector<ClientOption>& opts) const override;
  base::Result<std::shared_ptr<GetImageOK>> GetImage(
      const GetImageParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
      const std::vector<ClientOption>& opts) const override;
  base::Result<std::shared_ptr<GetImagesOK>> GetImages(
      const GetImagesParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
      const std::vector<ClientOption>& opts) const override;
  base::Result<std::shared_ptr<GetImagesForFamilyOK>> GetImagesForFamily(
      const GetImagesForFamilyParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
      const std::vector<ClientOption>& opts) const override;
  base::Result<std::shared_ptr<UpdateImageOK>> UpdateImage(
      const UpdateImageParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
      const std::vector<ClientOption>& opts) const override;
  base::Result<std::shared_ptr<UpdateImageDeprecationOK>> UpdateImageDeprecation(
      const UpdateImageDeprecationParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
      const std::vector<ClientOption>& opts) const override;
};

// A Client over `transport`; a null registry is the default one.
ClientServicePtr New(openapi::ClientTransportPtr transport, const openapi::FormatRegistry* formats);

}  // namespace veltorune::workload_client::virtual_machine_images
