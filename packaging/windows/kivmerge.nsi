; SPDX-License-Identifier: MIT
; The Windows installer: both programs for the user who runs it, without
; administrator rights. build.sh passes VERSION, OUTFILE, ICON, LICENSE and
; the lists of what to install and remove, made from the deploy folder:
;   makensis -DVERSION=1.0.0 -DOUTFILE=... -DINSTALL_LIST=... -DUNINSTALL_LIST=... kivmerge.nsi
; Silent: Kivmerge-VERSION-setup.exe /S [/D=FOLDER], Uninstall.exe /S.
Unicode true
Target amd64-unicode
ManifestSupportedOS all
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define PRODUCT "Kivmerge"
!define PROG_ID "Kivmerge.Library"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kivmerge"
; The window program's settings (QSettings with organization Kivmerge).
!define SETTINGS_KEY "Software\Kivmerge"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
ShowInstDetails nevershow
ShowUninstDetails nevershow
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "The Kivmerge developers"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) 2026 The Kivmerge developers, MIT License"

!include "MUI2.nsh"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\kivmerge.exe"
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Kivmerge"
    SetShellVarContext current
    ; The per-user programs folder, made by the first program installed there,
    ; goes with the last one if this installer made it.
    IfFileExists "$LOCALAPPDATA\Programs\*.*" +2
        WriteRegDWORD HKCU "${UNINSTALL_KEY}" "MadeProgramsFolder" 1
    SetOutPath "$INSTDIR"
    !include "${INSTALL_LIST}"
    WriteUninstaller "$INSTDIR\Uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\kivmerge.exe"

    ; .kvl opens with Kivmerge for this user. Another program's choice made
    ; for this user before is kept in the uninstall key and given back by the
    ; uninstaller; "Open with" lists both either way.
    ReadRegStr $0 HKCU "Software\Classes\.kvl" ""
    StrCmp $0 "" +3
    StrCmp $0 "${PROG_ID}" +2
        WriteRegStr HKCU "${UNINSTALL_KEY}" "PreviousKvlProgId" $0
    WriteRegStr HKCU "Software\Classes\${PROG_ID}" "" "Kivara vector-graphics library"
    WriteRegStr HKCU "Software\Classes\${PROG_ID}\DefaultIcon" "" "$INSTDIR\kivmerge.exe,0"
    WriteRegStr HKCU "Software\Classes\${PROG_ID}\shell\open\command" "" '"$INSTDIR\kivmerge.exe" "%1"'
    WriteRegStr HKCU "Software\Classes\.kvl" "" "${PROG_ID}"
    WriteRegStr HKCU "Software\Classes\.kvl\OpenWithProgids" "${PROG_ID}" ""
    ; SHCNE_ASSOCCHANGED: Explorer shows the new icon without a restart.
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The Kivmerge developers"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kivmerge.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext current
    ; Only what was installed: a folder chosen for it that held other files keeps them.
    !include "${UNINSTALL_LIST}"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    ReadRegDWORD $0 HKCU "${UNINSTALL_KEY}" "MadeProgramsFolder"
    StrCmp $0 1 0 +2
        RMDir "$LOCALAPPDATA\Programs"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"

    DeleteRegValue HKCU "Software\Classes\.kvl\OpenWithProgids" "${PROG_ID}"
    DeleteRegKey /ifempty HKCU "Software\Classes\.kvl\OpenWithProgids"
    ReadRegStr $0 HKCU "Software\Classes\.kvl" ""
    ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "PreviousKvlProgId"
    StrCmp $0 "${PROG_ID}" 0 KvlDone
    StrCmp $1 "" 0 +3
        DeleteRegValue HKCU "Software\Classes\.kvl" ""
        Goto KvlDone
    WriteRegStr HKCU "Software\Classes\.kvl" "" $1
KvlDone:
    DeleteRegKey /ifempty HKCU "Software\Classes\.kvl"
    DeleteRegKey HKCU "Software\Classes\${PROG_ID}"
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
    DeleteRegKey HKCU "${SETTINGS_KEY}"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
