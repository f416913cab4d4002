// CurlTransport: the transport that talks to servers, on libcurl. A pool of handles is reused
// across calls and threads, so each connection stays open (keep-alive) and pays one TLS
// handshake; HTTP/2 is used where the server offers it. TLS verification is always on; the CA
// file and directory come from the options, else from SSL_CERT_FILE and SSL_CERT_DIR, else
// the system's. Redirects are never followed, the path is sent as built, header values holding
// CR, LF or NUL are refused, and the request's context ends a transfer promptly. A request that
// may have reached the server (POST, PUT, PATCH or any with a body) is never sent a second time:
// where curl would repeat it after the reused connection it went out on died, it fails with an
// OutcomeUnknownError instead; GET and DELETE may be repeated. Writes keep their connection
// open for the next request like every other; a small body leaves in one write with the header.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "http/http.h"

namespace veltorune::http {

struct CurlOptions {
  // PEM file of trusted CAs; empty means $SSL_CERT_FILE, else the system bundle.
  std::string ca_file{};
  // Directory (or ":"-separated directories) of hashed CA files; empty means $SSL_CERT_DIR, else
  // the system directory.
  std::string ca_path{};
  // Handles kept for reuse when idle; each keeps its own connections open.
  size_t max_idle_handles = 32;
  // How often a transfer that waits on the network looks at its context.
  Duration poll_interval = std::chrono::milliseconds(20);
};

class CurlTransport : public Transport {
 public:
  explicit CurlTransport(CurlOptions options = {});
  ~CurlTransport() override;
  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  base::Result<Response> RoundTrip(const Request& request) override;

 private:
  struct Handle;
  struct Share;

  std::unique_ptr<Handle> Acquire();
  void Release(std::unique_ptr<Handle> handle);

  CurlOptions options_;
  std::unique_ptr<Share> share_;
  std::mutex mu_;
  std::vector<std::unique_ptr<Handle>> idle_;  // guarded by mu_; the last one is reused first
};

// The checks a request passes before anything is sent: an http or https URL with a host, a
// method and header names that are tokens, header values without CR, LF or NUL.
base::Status ValidateRequest(const Request& request);

}  // namespace veltorune::http
