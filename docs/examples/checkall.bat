@echo off
rem SPDX-License-Identifier: MIT
rem
rem checkall.bat < FILE: the bracket-check.exe beside this file, once for
rem each line of FILE, each run after the number of its line. It goes on
rem where a check was made (status 0) or a line was refused as too long
rem (3), and stops at the end of the input (2), and on anything else: where
rem the program is missing or was killed, with its status.
setlocal
set n=0
:next
set /a n+=1
<nul set /p "=line %n%: "
"%~dp0bracket-check.exe"
set status=%errorlevel%
if "%status%"=="0" goto next
if "%status%"=="3" goto next
if not "%status%"=="2" exit /b %status%
rem The input is done, or a read failed (the last line says which).
exit /b 0
