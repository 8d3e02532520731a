// What the conversion at the host's boundary must guarantee for any input: it is total, never
// reads past its input, and loses nothing that Windows could hand the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/wtf8.h"

namespace fuzzing {

inline void CheckTextConversion(const std::uint8_t* data, std::size_t size, void (*check)(bool)) {
  // Any bytes: the units that come out go back to text that converts to the same units.
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<char16_t> units = axsetup::ToUtf16<char16_t>(bytes);
  check(!units.empty() && units.back() == 0);
  check(units.size() <= bytes.size() + 1);
  const std::string text = axsetup::FromUtf16(units.data(), units.size() - 1);
  check(axsetup::ToUtf16<char16_t>(text) == units);

  // Any UTF-16, unpaired surrogates included (what NTFS allows): the round trip is exact, and
  // no byte of a character beyond ASCII is taken for a backslash, colon or quote.
  std::vector<char16_t> wide;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    wide.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  }
  const std::string back = axsetup::FromUtf16(wide.data(), wide.size());
  std::vector<char16_t> again = axsetup::ToUtf16<char16_t>(back);
  again.pop_back();
  check(again == wide);
  std::size_t asciiUnits = 0;
  std::size_t asciiBytes = 0;
  for (char16_t c : wide) asciiUnits += c == u'\\' || c == u':' || c == u'"';
  for (char c : back) asciiBytes += c == '\\' || c == ':' || c == '"';
  check(asciiUnits == asciiBytes);
}

}  // namespace fuzzing
