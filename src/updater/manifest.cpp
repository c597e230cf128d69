#include "updater/manifest.hpp"

#include "util/json_depth.hpp"
#include "util/json_reader.hpp"

namespace kelvo::updater {
namespace {

namespace jr = util::json_reader;
using Json = nlohmann::ordered_json;

// The manifest's member names, for the reader and the writer alike.
namespace member {
constexpr char version[] = "version";
constexpr char name[] = "name";  // the version's other spelling, read only
constexpr char notes[] = "notes";
constexpr char pub_date[] = "pub_date";
constexpr char platforms[] = "platforms";
constexpr char url[] = "url";
constexpr char signature[] = "signature";
}  // namespace member

Result<util::Version> read_version(const Json& value) {
  auto text = jr::read_string(value);
  if (!text) return error_of(std::move(text));
  // "v1.2.3" is parsed as 1.2.3.
  return util::Version::parse(util::strip_leading_v(*text));
}

Result<net::Url> read_url(const Json& value) {
  auto text = jr::read_string(value);
  if (!text) return error_of(std::move(text));
  auto url = net::Url::parse(*text);
  if (!url) return fail(url.error().message + ": " + jr::quoted_text(*text));
  return url;
}

Result<ReleasePackage> read_platform_entry(const Json& value) {
  if (!value.is_object()) return fail(jr::invalid_type_message(jr::describe(value), "a map"));
  std::optional<net::Url> url;
  std::optional<std::string> signature;
  for (const auto& member : value.items()) {
    if (member.key() == member::url) {
      auto read = read_url(member.value());
      if (!read) return error_of(std::move(read));
      url = std::move(*read);
    } else if (member.key() == member::signature) {
      auto read = jr::read_string(member.value());
      if (!read) return error_of(std::move(read));
      signature = std::move(*read);
    }
  }
  if (!url) return fail(jr::missing_field_message(member::url));
  if (!signature) return fail(jr::missing_field_message(member::signature));
  return ReleasePackage{.url = std::move(*url), .signature = std::move(*signature)};
}

Result<PlatformPackages> read_platforms(const Json& value) {
  if (!value.is_object()) return fail(jr::invalid_type_message(jr::describe(value), "a map"));
  PlatformPackages platforms;
  for (const auto& entry : value.items()) {
    auto package = read_platform_entry(entry.value());
    // One bad entry fails the whole map, even when it belongs to a platform other than the one
    // running.
    if (!package) return error_of(std::move(package));
    platforms.insert_or_assign(entry.key(), std::move(*package));
  }
  return platforms;
}

std::string not_set_message(std::string_view key) {
  return "the `" + std::string(key) + "` field was not set on the updater response";
}

// Moves a read value into its field or its error into `error`, so that one check after the
// branches of read_manifest serves every member.
template <class T>
void assign_or_keep_error(Result<T>&& read, std::optional<T>& target, std::optional<Error>& error) {
  if (read) {
    target = std::move(*read);
  } else {
    error = std::move(read.error());
  }
}

}  // namespace

Result<Json> parse_manifest_body(std::string_view body) {
  if (util::json_nests_deeper_than(body, max_manifest_depth)) {
    return fail("the update response is nested more than " + std::to_string(max_manifest_depth) +
                " levels deep");
  }
  try {
    return Json::parse(body);
  } catch (const Json::exception& e) {
    return fail(e.what());
  }
}

Result<Manifest> read_manifest(const Json& document) {
  if (!document.is_object()) return fail(jr::invalid_type_message(jr::describe(document), "a map"));

  std::optional<util::Version> version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::optional<PlatformPackages> platforms;
  std::optional<net::Url> url;
  std::optional<std::string> signature;

  for (const auto& member : document.items()) {
    const std::string& key = member.key();
    const Json& value = member.value();
    std::optional<Error> error;
    if (key == member::version || key == member::name) {
      if (version) return fail(jr::duplicate_field_message(member::version));
      assign_or_keep_error(read_version(value), version, error);
    } else if (value.is_null()) {
      continue;  // every other member is optional
    } else if (key == member::notes) {
      assign_or_keep_error(jr::read_string(value), notes, error);
    } else if (key == member::pub_date) {
      assign_or_keep_error(jr::read_string(value), pub_date, error);
    } else if (key == member::platforms) {
      assign_or_keep_error(read_platforms(value), platforms, error);
    } else if (key == member::url) {
      assign_or_keep_error(read_url(value), url, error);
    } else if (key == member::signature) {
      assign_or_keep_error(jr::read_string(value), signature, error);
    }
    if (error) return std::unexpected(std::move(*error));
  }
  if (!version) return fail(jr::missing_field_message(member::version));

  Manifest manifest{
      .version = std::move(*version), .notes = std::move(notes), .pub_date = std::nullopt, .packages = {}};
  if (pub_date) {
    auto date = util::DateTime::parse(*pub_date);
    if (!date) return fail(std::string("invalid value for `") + member::pub_date + "`: " + date.error().message);
    manifest.pub_date = *date;
  }

  if (platforms) {
    manifest.packages = std::move(*platforms);
  } else {
    if (!url) return fail(not_set_message(member::url));
    if (!signature) return fail(not_set_message(member::signature));
    manifest.packages = ReleasePackage{.url = std::move(*url), .signature = std::move(*signature)};
  }
  return manifest;
}

Result<Json> write_manifest_json(const Manifest& manifest) {
  Json document = {{member::version, manifest.version.to_string()}};
  if (manifest.notes) document[member::notes] = *manifest.notes;
  if (manifest.pub_date) {
    auto date = manifest.pub_date->to_rfc3339();
    if (!date) return error_of(std::move(date));
    document[member::pub_date] = std::move(*date);
  }
  if (const auto* platforms = std::get_if<PlatformPackages>(&manifest.packages)) {
    Json entries = Json::object();
    for (const auto& [key, package] : *platforms) {
      entries[key] = Json{{member::signature, package.signature}, {member::url, package.url.href()}};
    }
    document[member::platforms] = std::move(entries);
  } else {
    const auto& package = std::get<ReleasePackage>(manifest.packages);
    document[member::url] = package.url.href();
    document[member::signature] = package.signature;
  }
  return document;
}

std::string describe(const Manifest& manifest) {
  std::string text = "version " + manifest.version.to_string();
  if (manifest.notes) text += ", notes " + jr::quoted_text(*manifest.notes);
  if (manifest.pub_date) {
    // Writing the date can fail; a placeholder then keeps the rest of the account.
    auto date = manifest.pub_date->to_rfc3339();
    text += ", pub_date " + (date ? *date : std::string("(not writable)"));
  }
  if (const auto* platforms = std::get_if<PlatformPackages>(&manifest.packages)) {
    text += ", platforms {";
    bool first = true;
    for (const auto& [key, package] : *platforms) {
      // Two entries give "platforms { a: x, b: y }", and an empty map gives "platforms { }".
      text += (first ? " " : ", ") + key + ": " + package.url.href();
      first = false;
    }
    text += " }";
  } else {
    text += ", url " + std::get<ReleasePackage>(manifest.packages).url.href();
  }
  return text;
}

}  // namespace kelvo::updater
