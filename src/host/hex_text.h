// Upper-case hexadecimal digits of a number, zero-padded; without the C runtime's formatter,
// which would add its whole printf engine to the exe.
#pragma once

#include <cstdint>
#include <string>

namespace axsetup {

inline std::string HexDigits(std::uint64_t value, int width) {
  std::string digits(static_cast<std::size_t>(width), '0');
  for (int i = width - 1; i >= 0 && value != 0; --i, value >>= 4) {
    digits[static_cast<std::size_t>(i)] = "0123456789ABCDEF"[value & 0xF];
  }
  return digits;
}

}  // namespace axsetup
