#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "platform/system/version_block.h"

namespace {

VersionBlock sampleBlock() {
  VersionBlock block;
  block.translations.push_back({0x0409, 0x04E4});
  block.translations.push_back({0x0407, 0x04B0});
  block.tables.push_back({"040904E4", {{"CompanyName", "Corvane"}, {"FileVersion", "1.2.1.301"}, {"Comments", ""}}});
  block.tables.push_back({"040704B0", {{"FileVersion", "German"}}});
  return block;
}

TEST(VersionBlock, SerializedBlockParsesAndAnswersQueries) {
  const std::vector<std::uint8_t> bytes = SerializeVersionBlock(sampleBlock());
  const std::optional<VersionBlock> block = ParseVersionBlock(bytes.data(), bytes.size());
  ASSERT_TRUE(block.has_value());

  const std::optional<VersionTranslation> first = QueryVersionTranslation(*block, "\\VarFileInfo\\Translation");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->language, 0x0409);
  EXPECT_EQ(first->codePage, 0x04E4);
  EXPECT_EQ(TranslationKey(*first), "040904E4");
  EXPECT_EQ(TranslationKey({0xabc, 0xfde9}), "0ABCFDE9");

  EXPECT_EQ(QueryVersionString(*block, "\\StringFileInfo\\040904E4\\FileVersion"), "1.2.1.301");
  EXPECT_EQ(QueryVersionString(*block, "\\StringFileInfo\\040904e4\\CompanyName"), "Corvane");
  EXPECT_EQ(QueryVersionString(*block, "\\StringFileInfo\\040704B0\\FileVersion"), "German");
  EXPECT_EQ(QueryVersionString(*block, "\\StringFileInfo\\040904E4\\Comments"), "");
  EXPECT_FALSE(QueryVersionString(*block, "\\StringFileInfo\\040904E4\\ProductName").has_value());
  EXPECT_FALSE(QueryVersionString(*block, "\\StringFileInfo\\040904E4\\companyname").has_value());
  EXPECT_FALSE(QueryVersionString(*block, "\\StringFileInfo\\040904E4").has_value());
  EXPECT_FALSE(QueryVersionTranslation(*block, "\\VarFileInfo").has_value());
}

TEST(VersionBlock, EveryTruncationAndEveryFlippedByteIsRefused) {
  const std::vector<std::uint8_t> bytes = SerializeVersionBlock(sampleBlock());
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    EXPECT_FALSE(ParseVersionBlock(bytes.data(), size).has_value()) << size;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::vector<std::uint8_t> damaged = bytes;
    damaged[i] ^= 0x20;
    EXPECT_FALSE(ParseVersionBlock(damaged.data(), damaged.size()).has_value()) << i;
  }
}

TEST(VersionBlock, FoundAmongOtherBytesPastFalseMagics) {
  const std::vector<std::uint8_t> block = SerializeVersionBlock(sampleBlock());
  std::vector<std::uint8_t> file(1000, 0x55);
  const std::string magic = "TLVRINFO";
  file.insert(file.begin() + 100, magic.begin(), magic.end());  // as the reader's own constant
  file.insert(file.begin() + 500, block.begin(), block.begin() + 30);  // a cut-off copy
  file.insert(file.begin() + 800, block.begin(), block.end());
  const std::optional<VersionBlock> found = FindVersionBlock(file.data(), file.size());
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(QueryVersionString(*found, "\\StringFileInfo\\040904E4\\FileVersion"), "1.2.1.301");
  // The block right at the end of the data.
  const std::vector<std::uint8_t> tail(file.begin() + 800, file.begin() + 800 + block.size());
  EXPECT_TRUE(FindVersionBlock(tail.data(), tail.size()).has_value());
  EXPECT_FALSE(FindVersionBlock(file.data(), 800 + block.size() - 1).has_value());
}

// Random bytes behind a magic marker, with sizes and counts that claim too much.
TEST(VersionBlock, ArbitraryBytesNeverParse) {
  std::mt19937 random(12345);
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::uint8_t> bytes(24 + random() % 200);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
    std::copy_n("TLVRINFO", 8, bytes.begin());
    EXPECT_FALSE(FindVersionBlock(bytes.data(), bytes.size()).has_value());
  }
}

TEST(VersionBlock, ReadFromFiles) {
  const std::string path = ::testing::TempDir() + "/version_block_test.bin";
  const std::vector<std::uint8_t> block = SerializeVersionBlock(sampleBlock());
  {
    std::ofstream out(path, std::ios::binary);
    out << "ELF and other bytes before";
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
    out << "and after";
  }
  EXPECT_TRUE(ReadVersionBlockFromFile(path).has_value());
  EXPECT_FALSE(ReadVersionBlockFromFile(path + ".missing").has_value());
  EXPECT_FALSE(ReadVersionBlockFromFile(::testing::TempDir()).has_value());
  { std::ofstream empty(path, std::ios::trunc); }
  EXPECT_FALSE(ReadVersionBlockFromFile(path).has_value());
}

}  // namespace
