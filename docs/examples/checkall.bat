@echo off
rem SPDX-License-Identifier: MIT
rem
rem checkall.bat FILE: the bracket-check.exe beside this file, once for
rem each line of FILE, each run after the number of its line, through the
rem end of FILE. Its status says how it went:
rem   0  every line was checked, and every expression is valid;
rem   1  every line was checked, and one or more is invalid, or was refused
rem      as too long;
rem   2  FILE could not be read, or this output could not be written;
rem   any other: that of the run that stopped it, as 9009 where
rem      bracket-check.exe is missing.
rem cmd does not tell when its own writes fail, nor can it keep a copy of a
rem run's output as it shows it: so each run writes its output itself, and
rem the runs are made again, with their output in a folder of this run's,
rem for the verdicts and to tell the end of FILE from a failure.
setlocal
if "%~1"=="" (
  echo usage: checkall.bat FILE 1>&2
  exit /b 2
)
set started=
call :show < "%~1"
set shown=%errorlevel%
if not defined started (
  echo checkall.bat: cannot read %1 1>&2
  exit /b 2
)
if not "%shown%"=="2" exit /b %shown%
rem A folder of this run's own for the runs' output: cmds started in the
rem same second draw the same %RANDOM%, so a name taken already is passed.
set tries=0
:folder
set /a tries+=1
if %tries% gtr 100 (
  echo checkall.bat: cannot make a folder in %TEMP% 1>&2
  exit /b 2
)
set "judged=%TEMP%\checkall-%RANDOM%-%RANDOM%"
mkdir "%judged%" 2>nul
if errorlevel 1 goto folder
set worst=0
set runs=%n%
call :judge < "%~1"
set judgement=%errorlevel%
rmdir /s /q "%judged%" 2>nul
exit /b %judgement%

rem Each run, as it writes it, until one ends with other than 0 (a check
rem made) or 3 (a line refused): n is the number of runs.
:show
set started=1
set n=0
:shown
set /a n+=1
<nul set /p "=line %n%: "
"%~dp0bracket-check.exe"
set status=%errorlevel%
if "%status%"=="0" goto shown
if "%status%"=="3" goto shown
exit /b %status%

rem The same runs again. Before the last, each line's verdict; the last,
rem shown with status 2, was the end of FILE, a failed read, or, where it
rem takes a line here, a failed write.
:judge
set i=0
:judged
set /a i+=1
"%~dp0bracket-check.exe" > "%judged%\run.txt"
set status=%errorlevel%
set last=
for /f "usebackq delims=" %%L in ("%judged%\run.txt") do set "last=%%L"
if %i% lss %runs% (
  if "%status%"=="3" set worst=1
  if not "%status%"=="0" if not "%status%"=="3" exit /b 2
  goto verdict
)
if not "%status%"=="2" exit /b 2
if not "%last%"=="Enter an algebraic expression : No expression entered" exit /b 2
exit /b %worst%
:verdict
if "%status%"=="0" if not "%last%"=="Valid expression" set worst=1
goto judged
