/*
 * Implements the image calls of the workload API as thin wrappers over one shared template, Call.
 * Each method names an operation struct, which supplies the HTTP method, path pattern, parameter
 * type and success status, and hands on the caller's parameters, credentials writer and options.
 * The methods are const and keep no state between calls.
 */
#include "api/workload/workload_client/virtual_machine_images/virtual_machine_images_client.h"

#include <utility>

namespace veltorune::workload_client::virtual_machine_images {

// The transport is moved into the new client, while formats is passed on as a raw pointer without
// a transfer of ownership.
ClientServicePtr New(openapi::ClientTransportPtr transport,
                     const openapi::FormatRegistry* formats) {
  return std::make_shared<Client>(std::move(transport), formats);
}

// The declared result has to match the operation: CreateImageOK is the success type built from
// CreateImageOperation.
base::Result<std::shared_ptr<CreateImageOK>> Client::CreateImage(
    const CreateImageParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
    const std::vector<ClientOption>& opts) const {
  return Call<CreateImageOperation>(params, std::move(authInfo), opts);
}

base::Result<std::shared_ptr<DeleteImageNoContent>> Client::DeleteImage(
    const DeleteImageParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
    const std::vector<ClientOption>& opts) const {
  return Call<DeleteImageOperation>(params, std::move(authInfo), opts);
}

// The path ends at the family and carries no tag, so this addresses the family as a whole;
// DeleteImage is the call for a single tag.
base::Result<std::shared_ptr<DeleteImagesForFamilyNoContent>> Client::DeleteImagesForFamily(
    const DeleteImagesForFamilyParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
    const std::vector<ClientOption>& opts) const {
  return Call<DeleteImagesForFamilyOperation>(params, std::move(authInfo), opts);
}

base::Result<std::shared_ptr<GetImageOK>> Client::GetImage(
    const GetImageParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
    const std::vector<ClientOption>& opts) const {
  return Call<GetImageOperation>(params, std::move(authInfo), opts);
}

base::Result<std::shared_ptr<GetImagesOK>> Client::GetImages(
    const GetImagesParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
    const std::vector<ClientOption>& opts) const {
  return Call<GetImagesOperation>(params, std::move(authInfo), opts);
}

// No loop follows the pages here; a caller continues a listing by calling again with
// PageRequestAfter set.
base::Result<std::shared_ptr<GetImagesForFamilyOK>> Client::GetImagesForFamily(
    const GetImagesForFamilyParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
    const std::vector<ClientOption>& opts) const {
  return Call<GetImagesForFamilyOperation>(params, std::move(authInfo), opts);
}

base::Result<std::shared_ptr<UpdateImageOK>> Client::UpdateImage(
    const UpdateImageParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
    const std::vector<ClientOption>& opts) const {
  return Call<UpdateImageOperation>(params, std::move(authInfo), opts);
}

// Uses PUT on the image's own deprecation subpath, apart from the PATCH that UpdateImage sends to
// the image itself.
base::Result<std::shared_ptr<UpdateImageDeprecationOK>> Client::UpdateImageDeprecation(
    const UpdateImageDeprecationParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
    const std::vector<ClientOption>& opts) const {
  return Call<UpdateImageDeprecationOperation>(params, std::move(authInfo), opts);
}

}  // namespace veltorune::workload_client::virtual_machine_images
