#include "updater/install.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/environment.hpp"
#include "platform/installer_start.hpp"
#include "platform/path_utf8.hpp"
#include "platform/process.hpp"
#include "platform/random.hpp"
#include "platform/temp_folder.hpp"
#include "updater/installer_kind.hpp"
#include "updater/zip_extract.hpp"
#include "util/log.hpp"

namespace kelvo::updater {
namespace {

constexpr std::string_view folder_name_symbols = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// With 62 symbols, six places give 62^6, about 57 billion names.
constexpr std::size_t random_suffix_length = 6;
// Another process holding all of several random names in a row is not chance; give up then.
constexpr int folder_name_attempts = 16;

// The kind travels with the path because the command line is built from both.
struct Installer {
  InstallerKind kind;
  std::filesystem::path path;
};

std::unexpected<UpdaterError> file_system_failure(std::string text) {
  return updater_fail(UpdaterErrorKind::FileSystem, std::move(text));
}

// Adds the number to the system's text, as in "Permission denied (os error 13)".
std::unexpected<UpdaterError> file_system_failure(const std::error_code& error) {
  return file_system_failure(error.message() + " (os error " + std::to_string(error.value()) + ")");
}

// "<app>-<version>-updater-" and six random letters or digits, created new in the user's temporary folder.
UpdaterResult<std::filesystem::path> create_update_folder(const std::string& app_name, const PendingUpdate& update) {
  const auto temp = platform::user_temp_folder();
  if (!temp) return file_system_failure(temp.error().message);
  for (int attempt = 0;; ++attempt) {
    const auto suffix = platform::random_text(folder_name_symbols, random_suffix_length);
    if (!suffix) return file_system_failure("no random source for the folder name: " + suffix.error().message);
    const std::string name = app_name + "-" + update.version + "-updater-" + *suffix;
    const std::filesystem::path folder = *temp / platform::utf8_path(name);
    const auto created = platform::create_new_folder(folder);
    if (!created) return file_system_failure(created.error().message);
    if (*created) return folder;
    if (attempt + 1 == folder_name_attempts)
      return file_system_failure("could not create a new folder in " + platform::utf8_text(*temp));
  }
}

// The extension as the part after the last dot, where a leading dot does not count: ".exe" has none.
std::string_view extension_of(std::string_view name) {
  // "setup.exe" gives "exe", "a.tar.gz" gives "gz", and "setup." gives an empty text like a name
  // without a dot.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

// The first direct entry, in listing order, that is a regular file named "*.exe" or "*.msi" exactly;
// nothing deeper counts, and neither does a folder that merely carries such a name.
UpdaterResult<Installer> find_installer(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return file_system_failure(error);
  for (const std::filesystem::directory_iterator end; entries != end; entries.increment(error)) {
    const std::string name = platform::utf8_text(entries->path().filename());
    const std::string_view extension = extension_of(name);
    if (extension != "exe" && extension != "msi") continue;
    std::error_code type_error;
    if (!std::filesystem::is_regular_file(entries->symlink_status(type_error)) || type_error) continue;
    if (extension == "exe") return Installer{InstallerKind::Nsis, entries->path()};
    if (extension == "msi") return Installer{InstallerKind::Msi, entries->path()};
  }
  if (error) return file_system_failure(error);
  return updater_fail(UpdaterErrorKind::NoInstallerInArchive,
                      "binary for the current target not found in the archive");
}

UpdaterResult<Installer> write_installer(const std::string& app_name, const PendingUpdate& update,
                                         std::span<const std::uint8_t> package, PackageKind kind) {
  const auto folder = create_update_folder(app_name, update);
  if (!folder) return error_of(folder);
  if (kind == PackageKind::Zip) {
    if (auto extracted = extract_zip(package, *folder); !extracted) return error_of(extracted);
    return find_installer(*folder);
  }
  const InstallerKind installer_kind = kind == PackageKind::Msi ? InstallerKind::Msi : InstallerKind::Nsis;
  const std::string file_name =
      app_name + "-" + update.version + "-installer" + std::string(installer_suffix(installer_kind));
  const std::filesystem::path path = *folder / platform::utf8_path(file_name);
  if (auto written = platform::write_new_file(path, package); !written) {
    return file_system_failure(written.error().message);
  }
  return Installer{installer_kind, path};
}

// A SYSTEMROOT that is not valid Unicode names no folder we could spell: msiexec.exe is then looked up.
std::optional<std::string> system_root() { return platform::exact_environment_variable("SYSTEMROOT"); }

}  // namespace

InstallHandover system_handover(std::function<void()> before_exit) {
  return InstallHandover{
      .start =
          [](const InstallerCommand& command) {
            return platform::start_installer(command.file, command.parameters());
          },
      .before_exit = std::move(before_exit),
      .exit = [](int code) { platform::exit_process(code); },
  };
}

UpdaterResult<void> install_package(const UpdateContext& context, const PendingUpdate& update,
                                    std::span<const std::uint8_t> package) {
  return install_package(context, update, package, system_handover());
}

UpdaterResult<void> install_package(const UpdateContext& context, const PendingUpdate& update,
                                    std::span<const std::uint8_t> package, const InstallHandover& handover) {
  const auto kind = detect_package_kind(package);
  if (!kind) return error_of(kind);
  const auto installer = write_installer(context.app_name, update, package, *kind);
  if (!installer) return error_of(installer);

  const std::vector<std::string> own_arguments =
      context.own_arguments ? context.own_arguments() : std::vector<std::string>{};
  const InstallerCommand command = installer_command({
      .kind = installer->kind,
      .installer_path = platform::utf8_text(installer->path),
      .mode = context.settings.install_mode(),
      .installer_args = context.installer_args(),
      .own_arguments = own_arguments,
      .system_root = system_root(),
  });
  // Started before the clean-up: an installer the system refuses leaves the page and its objects as they
  // were, so the page hears why and may try again.
  if (auto started = handover.start(command); !started) {
    return updater_fail(UpdaterErrorKind::InstallerStart, std::move(started.error().message));
  }
  if (handover.before_exit) {
    util::log(util::LogLevel::Debug, log_target, "running on_before_exit hook");
    handover.before_exit();
  }
  handover.exit(0);
  return {};
}

}  // namespace kelvo::updater
