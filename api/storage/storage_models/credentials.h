// A user's object storage credentials: the answer to generating them (access key and secret
// key) and the list of a user's access keys. The secret key is left out of the record's text,
// so that no error text or log line made from it shows the secret.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "openapi/record.h"

namespace veltorune::storage_models {

struct StorageGenerateCredentialsResponse : openapi::Record<StorageGenerateCredentialsResponse> {
  std::string AccessKey;
  std::string SecretKey;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("accessKey", &StorageGenerateCredentialsResponse::AccessKey, "AccessKey"),
      openapi::Field("secretKey", &StorageGenerateCredentialsResponse::SecretKey, "SecretKey",
                     openapi::kSecret));
};

struct GetCredentialsResponseCredential : openapi::Record<GetCredentialsResponseCredential> {
  std::string AccessKey;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("accessKey", &GetCredentialsResponseCredential::AccessKey, "AccessKey"));
};

struct StorageGetCredentialsResponse : openapi::Record<StorageGetCredentialsResponse> {
  std::optional<std::vector<std::optional<GetCredentialsResponseCredential>>> Credentials;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("credentials", &StorageGetCredentialsResponse::Credentials, "Credentials"));
};

}  // namespace veltorune::storage_models

// The engine's code for these records is compiled once, in credentials.cc.
namespace veltorune {
extern template class openapi::Record<storage_models::StorageGenerateCredentialsResponse>;
extern template class openapi::Record<storage_models::GetCredentialsResponseCredential>;
extern template class openapi::Record<storage_models::StorageGetCredentialsResponse>;
}  // namespace veltorune
