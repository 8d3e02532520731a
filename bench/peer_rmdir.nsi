; The peer of the tree purge: what an NSIS-made uninstaller does with RMDir /r, after the same
; question, on the directory given as /U<dir>. Built by bench/bench.py:
;   makensis -DOUTFILE=<peer.exe> peer_rmdir.nsi
Unicode true
Name "peer"
Caption "卸载提示"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
SilentInstall silent
!include "FileFunc.nsh"

Section
  ${GetParameters} $0
  StrCpy $0 $0 "" 2
  MessageBox MB_YESNO|MB_ICONEXCLAMATION "是否卸载 $0 中的所有内容？" IDYES remove
  Quit
remove:
  RMDir /r "$0"
SectionEnd
