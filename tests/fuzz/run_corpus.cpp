// Runs the fuzz target's checks without libFuzzer: once over every seed of a corpus, in name
// order, then, when asked, over a fixed number of inputs made from the seeds by a generator of
// its own with a fixed start. Nothing depends on the machine, the standard library or the time
// taken, so every run of the same source and count meets the same inputs; the hash it prints
// at the end tells two runs apart. A failed check traps, which fails the run; the input that
// failed is printed first, in base64 as libFuzzer names it, to join the corpus.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// The sanitizers' own: called before they end the process on a report. Weak, for a build
// without them.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

// splitmix64: a few lines, the same numbers everywhere.
struct Generator {
  std::uint64_t state;
  std::uint64_t Next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Below bound (> 0); the slight bias does not matter here.
  std::size_t Below(std::size_t bound) { return static_cast<std::size_t>(Next() % bound); }
  bool OneIn(std::size_t n) { return Below(n) == 0; }
};

constexpr std::uint64_t kGeneratorStart = 0x61787365747570ull;  // "axsetup"

// FNV-1a over each input's length and bytes, in the order they ran.
struct InputsHash {
  std::uint64_t value = 0xCBF29CE484222325ull;
  void Add(const std::string& input) {
    const std::uint64_t size = input.size();
    for (int i = 0; i < 8; ++i) Byte(static_cast<unsigned char>(size >> (8 * i)));
    for (const char c : input) Byte(static_cast<unsigned char>(c));
  }
  void Byte(unsigned char b) {
    value ^= b;
    value *= 0x100000001B3ull;
  }
};

// What the command line is made of: the switches, the installation's own names and the
// spellings that reach deep paths (relative parts, trailing blanks and dots, device forms,
// integer bounds, control characters, text beyond ASCII, unpaired surrogates in WTF-8).
const char* const kPieces[] = {
    "/U",
    "/u",
    "/S",
    "/s",
    "/L",
    "/H",
    "/h",
    "/K",
    "/R",
    "/M",
    "/U\"",
    "\"",
    "\"\"",
    " ",
    "  ",
    "\t",
    "\x13",
    "\x01",
    "C:",
    "C:\\",
    "C:\\App",
    "c:\\app\\",
    "App",
    "App ",
    "App.",
    "\\",
    "/",
    "\\\\",
    ".",
    "..",
    "..\\",
    " .",
    ". ",
    "\\\\?\\",
    "\\\\.\\",
    "\\\\srv\\share",
    "C:\\WINDOWS",
    "C:\\TEMP",
    "C:\\Keep",
    "bin",
    "a.ocx",
    "axsetup.exe",
    "axsetup.ini",
    "held.dat",
    "x.log",
    "C:\\x.log",
    "run.log",
    "0",
    "1",
    "-",
    "+",
    "$",
    "0x",
    "x",
    "7FFFFFFF",
    "2147483647",
    "2147483648",
    "-2147483648",
    "4294967295",
    "Tools",
    "中",
    "\xC3\xA4",
    "\xED\xA0\x80",
    "\xEF\xBF\xBF",
    "\xF0\x90\x80\x80",
    "\xFF",
};

std::string Piece(Generator& random) { return kPieces[random.Below(std::size(kPieces))]; }

// The first byte picks the user; the rest are pieces, each after a blank or not.
std::string Fresh(Generator& random) {
  std::string input(1, static_cast<char>(random.Below(256)));
  input += random.OneIn(2) ? "a " : "axsetup.exe ";
  const std::size_t pieces = 1 + random.Below(8);
  for (std::size_t i = 0; i < pieces; ++i) {
    if (random.OneIn(2)) input += ' ';
    input += Piece(random);
  }
  return input;
}

