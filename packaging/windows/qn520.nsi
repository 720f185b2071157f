; The Windows installer of the QN520 programming tool: the programs with the libraries they
; carry, for the user alone (the user's programs folder, no administrator) or for everyone
; (Program Files), Start menu entries for the tool, the demo with the simulator and the user
; guide, qn520-cli on PATH if asked for, and an uninstaller that removes all of it again.
; scripts/make-windows-installer.sh writes the lists of files and runs makensis with:
;   /DVERSION=1.0 /DSTAGE=<staged folder> /DOUTFILE=<installer> /DFILES=<files.nsh>
;   /DCOMPANY=<the programs' company>
; where files.nsh holds the File and Delete lines of every staged file (the macros
; InstallFiles and RemoveFiles) and the programs and libraries a running tool holds
; (ProgramFiles), so that the uninstaller deletes exactly what the installer put there.
;
; Command line: /S silent (for everyone where the user may, else for the user alone),
; /CurrentUser or /AllUsers to choose, /AddToPath to put qn520-cli on PATH, /D=FOLDER last.
; Exit status 0 done, 1 cancelled, 2 the tool is running or a file could not be replaced.

; A 64-bit installer: the programs are 64-bit, and a 64-bit system need not run 32-bit code
; to install them.
Target amd64-unicode
!ifdef FAST
SetCompress off
!else
SetCompressor /SOLID lzma
!endif
Unicode true

!define PRODUCT "QN520 Programming Tool"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QN520"
!define USER_ENVIRONMENT "Environment"
!define SYSTEM_ENVIRONMENT "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"

; Everyone where the user is an administrator (asked for once, at the start), else the user
; alone, who needs no administrator for it.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "QN520"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallLocation"
; The uninstaller takes the mode of the copy it belongs to (un.onInit).
!define MULTIUSER_NOUNINSTALL
!include "MultiUser.nsh"
!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WinMessages.nsh"

!include "${FILES}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
ShowInstDetails show
ShowUninstDetails show
BrandingText "${PRODUCT} ${VERSION}"

Var StartMenuFolder
Var Busy

!define MUI_ICON "${STAGE}/qn520.ico"
!define MUI_UNICON "${STAGE}/qn520.ico"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

!define MUI_WELCOMEPAGE_TEXT "This installs ${PRODUCT} ${VERSION}: qn520.exe, with which a \
    controller is loaded, edited and sent over a serial line, qn520-cli.exe for scripts and \
    scheduled backups, the controller simulator qn520-sim.exe for the demo, and the user \
    guide.$\r$\n$\r$\nClose the tool if it is running, then click Next."
!insertmacro MUI_PAGE_WELCOME
; The GNU GPL asks for no acceptance to use the tool: the page informs, Next goes on.
!define MUI_LICENSEPAGE_TEXT_BOTTOM "${PRODUCT} is free software under this licence: you may \
    use, change and share it. Nothing needs to be accepted to use it."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!define MUI_STARTMENUPAGE_DEFAULTFOLDER "QN520"
!define MUI_STARTMENUPAGE_REGISTRY_ROOT SHCTX
!define MUI_STARTMENUPAGE_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MUI_STARTMENUPAGE_REGISTRY_VALUENAME "StartMenuFolder"
!insertmacro MUI_PAGE_STARTMENU Application $StartMenuFolder
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\qn520.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start QN520"
!define MUI_FINISHPAGE_NOREBOOTSUPPORT
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; Busy FOLDER: the first program or library of FOLDER that a running program holds (Windows
; lets no one write to a running program's files), else "". Defined for the installer and the
; uninstaller alike.
!macro BusyFunction PREFIX
Function ${PREFIX}Busy
    Exch $0 ; the folder
    Push $1
    StrCpy $Busy ""
    ClearErrors
    !insertmacro ProgramFiles ${PREFIX}BusyFile
    Pop $1
    Pop $0
FunctionEnd

; One file: busy when it is there and cannot be opened for writing.
Function ${PREFIX}BusyFile
    Exch $1 ; the file, within the folder
    ${If} $Busy == ""
    ${AndIf} ${FileExists} "$0\$1"
        ClearErrors
        FileOpen $R9 "$0\$1" a
        ${If} ${Errors}
            StrCpy $Busy $1
        ${Else}
            FileClose $R9
        ${EndIf}
    ${EndIf}
    Pop $1
FunctionEnd

; Asks, as long as a program of FOLDER runs, to close it; silently, or when the user cancels,
; ends with exit status 2 before anything has changed.
Function ${PREFIX}WaitUntilClosed
    Exch $2 ; the folder
    ${Do}
        Push $2
        Call ${PREFIX}Busy
        ${If} $Busy == ""
            ${Break}
        ${EndIf}
        DetailPrint "$Busy is in use: QN520 is running."
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "QN520 is running ($2\$Busy is in use).$\r$\n$\r$\nClose the QN520 Programming Tool, the demo and any qn520-cli or qn520-sim, then click Retry." /SD IDCANCEL IDRETRY retry
        SetErrorLevel 2
        Quit
        retry:
    ${Loop}
    Pop $2
FunctionEnd
!macroend
!insertmacro BusyFunction ""
!insertmacro BusyFunction "un."

; RemoveFromPath ROOT KEY: takes $INSTDIR out of the PATH in that environment key. A PATH that
; cannot be read whole (longer than the installer's strings) is left as it is, never cut.
!macro PathFunctions PREFIX
Function ${PREFIX}RemoveFromPath
    Exch $1 ; the key: HKCU's or HKLM's environment
    Push $2
    Push $3
    Push $4
    Push $5
    ${If} $1 == "HKCU"
        ReadRegStr $2 HKCU "${USER_ENVIRONMENT}" "Path"
    ${Else}
        ReadRegStr $2 HKLM "${SYSTEM_ENVIRONMENT}" "Path"
    ${EndIf}
    StrLen $3 $2
    ${If} $3 < ${NSIS_MAX_STRLEN}
    ${AndIf} $3 > 0
        ; Each entry but $INSTDIR (with or without a trailing backslash) kept, in its order.
        StrCpy $4 "" ; the new PATH
        ${Do}
            StrCpy $5 0
            ${Do}
                StrCpy $3 $2 1 $5
                ${If} $3 == ";"
                ${OrIf} $3 == ""
                    ${Break}
                ${EndIf}
                IntOp $5 $5 + 1
            ${Loop}
            StrCpy $3 $2 $5
            IntOp $5 $5 + 1
            StrCpy $2 $2 "" $5
            ${If} $3 != "$INSTDIR"
            ${AndIf} $3 != "$INSTDIR\"
            ${AndIf} $3 != ""
                ${If} $4 == ""
                    StrCpy $4 $3
                ${Else}
                    StrCpy $4 "$4;$3"
                ${EndIf}
            ${EndIf}
        ${LoopUntil} $2 == ""
        ${If} $1 == "HKCU"
            WriteRegExpandStr HKCU "${USER_ENVIRONMENT}" "Path" $4
        ${Else}
            WriteRegExpandStr HKLM "${SYSTEM_ENVIRONMENT}" "Path" $4
        ${EndIf}
        SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=2000
    ${EndIf}
    Pop $5
    Pop $4
    Pop $3
    Pop $2
    Pop $1
FunctionEnd
!macroend
!insertmacro PathFunctions ""
!insertmacro PathFunctions "un."

; The environment key of the mode chosen: the user's or the system's.
!macro EnvironmentRoot VAR
    ${If} $MultiUser.InstallMode == "AllUsers"
        StrCpy ${VAR} "HKLM"
    ${Else}
        StrCpy ${VAR} "HKCU"
    ${EndIf}
!macroend

Function AddToPath
    Push $1
    Push $2
    Push $3
    !insertmacro EnvironmentRoot $1
    Push $1
    Call RemoveFromPath
    ${If} $1 == "HKCU"
        ReadRegStr $2 HKCU "${USER_ENVIRONMENT}" "Path"
    ${Else}
        ReadRegStr $2 HKLM "${SYSTEM_ENVIRONMENT}" "Path"
    ${EndIf}
    StrLen $3 "$2;$INSTDIR"
    ${If} $3 >= ${NSIS_MAX_STRLEN}
        DetailPrint "PATH is too long to change here: add $INSTDIR to it by hand."
        MessageBox MB_OK|MB_ICONEXCLAMATION "PATH is too long for the installer to change. Add $INSTDIR to it by hand to run qn520-cli from any folder." /SD IDOK
    ${Else}
        ${If} $2 != ""
            StrCpy $2 "$2;"
        ${EndIf}
        ${If} $1 == "HKCU"
            WriteRegExpandStr HKCU "${USER_ENVIRONMENT}" "Path" "$2$INSTDIR"
        ${Else}
            WriteRegExpandStr HKLM "${SYSTEM_ENVIRONMENT}" "Path" "$2$INSTDIR"
        ${EndIf}
        SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=2000
        WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "AddedToPath" 1
        DetailPrint "Added $INSTDIR to PATH."
    ${EndIf}
    Pop $3
    Pop $2
    Pop $1
FunctionEnd

; The programs, the libraries and the Start menu entries.
Section "QN520 Programming Tool" SecTool
    SectionIn RO
    Push $INSTDIR
    Call WaitUntilClosed

    ; An installed copy (this version or another) goes first, with its uninstaller, so that
    ; no file of it stays beside the new ones; its Start menu folder is taken over.
    ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
    ${AndIf} ${FileExists} "$0\uninstall.exe"
        Push $0
        Call WaitUntilClosed
        DetailPrint "Removing the installed copy in $0"
        ; _?= keeps the uninstaller in its folder and makes it wait and report.
        ClearErrors
        ExecWait '"$0\uninstall.exe" /S _?=$0' $1
        ${If} ${Errors}
        ${OrIf} $1 != 0
            DetailPrint "The installed copy in $0 could not be removed (exit status $1)."
            MessageBox MB_OK|MB_ICONSTOP "The installed copy in $0 could not be removed. Close QN520 and try again." /SD IDOK
            SetErrorLevel 2
            Quit
        ${EndIf}
        Delete "$0\uninstall.exe"
        RMDir "$0"
    ${EndIf}

    ClearErrors
    !insertmacro InstallFiles
    ${If} ${Errors}
        DetailPrint "A file could not be written: close QN520 and install again."
        SetErrorLevel 2
        Abort "A file could not be written."
    ${EndIf}
    WriteUninstaller "$INSTDIR\uninstall.exe"

    !insertmacro MUI_STARTMENU_WRITE_BEGIN Application
        CreateDirectory "$SMPROGRAMS\$StartMenuFolder"
        CreateShortCut "$SMPROGRAMS\$StartMenuFolder\QN520 Programming Tool.lnk" \
            "$INSTDIR\qn520.exe" "" "$INSTDIR\qn520.exe" 0
        ; The simulator on a free loopback port, paced as a real line, and the tool pointed
        ; at it; the simulator lets go of its console (started minimised) and ends with the
        ; window.
        CreateShortCut "$SMPROGRAMS\$StartMenuFolder\QN520 Demo (simulator).lnk" \
            "$INSTDIR\qn520-sim.exe" '--listen 127.0.0.1:0 --paced --start "$INSTDIR\qn520.exe"' \
            "$INSTDIR\qn520.exe" 0 SW_SHOWMINIMIZED
        CreateShortCut "$SMPROGRAMS\$StartMenuFolder\QN520 User Guide.lnk" \
            "$INSTDIR\doc\user-guide.html"
    !insertmacro MUI_STARTMENU_WRITE_END

    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\qn520.exe,0"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
    ; What Settings > Apps shows as the size, in KB: the folder as installed.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; On PATH, a console finds qn520-cli in any folder.
Section /o "Add qn520-cli to PATH" SecPath
    Call AddToPath
SectionEnd

Function .onInit
    SetRegView 64
    !insertmacro MULTIUSER_INIT
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/AddToPath" $1
    ${IfNot} ${Errors}
        SectionSetFlags ${SecPath} ${SF_SELECTED}
    ${EndIf}
FunctionEnd

; The uninstaller belongs to the copy in its folder: for everyone when the system's entry
; names that folder, else for the user.
Function un.onInit
    SetRegView 64
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == $INSTDIR
        SetShellVarContext all
        StrCpy $MultiUser.InstallMode "AllUsers"
    ${Else}
        SetShellVarContext current
        StrCpy $MultiUser.InstallMode "CurrentUser"
    ${EndIf}
    Push $INSTDIR
    Call un.WaitUntilClosed
FunctionEnd

Section "Uninstall"
    Push $INSTDIR
    Call un.WaitUntilClosed

    ; Only what the installer put there: a folder that holds anything else is left.
    ClearErrors
    !insertmacro RemoveFiles
    ${If} ${Errors}
        DetailPrint "Some files could not be removed: close QN520 and uninstall again."
        MessageBox MB_OK|MB_ICONSTOP "Some files could not be removed. Close QN520 and uninstall again." /SD IDOK
        SetErrorLevel 2
        Abort "Some files could not be removed."
    ${EndIf}
    !insertmacro RemoveFolders

    !insertmacro MUI_STARTMENU_GETFOLDER Application $StartMenuFolder
    Delete "$SMPROGRAMS\$StartMenuFolder\QN520 Programming Tool.lnk"
    Delete "$SMPROGRAMS\$StartMenuFolder\QN520 Demo (simulator).lnk"
    Delete "$SMPROGRAMS\$StartMenuFolder\QN520 User Guide.lnk"
    RMDir "$SMPROGRAMS\$StartMenuFolder"

    !insertmacro EnvironmentRoot $0
    Push $0
    Call un.RemoveFromPath

    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
