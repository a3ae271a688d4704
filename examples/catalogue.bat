@echo off
rem catalogue.bat: save it in a folder of designs and run it there,
rem or double-click it. Writes catalogue.txt, one line per design, and
rem names each .dst that gives no line. Ends with %ERRORLEVEL% 0 when
rem the catalogue was written.
setlocal DisableDelayedExpansion
cd /d "%~dp0"
vorlin >nul 2>nul
if errorlevel 2 goto no_vorlin
if not errorlevel 1 goto no_vorlin
if exist catalogue.txt\ goto no_catalogue
type nul > catalogue.txt
if not exist catalogue.txt goto no_catalogue
for %%f in (*) do (
  set "name=%%f"
  set dot=
  call :dot_first
  if /i "%%~xf"==".dst" if not defined dot (
    vorlin "%%f" >> catalogue.txt
    if errorlevel 3 goto failed
    if errorlevel 2 >&2 echo not catalogued: %%f
  )
)
exit /b 0

:dot_first
if "%name:~0,1%"=="." set dot=1
exit /b

:no_vorlin
>&2 echo catalogue.bat: vorlin cannot be run (not on the PATH?)
exit /b 1

:no_catalogue
>&2 echo catalogue.bat: catalogue.txt cannot be created here
exit /b 1

:failed
>&2 echo catalogue.bat: vorlin failed; catalogue.txt is not complete
exit /b 1
