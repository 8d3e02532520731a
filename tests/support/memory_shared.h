// What the in-memory host's files share: letter tests, case folding, file numbers. Plain C++.
#pragma once

#include <algorithm>
#include <string>

#include "host/errors.h"

namespace axsetup {

// ERROR_INVALID_NAME: what Windows answers for a name it does not take.
constexpr HostError kErrorInvalidName = 123;

// Windows takes no byte from 1 to 31 in a name: whatever names one is refused as invalid.
inline bool HoldsControlCharacter(const std::string& path) {
  return std::any_of(path.begin(), path.end(), [](char c) { return c >= 1 && c <= 31; });
}

inline std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

inline bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The same path on every drive gives the same number, as two volumes may: only the identity
// tells them apart.
inline std::string FileNumberOf(const std::string& key) { return "n " + key.substr(2); }

}  // namespace axsetup