// A seed changed in a few places: bytes changed, put in or taken out, pieces put in, and parts
// of another seed spliced in.
std::string Mutated(Generator& random, const std::vector<std::string>& seeds) {
  std::string input = seeds[random.Below(seeds.size())];
  const std::size_t changes = 1 + random.Below(4);
  for (std::size_t i = 0; i < changes; ++i) {
    const std::size_t at = random.Below(input.size() + 1);
    switch (random.Below(6)) {
      case 0:
        if (at < input.size()) input[at] = static_cast<char>(random.Below(256));
        break;
      case 1:
        input.insert(at, 1, static_cast<char>(random.Below(256)));
        break;
      case 2:
        input.erase(at, 1 + random.Below(4));
        break;
      case 3:
      case 4:
        input.insert(at, Piece(random));
        break;
      default: {
        const std::string& other = seeds[random.Below(seeds.size())];
        const std::size_t from = random.Below(other.size() + 1);
        input.insert(at, other.substr(from, 1 + random.Below(16)));
        break;
      }
    }
  }
  if (input.empty()) input = "0";
  return input;
}

// The input that runs now, for the report of a failure.
const std::string* current = nullptr;
std::size_t currentIndex = 0;

void Write(const char* text, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(STDERR_FILENO, text, size);
    if (written <= 0) return;
    text += written;
    size -= static_cast<std::size_t>(written);
  }
}

// Only what is safe in a signal handler: a fixed buffer and write.
void ReportCurrent() {
  if (!current) return;
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  char number[24];
  std::size_t digits = 0;
  for (std::size_t n = currentIndex; digits == 0 || n > 0; n /= 10) {
    number[sizeof number - ++digits] = static_cast<char>('0' + n % 10);
  }
  Write("\nfailing input ", 15);
  Write(number + sizeof number - digits, digits);
  Write(" (base64): ", 11);
  const std::string& bytes = *current;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
    if (left > 1) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (left > 2) group |= static_cast<unsigned char>(bytes[i + 2]);
    const char out[4] = {kDigits[group >> 18 & 63], kDigits[group >> 12 & 63],
                         left > 1 ? kDigits[group >> 6 & 63] : '=',
                         left > 2 ? kDigits[group & 63] : '='};
    Write(out, 4);
  }
  Write("\n", 1);
  current = nullptr;
}

void OnFatalSignal(int signal) {
  ReportCurrent();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void Run(const std::string& input, std::size_t index, InputsHash& hash) {
  current = &input;
  currentIndex = index;
  hash.Add(input);
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  current = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s <corpus directory> [<generated inputs>]\n", argv[0]);
    return 2;
  }
  char* end = nullptr;
  const unsigned long long generated = argc == 3 ? std::strtoull(argv[2], &end, 10) : 0;
  if (argc == 3 && (end == argv[2] || *end != '\0')) {
    std::fprintf(stderr, "not a count: %s\n", argv[2]);
    return 2;
  }
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    if (entry.is_regular_file()) paths.push_back(entry.path());
  }
  // By the bytes of the names, whatever the locale.
  std::sort(paths.begin(), paths.end(), [](const auto& a, const auto& b) {
    return a.filename().native() < b.filename().native();
  });
  if (paths.empty()) {
    std::fprintf(stderr, "no seeds in %s\n", argv[1]);
    return 1;
  }
  for (const int signal : {SIGILL, SIGABRT, SIGSEGV, SIGFPE, SIGBUS, SIGTRAP}) {
    std::signal(signal, OnFatalSignal);
  }
  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(ReportCurrent);

  InputsHash hash;
  std::vector<std::string> seeds;
  for (const auto& path : paths) {
    std::ifstream file(path, std::ios::binary);
    seeds.emplace_back((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::printf("%s (%zu bytes)\n", path.filename().c_str(), seeds.back().size());
    std::fflush(stdout);  // names the seed that traps
    Run(seeds.back(), seeds.size() - 1, hash);
  }
  Generator random{kGeneratorStart};
  for (unsigned long long i = 0; i < generated; ++i) {
    const std::string input = random.OneIn(4) ? Fresh(random) : Mutated(random, seeds);
    Run(input, seeds.size() + i, hash);
  }
  std::printf("%zu seeds and %llu generated inputs passed; inputs hash %016llx\n", seeds.size(),
              generated, static_cast<unsigned long long>(hash.value));
  return 0;
}
