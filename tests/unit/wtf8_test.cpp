// The conversion between the program's texts and UTF-16.
#include "host/wtf8.h"

#include <gtest/gtest.h>

namespace axsetup {
namespace {

using Units = std::u16string;

Units Convert(const std::string& text) {
  const std::vector<char16_t> units = ToUtf16<char16_t>(text);
  EXPECT_EQ(units.back(), u'\0');
  return Units(units.data(), units.size() - 1);
}

std::string Back(const Units& units) { return FromUtf16(units.data(), units.size()); }

TEST(Wtf8, ConvertsBothWaysWithoutLoss) {
  struct Case {
    std::string text;
    Units units;
  };
  const Case cases[] = {
      {"", u""},
      {"C:\\App\\a.ocx", u"C:\\App\\a.ocx"},
      {"caf\xC3\xA9", u"caf\u00E9"},                  // two bytes
      {"\xE5\x8D\xB8\xE8\xBD\xBD", u"\u5378\u8F7D"},  // three bytes: 卸载
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},          // four bytes: a surrogate pair
      {"a\xED\xA0\xBD"
       "b",
       Units{u'a', 0xD83D, u'b'}},                          // a high surrogate alone
      {"\xED\xB8\x80", Units{0xDE00}},                      // a low surrogate alone
      {"\xED\xB8\x80\xED\xA0\xBD", Units{0xDE00, 0xD83D}},  // both, in the wrong order
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Convert(c.text), c.units) << c.text;
    EXPECT_EQ(Back(c.units), c.text) << c.text;
  }
}

TEST(Wtf8, IllFormedBytesBecomeReplacementCharacters) {
  struct Case {
    std::string text;
    Units units;
  };
  const Case cases[] = {
      {"\x80", u"\uFFFD"},                                // a trail byte alone
      {"a\xC3", u"a\uFFFD"},                              // cut at the end
      {"\xE5\x8D", u"\uFFFD\uFFFD"},                      // cut inside three bytes
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // an overlong slash
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xFF"
       "\\",
       u"\uFFFD\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(Convert(c.text), c.units) << c.text;
}

TEST(Wtf8, AnEncodedPairReadsAsOneCharacter) {
  // Two halves joined from separate texts still name the character they make up.
  EXPECT_EQ(Convert("\xED\xA0\xBD\xED\xB8\x80"), Units(u"\xD83D\xDE00"));
}

}  // namespace
}  // namespace axsetup
