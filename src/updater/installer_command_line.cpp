#include "updater/installer_command_line.hpp"

namespace kelvo::updater {

std::string InstallerCommand::parameters() const {
  std::string text;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) text.push_back(' ');
    text += arguments[i];
  }
  return text;
}

std::string nsis_argument(std::string_view argument) {
  const bool wrap = argument.empty() || argument.find_first_of(" \t/") != std::string_view::npos;
  std::string text;
  if (wrap) text.push_back('"');
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
    } else {
      // The n backslashes are already written; n + 1 more make the quote literal.
      if (c == '"') text.append(backslashes + 1, '\\');
      backslashes = 0;
    }
    text.push_back(c);
  }
  if (wrap) {
    text.append(backslashes, '\\');
    text.push_back('"');
  }
  return text;
}

std::string msi_property_argument(std::string_view argument) {
  if (argument.empty()) return "\"\"\"\"";
  if (argument.find_first_of(" \"") == std::string_view::npos) return std::string(argument);
  // Read twice: msiexec turns "" into " inside the property's quotes, then the started program's runtime
  // reads its command line. A quote becomes four (a "" inside the program's quoted argument), and a run of
  // backslashes before a quote or before the closing quote is doubled, or the runtime would take it as
  // escaping that quote.
  const auto escaped = [](std::string_view part) {
    std::string text;
    std::size_t backslashes = 0;
    for (const char c : part) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      text.append(c == '"' ? 2 * backslashes : backslashes, '\\');
      backslashes = 0;
      if (c == '"') {
        text += "\"\"\"\"";
      } else {
        text.push_back(c);
      }
    }
    text.append(2 * backslashes, '\\');
    return text;
  };
  // "-name=value with blanks" keeps its name outside the quotes, as a program's option parser expects it; a
  // name holding a blank or a quote would split, so then the whole argument is quoted.
  const std::size_t equals = argument.find('=');
  if (argument.starts_with('-') && equals != std::string_view::npos &&
      argument.substr(0, equals).find_first_of(" \"") == std::string_view::npos) {
    return std::string(argument.substr(0, equals)) + "=\"\"" + escaped(argument.substr(equals + 1)) + "\"\"";
  }
  return "\"\"" + escaped(argument) + "\"\"";
}

InstallerCommand installer_command(const InstallerCommandInput& input) {
  InstallerCommand command;
  auto& arguments = command.arguments;
  if (input.kind == InstallerKind::Nsis) {
    command.file = input.installer_path;
    switch (input.mode) {
      case InstallMode::BasicUi:
        break;
      case InstallMode::Quiet:
        arguments = {"/S", "/R"};
        break;
      case InstallMode::Passive:
        arguments = {"/P", "/R"};
        break;
    }
    arguments.emplace_back("/UPDATE");
    arguments.emplace_back("/ARGS");
    for (const std::string& argument : input.own_arguments) arguments.push_back(nsis_argument(argument));
    arguments.insert(arguments.end(), input.installer_args.begin(), input.installer_args.end());
    return command;
  }

  command.file = input.system_root ? *input.system_root + "\\System32\\msiexec.exe" : "msiexec.exe";
  arguments = {"/i", "\"" + input.installer_path + "\""};
  switch (input.mode) {
    case InstallMode::BasicUi:
      arguments.emplace_back("/qb+");
      break;
    case InstallMode::Quiet:
      arguments.emplace_back("/quiet");
      break;
    case InstallMode::Passive:
      arguments.emplace_back("/passive");
      break;
  }
  arguments.emplace_back("/promptrestart");
  arguments.insert(arguments.end(), input.installer_args.begin(), input.installer_args.end());
  arguments.emplace_back("AUTOLAUNCHAPP=True");
  std::string launch_args = "LAUNCHAPPARGS=\"";
  for (std::size_t i = 0; i < input.own_arguments.size(); ++i) {
    if (i > 0) launch_args.push_back(' ');
    launch_args += msi_property_argument(input.own_arguments[i]);
  }
  launch_args.push_back('"');
  arguments.push_back(std::move(launch_args));
  return command;
}

}  // namespace kelvo::updater
