// What the in-memory host's files share: letter tests, case folding, file numbers. Plain C++.
#pragma once

#include <string>

namespace axsetup {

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
