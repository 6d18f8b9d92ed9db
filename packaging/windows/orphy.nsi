; The Orphy GTS installer (64-bit), built by scripts/package-windows:
;   makensis -DVERSION=V -DSTAGE=FOLDER -DOUTFILE=SETUP.exe orphy.nsi
; Per machine: a school PC is set up once by its administrator for every
; pupil's account, so the files go to Program Files, the shortcuts to the
; common Start menu, the PATH entry to the system's PATH, and the
; Add/Remove Programs entry to HKLM. Silent install (/S) takes every default.
Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include LogicLib.nsh
!include StrFunc.nsh
!include WinMessages.nsh
${StrStr}
${UnStrRep}

!define PRODUCT "Orphy GTS"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\OrphyGTS"
!define OWN_KEY "Software\Orphy GTS"
!define ENVIRONMENT_KEY "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
!define MENU_FOLDER "$SMPROGRAMS\Orphy GTS"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Orphy GTS"
InstallDirRegKey HKLM "${OWN_KEY}" "InstallDir"
ShowInstDetails show
ShowUninstDetails show

Page components
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Orphy GTS (required)" SectionMain
  SectionIn RO
  SetOutPath "$INSTDIR"
  File /r "${STAGE}/*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${OWN_KEY}" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${OWN_KEY}" "Version" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Orphy driver team"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\orphy.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  ; A console in the install folder, where orphy.exe and the programs are
  ; (a shortcut starts in the output folder of its making).
  SetOutPath "$INSTDIR"
  CreateDirectory "${MENU_FOLDER}"
  CreateShortCut "${MENU_FOLDER}\Orphy GTS console.lnk" "$SYSDIR\cmd.exe" '/k "orphy.exe --help"' \
    "$SYSDIR\cmd.exe" 0 SW_SHOWNORMAL "" "A console in the Orphy GTS folder"
  ; The lab page for those who never type a command: its window is the
  ; program, and closing it ends the program.
  CreateShortCut "${MENU_FOLDER}\Orphy GTS lab.lnk" "$INSTDIR\orphy.exe" "lab --open" \
    "$INSTDIR\orphy.exe" 0 SW_SHOWNORMAL "" "The lab page in your browser; closing this window ends it"
  CreateShortCut "${MENU_FOLDER}\Orphy GTS README.lnk" "$INSTDIR\README.html"
  CreateShortCut "${MENU_FOLDER}\Uninstall Orphy GTS.lnk" "$INSTDIR\uninstall.exe"
SectionEnd

Section "Add the folder to PATH" SectionPath
  ReadRegStr $0 HKLM "${ENVIRONMENT_KEY}" "Path"
  ; Already there (a reinstall): nothing to add, and nothing to take away later.
  ${StrStr} $1 ";$0;" ";$INSTDIR;"
  ${If} $1 == ""
    ${If} $0 == ""
      WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" "$INSTDIR"
    ${Else}
      WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" "$0;$INSTDIR"
    ${EndIf}
    WriteRegDWORD HKLM "${OWN_KEY}" "PathEntry" 1
    SendMessage ${HWND_BROADCAST} ${WM_WININICHANGE} 0 "STR:Environment" /TIMEOUT=5000
  ${EndIf}
SectionEnd

Section "Uninstall"
  ReadRegDWORD $2 HKLM "${OWN_KEY}" "PathEntry"
  ${If} $2 == 1
    ReadRegStr $0 HKLM "${ENVIRONMENT_KEY}" "Path"
    ${UnStrRep} $1 ";$0;" ";$INSTDIR;" ";"
    ; Strip the separators added around it for the search.
    StrCpy $1 $1 "" 1
    StrCpy $1 $1 -1
    ${If} $1 == ""
      DeleteRegValue HKLM "${ENVIRONMENT_KEY}" "Path"
    ${Else}
      WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" "$1"
    ${EndIf}
    SendMessage ${HWND_BROADCAST} ${WM_WININICHANGE} 0 "STR:Environment" /TIMEOUT=5000
  ${EndIf}

  Delete "${MENU_FOLDER}\Orphy GTS console.lnk"
  Delete "${MENU_FOLDER}\Orphy GTS lab.lnk"
  Delete "${MENU_FOLDER}\Orphy GTS README.lnk"
  Delete "${MENU_FOLDER}\Uninstall Orphy GTS.lnk"
  RMDir "${MENU_FOLDER}"

  ; Only what the installer put there: files a user saved in the folder stay.
  !include "${STAGE}.files.nsh"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "${OWN_KEY}"
SectionEnd
