// Conversion between the program's texts and Windows' UTF-16. Plain C++, used only at the
// host's boundary.
//
// Texts inside the program are UTF-8, generalised to keep unpaired surrogates (WTF-8): NTFS
// allows names that are not valid UTF-16, and such a name must come back from a listing in a
// form that names the same file when it is handed back. Every byte of a multi-byte character
// is 0x80 or above, so a backslash, colon or quote byte is always that character itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace axsetup {

// The code point starting at text[i], or U+FFFD for a byte that starts no well-formed
// sequence; i moves past what was read (at least one byte). Encoded surrogates (ED A0..BF xx)
// are read as the surrogate itself. Never reads past the end.
inline std::uint32_t NextCodePoint(const std::string& text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 1;
  std::uint32_t value = lead;
  std::uint32_t least = 0;  // the smallest value of this length: longer forms are ill-formed
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else if (lead >= 0x80) {
    ++i;
    return 0xFFFD;
  }
  if (length > 1) {
    if (text.size() - i < length) {
      ++i;
      return 0xFFFD;
    }
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char next = byte(i + k);
      if ((next & 0xC0) != 0x80) {
        ++i;
        return 0xFFFD;
      }
      value = (value << 6) | (next & 0x3F);
    }
    if (value < least || value > 0x10FFFF) {
      ++i;
      return 0xFFFD;
    }
  }
  i += length;
  return value;
}

// The UTF-16 units of a text, zero-terminated. A pair of encoded surrogates that make up one
// character becomes that pair again. Unit is any type that holds 16 bits (wchar_t on Windows).
template <typename Unit>
std::vector<Unit> ToUtf16(const std::string& text) {
  std::vector<Unit> units;
  units.reserve(text.size() + 1);
  for (std::size_t i = 0; i < text.size();) {
    const std::uint32_t c = NextCodePoint(text, i);
    if (c >= 0x10000) {
      units.push_back(static_cast<Unit>(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(static_cast<Unit>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<Unit>(c));
    }
  }
  units.push_back(Unit(0));
  return units;
}

// The text of count UTF-16 units. A surrogate without its partner is kept, encoded on its own
// in three bytes, so the conversion is total and ToUtf16 gives the same units back.
template <typename Unit>
std::string FromUtf16(const Unit* units, std::size_t count) {
  std::string text;
  text.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t c = static_cast<std::uint16_t>(units[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count) {
      const std::uint32_t low = static_cast<std::uint16_t>(units[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else if (c < 0x800) {
      text += static_cast<char>(0xC0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      text += static_cast<char>(0xE0 | (c >> 12));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | (c >> 18));
      text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

}  // namespace axsetup
