; A per-machine installer that ships axsetup: the program into Program Files, its control in
; bin\ and registered with /R, its menu folder and desktop shortcut among all users' items, and
; an entry in Programs and Features whose lines start the uninstall.
;
;   makensis -DAXSETUP_EXE=<axsetup.exe> -DCONTROL=<a control> -DAPP_EXE=<the program>
;            [-DOUTFILE=<installer.exe>] sample.nsi
;
; Put your own product's files in place of CONTROL and APP_EXE, and name each control in
; axsetup.ini (AX1, AX2, ...) and each sub-folder it makes (SubDir1, ...). app.cpp stands for
; the program (i686-w64-mingw32-g++ -municode -mwindows -static app.cpp -o app.exe).
Unicode true
!include FileFunc.nsh
!include LogicLib.nsh

!ifndef OUTFILE
  !define OUTFILE "sample-setup.exe"
!endif
!define PRODUCT "Sample App"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\SampleApp"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\${PRODUCT}"
; Elevated itself, the installer may start axsetup.exe with ExecWait: it is started elevated
; too, as registering controls needs.
RequestExecutionLevel admin

Section
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "/oname=axsetup.exe" "${AXSETUP_EXE}"
  File "axsetup.ini"
  File "/oname=app.exe" "${APP_EXE}"
  SetOutPath "$INSTDIR\bin"
  File "/oname=sample.ocx" "${CONTROL}"
  SetOutPath "$INSTDIR"

  ExecWait '"$INSTDIR\axsetup.exe" /R' $0
  ${If} $0 != 0
    DetailPrint "axsetup /R ended with $0"
  ${EndIf}

  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\app.exe"
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\app.exe"

  ; The entry: DisplayName and UninstallString make it show in Programs and Features.
  ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\axsetup.exe" /U'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\axsetup.exe" /S /U'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "1.0.0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Sample Publisher"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\app.exe"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $1
SectionEnd
