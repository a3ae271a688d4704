@echo off
rem catalogue.bat: save it in a folder of designs and run it there,
rem or double-click it. Writes catalogue.txt, one line per design, and
rem names each .dst that gives no line. Ends with %ERRORLEVEL% 0 when
rem the catalogue was written.
setlocal DisableDelayedExpansion
rem A double-click runs it as cmd /c ""PATH" ", in a window that closes
rem when it ends: there, what it says waits for a key. The quotes are
rem taken out twice, as where cmdcmdline is unset (wine) one is left.
set "line=%cmdcmdline:"=%"
set "line=%line:"=%"
set clicked=
if /i "%line:*/c =%"=="%~f0 " set clicked=1
set said=
cd /d "%~dp0"
vorlin >nul 2>nul
if errorlevel 2 goto no_vorlin
if not errorlevel 1 goto no_vorlin
rem A folder of that name has entries (. and ..); a file has none.
if exist catalogue.txt\* goto no_catalogue
type nul > catalogue.txt
if not exist catalogue.txt goto no_catalogue
for %%f in (*) do (
  set "name=%%f"
  set dot=
  call :dot_first
  if /i "%%~xf"==".dst" if not defined dot (
    vorlin "%%f" >> catalogue.txt
    if errorlevel 3 goto failed
    if errorlevel 2 (
      >&2 echo not catalogued: %%f
      set said=1
    )
  )
)
if defined said if defined clicked pause
exit /b 0

:dot_first
if "%name:~0,1%"=="." set dot=1
exit /b

:no_vorlin
>&2 echo catalogue.bat: vorlin cannot be run (not on the PATH?)
goto end_failed

:no_catalogue
>&2 echo catalogue.bat: catalogue.txt cannot be created here
goto end_failed

:failed
>&2 echo catalogue.bat: vorlin failed; catalogue.txt is not complete
:end_failed
if defined clicked pause
exit /b 1
