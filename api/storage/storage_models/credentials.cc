// The record engine's code for the records of credentials.h, compiled once here.
#include "api/storage/storage_models/credentials.h"

namespace veltorune {
template class openapi::Record<storage_models::StorageGenerateCredentialsResponse>;
template class openapi::Record<storage_models::GetCredentialsResponseCredential>;
template class openapi::Record<storage_models::StorageGetCredentialsResponse>;
}  // namespace veltorune
