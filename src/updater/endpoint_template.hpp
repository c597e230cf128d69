#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "net/url.hpp"
#include "updater/url_variables.hpp"
#include "util/error.hpp"

namespace kelvo::updater {

// An update endpoint as configured: an absolute URL whose variables are filled in for each check. It is
// checked when the settings are read and kept as the URL parser wrote it (braces in a path come out
// percent-encoded, which the substitution knows), so a check only substitutes and parses the result.
class EndpointTemplate {
 public:
  // Fails with the URL parser's reason.
  [[nodiscard]] static Result<EndpointTemplate> parse(std::string_view text);

  [[nodiscard]] const std::string& href() const { return href_; }
  [[nodiscard]] bool is_https() const { return https_; }

  // The address for one check. A value may still break it (a target holding ':' in the host, say): the
  // failure is the URL parser's reason.
  [[nodiscard]] Result<net::Url> expand(const UrlVariables& values) const;

 private:
  EndpointTemplate(std::string href, bool https) : href_(std::move(href)), https_(https) {}
  std::string href_;
  bool https_;
};

}  // namespace kelvo::updater
