#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "net/http_client.hpp"
#include "updater/updater_error.hpp"
#include "updater/updater_settings.hpp"
#include "net/url.hpp"

namespace kelvo::updater {

// The product token every updater request carries.
extern const std::string_view updater_user_agent;

// The fixed request behaviour of the updater's HTTP clients (check and download alike): the user agent, the
// certificate switches of the settings, and the per-use time limit and proxy when given.
[[nodiscard]] net::HttpClientOptions updater_client_options(const UpdaterSettings& settings,
                                                            std::optional<std::chrono::milliseconds> timeout,
                                                            std::optional<net::Url> proxy);

// A new client with `options`; failures are of kind HttpClient.
[[nodiscard]] UpdaterResult<net::HttpClient> make_updater_client(net::HttpClientOptions options);

}  // namespace kelvo::updater
