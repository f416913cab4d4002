// LoggingTransport: a decorator that writes each request and its response, headers and body,
// as [DEBUG] lines through the process logger, when the log level asks for debug or trace.
// The values of Authorization, Proxy-Authorization, Cookie and Set-Cookie are always masked,
// and so are JSON body members whose names the user gives (at any depth, any letter case).
#pragma once

#include <string>
#include <vector>

#include "http/http.h"

namespace veltorune::http {

inline constexpr std::string_view kMask = "***";

class LoggingTransport : public Transport {
 public:
  // `name` heads every entry ("VeltoRune API Request Details:"); null `inner` means
  // DefaultTransport().
  LoggingTransport(std::string name, TransportPtr inner,
                   std::vector<std::string> secret_members = {});

  base::Result<Response> RoundTrip(const Request& request) override;
  base::Result<Response> RoundTripInPlace(Request& request) override;

  // The texts that are logged, for a request and for a response.
  std::string DumpRequest(const Request& request) const;
  std::string DumpResponse(const Response& response) const;

 private:
  std::string Dump(std::string_view kind, std::string_view banner, std::string_view start_line,
                   const Header& header, const std::string& body) const;

  std::string name_;
  TransportPtr inner_;
  std::vector<std::string> secret_members_;
};

}  // namespace veltorune::http
