; The Windows installer of the QN520 programming tool: the programs with the libraries they
; carry into Program Files (64-bit), Start menu entries for the tool, the demo with the
; simulator and the user guide, and an uninstaller that removes all of it again.
; scripts/package-windows.sh stages the files and runs makensis with:
;   /DVERSION=1.0 /DSTAGE=<staged folder> /DOUTFILE=<installer> /DFILES=<files.nsh>
; where files.nsh holds the File and Delete lines of every staged file (InstallFiles and
; RemoveFiles), so that the uninstaller deletes exactly what the installer put there.

; A 64-bit installer: the programs are 64-bit, and a 64-bit system need not run 32-bit code
; to install them.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define PRODUCT "QN520 Programming Tool"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QN520"
!define MENU "$SMPROGRAMS\QN520"

!include "${FILES}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
Icon "${STAGE}/qn520.ico"
UninstallIcon "${STAGE}/qn520.ico"
InstallDir "$PROGRAMFILES64\QN520"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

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

Section "Install"
    Call InstallFiles
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateDirectory "${MENU}"
    CreateShortCut "${MENU}\QN520 Programming Tool.lnk" "$INSTDIR\qn520.exe" "" \
        "$INSTDIR\qn520.ico" 0
    ; The simulator on a free loopback port, paced as a real line, and the tool pointed at it;
    ; the simulator lets go of its console (started minimised) and ends with the window.
    CreateShortCut "${MENU}\QN520 Demo (simulator).lnk" "$INSTDIR\qn520-sim.exe" \
        '--listen 127.0.0.1:0 --paced --start "$INSTDIR\qn520.exe"' \
        "$INSTDIR\qn520.ico" 0 SW_SHOWMINIMIZED
    CreateShortCut "${MENU}\QN520 User Guide.lnk" "$INSTDIR\doc\user-guide.html"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "QN520 project"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\qn520.ico"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    Delete "${MENU}\QN520 Programming Tool.lnk"
    Delete "${MENU}\QN520 Demo (simulator).lnk"
    Delete "${MENU}\QN520 User Guide.lnk"
    RMDir "${MENU}"

    ; Only what the installer put there: a folder that holds anything else is left.
    Call un.RemoveFiles
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
