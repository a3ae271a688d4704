@echo off
setlocal DisableDelayedExpansion
type nul > catalogue.txt
for %%f in (*) do (
  if /i "%%~xf"==".dst" vorlin "%%f" >> catalogue.txt
)
