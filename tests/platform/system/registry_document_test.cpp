#include <gtest/gtest.h>

#include "platform/system/registry_document.h"

namespace {

RegistryValue stringValue(const QString& name, const QString& text) {
  RegistryValue value;
  value.name = name;
  value.type = RegistryValue::Type::String;
  value.text = text;
  return value;
}

RegistryValue integerValue(const QString& name, std::int32_t number) {
  RegistryValue value;
  value.name = name;
  value.type = RegistryValue::Type::Integer;
  value.number = number;
  return value;
}

TEST(RegistryDocument, TextFormRoundTripsEveryKindOfValue) {
  RegistryDocument document;
  const QString key = "HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\Tonalift";
  document.setValue(key, stringValue("SourcePath", "C:\\Music \"live\"\n\ttab\rend ÄÖü 音楽"));
  document.setValue(key, stringValue("Empty", ""));
  document.setValue(key, integerValue("Negative", -2));
  document.setValue(key, integerValue("Big", 2147483647));
  document.setValue(key, stringValue("", "unnamed"));
  document.addKey("HKEY_LOCAL_MACHINE\\Other");

  const QByteArray text = document.serialize();
  EXPECT_TRUE(text.startsWith("Tonalift Registry Version 1\n"));
  EXPECT_TRUE(text.contains("\"Negative\"=dword:fffffffe\n")) << text.constData();

  const std::optional<RegistryDocument> parsed = RegistryDocument::parse(text);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->serialize(), text);
  const RegistryKey* found = parsed->findKey("hkey_current_user\\software\\corvane\\TONALIFT");
  ASSERT_NE(found, nullptr);
  ASSERT_NE(found->find("sourcepath"), nullptr);
  EXPECT_EQ(found->find("SOURCEPATH")->text, "C:\\Music \"live\"\n\ttab\rend ÄÖü 音楽");
  EXPECT_EQ(found->find("Negative")->number, -2);
  EXPECT_EQ(found->find("Big")->number, 2147483647);
  EXPECT_EQ(found->find("")->text, "unnamed");
  EXPECT_TRUE(parsed->findKey("HKEY_LOCAL_MACHINE\\Other")->values().empty());
}

TEST(RegistryDocument, ReplacingAValueChangesItsTypeInPlace) {
  RegistryDocument document;
  document.setValue("HKEY_USERS\\K", integerValue("V", 3));
  document.setValue("HKEY_USERS\\K", stringValue("v", "three"));
  const RegistryKey* key = document.findKey("HKEY_USERS\\K");
  ASSERT_EQ(key->values().size(), 1u);
  EXPECT_EQ(key->values()[0].type, RegistryValue::Type::String);
  EXPECT_EQ(key->values()[0].text, "three");
}

TEST(RegistryDocument, ParentsOfPresentKeysExist) {
  RegistryDocument document;
  document.addKey("HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\Tonalift");
  EXPECT_TRUE(document.keyExists("HKEY_CURRENT_USER\\SOFTWARE"));
  EXPECT_TRUE(document.keyExists("HKEY_CURRENT_USER\\software\\corvane"));
  EXPECT_FALSE(document.keyExists("HKEY_CURRENT_USER\\SOFT"));
  EXPECT_FALSE(document.keyExists("HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\Tonalift\\Deeper"));
}

TEST(RegistryDocument, AcceptsCommentsBlankLinesAndCrLf) {
  const QByteArray text =
      "Tonalift Registry Version 1\r\n; comment\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n\"N\"=dword:1\r\n  \"S\"=\"x\"  \r\n";
  const std::optional<RegistryDocument> parsed = RegistryDocument::parse(text);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->findKey("HKEY_CURRENT_USER\\A")->find("N")->number, 1);
  EXPECT_EQ(parsed->findKey("HKEY_CURRENT_USER\\A")->find("S")->text, "x");
}

TEST(RegistryDocument, RejectsAnythingThatIsNotTheTextForm) {
  const QByteArray header = "Tonalift Registry Version 1\n";
  const QByteArray damaged[] = {
      "",
      "garbage",
      "Tonalift Registry Version 2\n",
      header + "\"N\"=\"value before any key\"\n",
      header + "[HKEY_CURRENT_USER\\A\n",
      header + "[HKEY_CURRENT_USER\\\\A]\n",
      header + "[HKEY_CURRENT_USER\\A\x01]\n",
      header + "[HKEY_CURRENT_USER\\A]\n\"N\"=\"unterminated\n",
      header + "[HKEY_CURRENT_USER\\A]\n\"N\"=\"bad escape \\q\"\n",
      header + "[HKEY_CURRENT_USER\\A]\n\"N\"=dword:123456789\n",
      header + "[HKEY_CURRENT_USER\\A]\n\"N\"=dword:12x4\n",
      header + "[HKEY_CURRENT_USER\\A]\n\"N\"=dword:\n",
      header + "[HKEY_CURRENT_USER\\A]\n\"N\"=hex:00,01\n",
      header + "[HKEY_CURRENT_USER\\A]\n\"N\"=\"x\" trailing\n",
      header + "[HKEY_CURRENT_USER\\A]\nN=\"unquoted name\"\n",
      header + "[HKEY_CURRENT_USER\\A]\n\"N\"=\"\xff\xfe invalid UTF-8\"\n",
      header + "[HKEY_CURRENT_USER\\A]\n\"N\"=\"nul" + QByteArray(1, '\0') + "\"\n",
  };
  for (const QByteArray& text : damaged) {
    EXPECT_FALSE(RegistryDocument::parse(text).has_value()) << text.constData();
  }
}

TEST(RegistryDocument, SplitsKeyPaths) {
  EXPECT_EQ(*SplitKeyPath("SOFTWARE\\Corvane\\Tonalift\\"), (QStringList{"SOFTWARE", "Corvane", "Tonalift"}));
  EXPECT_EQ(*SplitKeyPath("\\SOFTWARE"), QStringList{"SOFTWARE"});
  EXPECT_TRUE(SplitKeyPath("")->isEmpty());
  EXPECT_FALSE(SplitKeyPath("A\\\\B").has_value());
  EXPECT_FALSE(SplitKeyPath("A\\ B").has_value());
  EXPECT_FALSE(SplitKeyPath("A\nB").has_value());
}

}  // namespace
