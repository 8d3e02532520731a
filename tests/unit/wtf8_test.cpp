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
      // Each length's first and last character.
      {"\x7F", u"\u007F"},
      {"\xC2\x80", u"\u0080"},
      {"\xDF\xBF", u"\u07FF"},
      {"\xE0\xA0\x80", u"\u0800"},
      {"\xEF\xBF\xBF", u"\uFFFF"},
      {"\xF0\x90\x80\x80", u"\xD800\xDC00"},  // U+10000
      {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},  // U+10FFFF
      // The surrogates' bounds, alone and beside their neighbours.
      {"\xED\x9F\xBF", u"\uD7FF"},
      {"\xED\xA0\x80", Units{0xD800}},
      {"\xED\xAF\xBF", Units{0xDBFF}},
      {"\xED\xB0\x80", Units{0xDC00}},
      {"\xED\xBF\xBF", Units{0xDFFF}},
      {"\xEE\x80\x80", u"\uE000"},
      {"\xF0\x90\x8F\xBF", u"\xD800\xDFFF"},                // U+103FF
      {"\xF4\x8F\xB0\x80", u"\xDBFF\xDC00"},                // U+10FC00
      {"\xED\x9F\xBF\xED\xB0\x80", Units{0xD7FF, 0xDC00}},  // no high surrogate before it
      {"\xED\xAF\xBF\xEE\x80\x80", Units{0xDBFF, 0xE000}},  // no low surrogate after it
      {"\xED\xA0\x80\xED\xAF\xBF", Units{0xD800, 0xDBFF}},  // two high ones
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
      {"\xC1\xBF", u"\uFFFD\uFFFD"},                      // U+007F in two bytes
      {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},            // overlong three bytes: U+0000
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},            // a slash
      {"\xE0\x9F\xBF", u"\uFFFD\uFFFD\uFFFD"},            // U+07FF
      {"\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // U+FFFF in four bytes
      {"\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // a lead byte past F4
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
