#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace kelvo::updater {

// The target of the updater's log records.
inline constexpr std::string_view log_target = "kelvo::updater";

// Every way an update step can fail. The message is the exact text the page receives.
enum class UpdaterErrorKind {
  InsecureEndpoint,
  Settings,
  HeaderName,
  HeaderValue,
  BadUrl,
  NoEndpoints,
  UnsupportedArchitecture,
  UnsupportedSystem,
  FileSystem,
  NoInstallFolder,
  HttpClient,
  ManifestInvalid,
  NoRelease,
  PlatformNotFound,
  PlatformsNotFound,
  DownloadStatus,
  Base64Text,
  SignatureText,
  SignatureCheck,
  UnknownPackageFormat,
  Archive,
  NoInstallerInArchive,
  InstallerStart,        // the system refused to start the installer
  InstallationUnderWay,  // another installation has not started its installer yet
};

struct UpdaterError {
  UpdaterErrorKind kind;
  std::string message;
};

template <class T>
using UpdaterResult = std::expected<T, UpdaterError>;

[[nodiscard]] inline std::unexpected<UpdaterError> updater_fail(UpdaterErrorKind kind, std::string message) {
  return std::unexpected<UpdaterError>(UpdaterError{kind, std::move(message)});
}

}  // namespace kelvo::updater
