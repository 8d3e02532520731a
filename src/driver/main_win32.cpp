// The entry point: restricts DLL loading, builds the Win32 host and hands it to the driver.
#include <windows.h>
// clang-format off
#include "host/windows_names.h"
// clang-format on

#include <cstdlib>

#include "driver/driver.h"
#include "host/win32_host.h"

// The runtime's default terminate handler prints the demangled type of an escaping exception,
// which links the whole demangler (about 46 KB) into the exe. The driver reports failures
// itself, so this definition, found before the library's, just aborts.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

namespace {

// The relocated copy runs from the temporary directory, where a planted DLL must not be
// loaded in place of a system one. Looked up by name: older systems lack the call.
void RestrictDllSearchToSystem() {
  using SetDirs = BOOL(WINAPI*)(DWORD);
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (!kernel) return;
  const auto set = reinterpret_cast<SetDirs>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (set) set(0x00000800);  // LOAD_LIBRARY_SEARCH_SYSTEM32
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  RestrictDllSearchToSystem();
  return axsetup::RunProgram(*axsetup::MakeWin32Host());
}
