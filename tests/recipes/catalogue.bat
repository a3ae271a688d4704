@echo off
setlocal DisableDelayedExpansion
set failed=0
type nul > catalogue.txt
if errorlevel 1 exit /b 1
for %%f in (*) do (
  set "name=%%f"
  set dot=
  call :dot_first
  if /i "%%~xf"==".dst" if not defined dot (
    vorlin "%%f" >> catalogue.txt
    if errorlevel 3 set failed=1
  )
)
exit /b %failed%

:dot_first
if "%name:~0,1%"=="." set dot=1
exit /b
