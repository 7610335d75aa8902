; The Windows installer of both programs: the files of scripts/windows-package's folder, a
; Start-menu folder with an entry for each program, an entry in the system's list of installed
; programs, and an uninstaller that removes exactly what was installed.
;
; makensis -DVERSION=... -DSTAGE=folder -DOUTFILE=setup.exe -DUNINSTALL_FILES=list.nsh -DICON=x.ico

Unicode true
; A 64-bit installer for 64-bit programs, which installs into the 64-bit Program Files.
Target amd64-unicode
SetCompressor /SOLID lzma

!define PRODUCT "irtouch tools"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\irtouch-tools"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Programs"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\Orvanta.lnk" "$INSTDIR\orvanta.exe" "" \
    "$INSTDIR\orvanta.exe" 0 SW_SHOWNORMAL "" "Touchscreen signal viewer"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\Kestrune.lnk" "$INSTDIR\kestrune.exe" "" \
    "$INSTDIR\kestrune.exe" 0 SW_SHOWNORMAL "" "Touchscreen controller firmware updater"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "irtouch tools developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kestrune.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\${PRODUCT}\Orvanta.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Kestrune.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
!include "${UNINSTALL_FILES}"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: a folder the user chose may hold files of their own.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
