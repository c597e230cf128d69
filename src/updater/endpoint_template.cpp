#include "updater/endpoint_template.hpp"

namespace kelvo::updater {

Result<EndpointTemplate> EndpointTemplate::parse(std::string_view text) {
  auto url = net::Url::parse(text);
  if (!url) return error_of(std::move(url));
  return EndpointTemplate(url->href(), url->scheme() == "https");
}

Result<net::Url> EndpointTemplate::expand(const UrlVariables& values) const {
  return net::Url::parse(substitute_url_variables(href_, values));
}

}  // namespace kelvo::updater
