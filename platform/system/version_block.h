// The version block: the program's version information, embedded by the build in
// a section of its own of the executable (see TonaliftVersion.cmake) and read back
// from any named file.
//
// Layout, all integers little-endian:
//   0   8 bytes  magic "TLVRINFO"
//   8   u32      size of the whole block in bytes, magic included
//   12  u32      FNV-1a checksum of the bytes from offset 16 to the end
//   16  u16      format (1)
//   18  u16      number of translations
//   20  u16      number of string tables
//   22  u16      0
//   24           translations: u16 language id, u16 code page each
//                string tables: 8 ASCII bytes naming the translation ("040904E4"),
//                u16 number of strings, u16 0, then for each string u16 name
//                length, u16 value length, the name and the value (UTF-8)
//
// Kept free of Qt so the build's generator tool can use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct VersionTranslation {
  std::uint16_t language = 0;
  std::uint16_t codePage = 0;
};

struct VersionStringTable {
  std::string translation;  // eight upper-case hex digits: language then code page
  std::vector<std::pair<std::string, std::string>> strings;
};

struct VersionBlock {
  std::vector<VersionTranslation> translations;
  std::vector<VersionStringTable> tables;
};

constexpr std::size_t kVersionBlockMaxBytes = 65536;

// "%.4X%.4X" of a translation, the name of its string table.
std::string TranslationKey(VersionTranslation translation);

std::vector<std::uint8_t> SerializeVersionBlock(const VersionBlock& block);

// Parses a block that starts at data; size is the number of bytes available there.
// nullopt unless the bytes are a complete, consistent block.
std::optional<VersionBlock> ParseVersionBlock(const std::uint8_t* data, std::size_t size);

// The first complete block anywhere in the bytes.
std::optional<VersionBlock> FindVersionBlock(const std::uint8_t* data, std::size_t size);

// The first complete block in the named file; nullopt when the file cannot be read
// or holds none.
std::optional<VersionBlock> ReadVersionBlockFromFile(const std::string& path);

// Queries the block the way version resources are queried:
// "\VarFileInfo\Translation" gives the first translation,
// "\StringFileInfo\<translation>\<name>" a string (the translation compared
// without regard to letter case, the name exactly).
std::optional<VersionTranslation> QueryVersionTranslation(const VersionBlock& block, const std::string& path);
std::optional<std::string> QueryVersionString(const VersionBlock& block, const std::string& path);
