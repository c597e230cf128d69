/*
 * Follows a PE file from its headers through the section table and the resource tree to the fixed
 * version record, and returns that record's four numbers. The file gives some positions as
 * addresses in the loaded program, so the sections are collected first and used to turn these into
 * file offsets. Reads past the end give an empty optional, which the caller's checks turn into an
 * error.
 */
#include "release/pe_version.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::release {
namespace {

constexpr std::uint32_t resource_type_version = 16;
constexpr std::uint32_t fixed_file_info_signature = 0xFEEF04BD;

// Little-endian reads that fail past the end instead of reading beyond it.
struct Reader {
  std::string_view bytes;
  [[nodiscard]] std::optional<std::uint32_t> u16(std::size_t at) const {
    // The first test keeps the subtraction from wrapping below zero; adding 2 to `at` instead
    // could overflow.
    if (at > bytes.size() || bytes.size() - at < 2) return std::nullopt;
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8);
  }
  [[nodiscard]] std::optional<std::uint32_t> u32(std::size_t at) const {
    const auto low = u16(at), high = u16(at + 2);
    if (!low || !high) return std::nullopt;
    return *low | *high << 16;
  }
};

struct Section {
  std::uint32_t address, size, file_offset;
};

}  // namespace

Result<ProductVersion> pe_product_version(std::string_view bytes) {
  const Reader r{bytes};
  const auto not_pe = [] { return fail("not a Windows program (no PE header)"); };
  // The DOS header keeps the offset of the "PE" signature at 0x3C; the COFF header follows those
  // four signature bytes.
  const auto header = r.u32(0x3C);
  if (bytes.substr(0, 2) != "MZ" || !header || r.u32(*header) != 0x00004550u) return not_pe();
  const std::size_t coff = *header + 4;
  const auto sections = r.u16(coff + 2), optional_size = r.u16(coff + 16);
  const std::size_t optional = coff + 20;
  const auto magic = r.u16(optional);
  // 0x10B marks PE32 and 0x20B PE32+, whose wider fields move the data directories from offset 96
  // to 112.
  if (!sections || !optional_size || !magic || (*magic != 0x10B && *magic != 0x20B)) return not_pe();
  // The resource table is the third data directory.
  const std::size_t directories = optional + (*magic == 0x20B ? 112 : 96);
  const auto resources_address = r.u32(directories + 2 * 8);
  if (!resources_address || *resources_address == 0) return fail("the program has no resources");

  // The section table starts where the optional header ends, by the length the file states; each
  // section header takes 40 bytes.
  const std::size_t table = optional + *optional_size;
  std::vector<Section> mapped;
  for (std::uint32_t i = 0; i < *sections; ++i) {
    const std::size_t at = table + i * 40;
    const auto size = r.u32(at + 8), address = r.u32(at + 12), raw_size = r.u32(at + 16), raw = r.u32(at + 20);
    if (!size || !address || !raw_size || !raw) return not_pe();
    mapped.push_back({*address, std::max(*size, *raw_size), *raw});
  }
  // Turns a load address into a file offset. With a section at address 0x3000 stored at 0x2400,
  // address 0x3010 becomes 0x2410; an address in no section gives nothing.
  const auto file_offset = [&](std::uint32_t address) -> std::optional<std::size_t> {
    for (const auto& section : mapped) {
      if (address >= section.address && address - section.address < section.size) {
        return std::size_t{section.file_offset} + (address - section.address);
      }
    }
    return std::nullopt;
  };
  const auto root = file_offset(*resources_address);
  if (!root) return not_pe();

  // Type, then name, then language: the first entry below the version type at each level.
  const auto entry_below = [&](std::size_t directory, std::optional<std::uint32_t> wanted) -> std::optional<std::uint32_t> {
    const auto named = r.u16(directory + 12), numbered = r.u16(directory + 14);
    if (!named || !numbered) return std::nullopt;
    // Named entries come before numbered ones, and their id has the high bit set, so they never
    // equal a wanted type number.
    for (std::uint32_t i = 0; i < *named + *numbered; ++i) {
      const auto id = r.u32(directory + 16 + i * 8), target = r.u32(directory + 20 + i * 8);
      if (!id || !target) return std::nullopt;
      if (!wanted || *id == *wanted) return *target;
    }
    return std::nullopt;
  };
  std::optional<std::uint32_t> next = entry_below(*root, resource_type_version);
  // The high bit marks a subdirectory, and the other bits are its offset from the root of the
  // tree, not from the current directory. Two more levels, name and language, lead to the data
  // entry.
  for (int level = 0; level < 2 && next && (*next & 0x80000000u); ++level) next = entry_below(*root + (*next & 0x7FFFFFFFu), std::nullopt);
  if (!next || (*next & 0x80000000u)) return fail("the program has no version record");
  // The data entry is found by its offset from the root, but the address it holds is a load
  // address and has to go through the sections.
  const auto data_address = r.u32(*root + *next);
  const auto data = data_address ? file_offset(*data_address) : std::nullopt;
  if (!data) return fail("the program's version record is damaged");

  // VS_VERSIONINFO: three 16-bit fields, "VS_VERSION_INFO" in UTF-16 with its end, padded to 4 bytes.
  const std::size_t fixed = (*data + 6 + 32 + 3) & ~std::size_t{3};
  if (r.u32(fixed) != fixed_file_info_signature) return fail("the program's version record is damaged");
  // Each word packs two numbers, the higher one on top: 0x00010004 and 0x00020000 give 1.4.2.0.
  const auto high = r.u32(fixed + 16), low = r.u32(fixed + 20);
  if (!high || !low) return fail("the program's version record is damaged");
  return ProductVersion{*high >> 16, *high & 0xFFFF, *low >> 16, *low & 0xFFFF};
}

}  // namespace kelvo::release
