// Start-up reference, ANSI calls: a GUI program that does nothing but import the same DLLs.
#include "same_imports.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  ImportSameDlls();
  return 0;
}
