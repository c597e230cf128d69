; The Kelvo installer: a per-user installation (no elevation) of kelvo.exe into the user's programs folder,
; with a Start-menu entry and an uninstaller registered for the user. Built by scripts/make-installer.sh
; (makensis works in this folder, so give it absolute paths):
;   makensis -DVERSION=<major.minor.patch> -DPROGRAM=<kelvo.exe> -DOUTFILE=<setup.exe> kelvo.nsi
;
; Switches, as the program's updater passes them:
;   /S       silent: no window at all (handled by NSIS itself)
;   /P       passive: the progress page only, no questions, closes itself
;   /R       start the program once installed
;   /UPDATE  replace the program where it is installed, keep the user's data, ask nothing
;   /ARGS    everything after it is the program's own command line for the start that /R asks for
; A 64-bit installer for a 64-bit program (and systems without 32-bit support).
Target amd64-unicode

!ifndef VERSION | PROGRAM | OUTFILE | IDENTIFIER
  !error "give -DVERSION=, -DPROGRAM=, -DOUTFILE= and -DIDENTIFIER= (see scripts/make-installer.sh)"
!endif

!include LogicLib.nsh
!include FileFunc.nsh

!define PRODUCT "Kelvo"
!define PUBLISHER "velmarks"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; How long a passive, silent or update run keeps trying to write a file still held: 240 x 250 ms.
!define FREE_FILE_TRIES 240

; With -DSIGN=<signing script>, the uninstaller is signed before it is packed and the installer once made.
!ifdef SIGN
  !uninstfinalize 'sh "${SIGN}" "%1"'
  !finalize 'sh "${SIGN}" "%1"'
!endif

Name "${PRODUCT}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An update goes where the program already is (/D= still wins).
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
SetCompressor /SOLID lzma
Icon "../resources/kelvo.ico"
UninstallIcon "../resources/kelvo.ico"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} installer"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"

Var Passive
Var Update
Var Restart
Var ProgramArguments

Page directory SkipWhenAsked
Page instfiles
UninstPage uninstConfirm un.SkipWhenSilent
UninstPage instfiles

; $0 = the parameters. Out: $1 = the switches before a "/ARGS" word, $2 = the text after "/ARGS " (empty
; without it). Only the first "/ARGS" counts: what follows is the program's, however it looks.
Function SplitAtArgs
  StrCpy $1 $0
  StrCpy $2 ""
  StrLen $R9 $0
  StrCpy $R8 0
  ${DoWhile} $R8 < $R9
    StrCpy $R7 $0 5 $R8
    ${If} $R7 S== "/ARGS"
      IntOp $R6 $R8 - 1
      StrCpy $R5 " "
      ${If} $R8 > 0
        StrCpy $R5 $0 1 $R6
      ${EndIf}
      IntOp $R4 $R8 + 5
      StrCpy $R3 $0 1 $R4
      ${If} $R5 == " "
      ${AndIf} $R3 == ""
      ${OrIf} $R3 == " "
        StrCpy $1 $0 $R8
        IntOp $R4 $R4 + 1
        StrCpy $2 $0 "" $R4
        Return
      ${EndIf}
    ${EndIf}
    IntOp $R8 $R8 + 1
  ${Loop}
FunctionEnd

; Sets $3 to 1 when the switch $4 is among the switches $1.
Function HasSwitch
  StrCpy $3 0
  ClearErrors
  ${GetOptions} "$1" "$4" $R0
  ${IfNot} ${Errors}
    StrCpy $3 1
  ${EndIf}
FunctionEnd

Function .onInit
  SetShellVarContext current
  ${GetParameters} $0
  Call SplitAtArgs
  StrCpy $ProgramArguments $2
  StrCpy $4 "/P"
  Call HasSwitch
  StrCpy $Passive $3
  StrCpy $4 "/UPDATE"
  Call HasSwitch
  StrCpy $Update $3
  StrCpy $4 "/R"
  Call HasSwitch
  StrCpy $Restart $3
  ${If} $Passive == 1
  ${OrIf} $Update == 1
    SetAutoClose true
  ${EndIf}
FunctionEnd

Function SkipWhenAsked
  ${If} $Passive == 1
  ${OrIf} $Update == 1
    Abort
  ${EndIf}
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Function un.SkipWhenSilent
  ${If} ${Silent}
    Abort
  ${EndIf}
FunctionEnd

; Why a run that nobody watches gave up, where the program keeps its log (the file name is on the stack).
Function LogStillInUse
  Exch $0
  StrCpy $1 "$LOCALAPPDATA\${IDENTIFIER}\logs"
  CreateDirectory "$1"
  ClearErrors
  FileOpen $2 "$1\installer.log" a
  ${IfNot} ${Errors}
    FileSeek $2 0 END
    ${GetTime} "" "L" $3 $4 $5 $6 $7 $8 $9
    StrCpy $3 "$5-$4-$3 $7:$8:$9 Kelvo ${VERSION} installer: $INSTDIR\$0 was still in use after 60 s"
    FileWrite $2 "$3; the installed version was left as it was$\r$\n"
    FileClose $2
  ${EndIf}
FunctionEnd

; Writes a file of the program where a person may be asked: a file still in use shows the retry box.
!macro WriteAsking NAME SOURCE
  ClearErrors
  File "/oname=${NAME}" "${SOURCE}"
  ${If} ${Errors}
    Abort "$INSTDIR\${NAME} could not be written"
  ${EndIf}
!macroend

; Writes a file of the program where nobody answers a retry box (passive, silent, update): the program that
; started the update has ended, but Windows may hold its files a while longer, so the write itself is
; retried. Still refused after the wait, the run ends with error level 2 before anything else changes.
; (SetOverwrite is read when the script is compiled: each File takes the mode set above it in the text.)
!macro WriteRetrying NAME SOURCE
  StrCpy $R0 0
  ${Do}
    ClearErrors
    File "/oname=${NAME}" "${SOURCE}"
    ${IfNot} ${Errors}
      ${Break}
    ${EndIf}
    IntOp $R0 $R0 + 1
    ${If} $R0 >= ${FREE_FILE_TRIES}
      Push "${NAME}"
      Call LogStillInUse
      SetErrorLevel 2
      Quit
    ${EndIf}
    Sleep 250
  ${Loop}
!macroend

Section "${PRODUCT}"
  SetOutPath "$INSTDIR"
  ${If} $Passive == 1
  ${OrIf} $Update == 1
  ${OrIf} ${Silent}
    SetOverwrite try
    !insertmacro WriteRetrying kelvo.exe "${PROGRAM}"
!ifdef LOADER
    ; The web view engine's loader library: the program loads it from its own folder only.
    !insertmacro WriteRetrying WebView2Loader.dll "${LOADER}"
!endif
    SetOverwrite on
  ${Else}
    !insertmacro WriteAsking kelvo.exe "${PROGRAM}"
!ifdef LOADER
    !insertmacro WriteAsking WebView2Loader.dll "${LOADER}"
!endif
  ${EndIf}
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\kelvo.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kelvo.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function .onInstSuccess
  ${If} $Restart == 1
    Exec '"$INSTDIR\kelvo.exe" $ProgramArguments'
  ${EndIf}
FunctionEnd

; The user's data (the web view's profile under the local application-data folder) is not touched.
Section "Uninstall"
  Delete "$INSTDIR\kelvo.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
