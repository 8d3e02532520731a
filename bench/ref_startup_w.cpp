// Start-up reference, wide calls: imports the same DLLs and reads the command line through
// GetCommandLineW, which is all axsetup.exe does without arguments.
#include "same_imports.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  ImportSameDlls();
  return GetCommandLineW() == nullptr ? 2 : 0;
}
