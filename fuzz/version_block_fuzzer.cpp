// Arbitrary bytes as a version block and as a file holding one. A block that parses
// must serialise back to a block that parses to the same contents.
#include <cstdlib>
#include <string>

#include "platform/system/version_block.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool Same(const VersionBlock& a, const VersionBlock& b) {
  if (a.translations.size() != b.translations.size() || a.tables.size() != b.tables.size()) return false;
  for (std::size_t i = 0; i < a.translations.size(); ++i)
    if (a.translations[i].language != b.translations[i].language ||
        a.translations[i].codePage != b.translations[i].codePage)
      return false;
  for (std::size_t i = 0; i < a.tables.size(); ++i)
    if (a.tables[i].translation != b.tables[i].translation || a.tables[i].strings != b.tables[i].strings)
      return false;
  return true;
}

// The queries the about dialog and the version tests make.
void Query(const VersionBlock& block) {
  const std::optional<VersionTranslation> translation = QueryVersionTranslation(block, "\\VarFileInfo\\Translation");
  const std::string table = translation ? TranslationKey(*translation) : std::string("040904E4");
  for (const char* name : {"FileVersion", "ProductName", "CompanyName", "LegalCopyright", ""})
    QueryVersionString(block, "\\StringFileInfo\\" + table + "\\" + name);
  QueryVersionString(block, "\\StringFileInfo\\");
  QueryVersionString(block, "\\StringFileInfo");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (const std::optional<VersionBlock> block = ParseVersionBlock(data, size)) {
    Query(*block);
    const std::vector<std::uint8_t> bytes = SerializeVersionBlock(*block);
    const std::optional<VersionBlock> again = ParseVersionBlock(bytes.data(), bytes.size());
    Require(again && Same(*block, *again));
  }
  if (const std::optional<VersionBlock> found = FindVersionBlock(data, size)) Query(*found);
  return 0;
}
