@echo off
rem SPDX-License-Identifier: MIT
rem
rem checkall.bat FILE: the bracket-check.exe beside this file, once for
rem each line of FILE, each run after FILE:LINE: (the file's name and the
rem number of its line), through the end of FILE. Its status says how it
rem went:
rem   0  every line was checked, and every expression is valid;
rem   1  every line was checked, and one or more is invalid, or was refused
rem      as too long;
rem   2  FILE could not be read, this output could not be written, or a run
rem      wrote no verdict of bracket-check's (another program of that name);
rem   any other: that of the run that stopped it, as 9009 where
rem      bracket-check.exe is missing.
rem cmd does not tell when its own writes fail, nor can it keep a copy of a
rem run's output as it shows it: so the runs are made first with their
rem output in a folder of this run's, for the verdicts and to tell the end
rem of FILE from a failure, then again as you see them, each writing its
rem output itself.
setlocal
if "%~1"=="" (
  echo usage: checkall.bat FILE 1>&2
  exit /b 2
)
set "program=%~dp0bracket-check.exe"
set "asked=Enter an algebraic expression : "
rem Each run that checks a line takes at least its line end: a program
rem that reads nothing is run no more often than FILE has bytes, and once.
set /a most=%~z1+1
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
set started=
set worst=0
call :judge %1 < "%~1"
set judgement=%errorlevel%
rmdir /s /q "%judged%" 2>nul
if not defined started (
  echo checkall.bat: cannot read %1 1>&2
  exit /b 2
)
if not "%judgement%"=="0" exit /b %judgement%
call :show %1 < "%~1"
exit /b %errorlevel%

rem Each run, its output kept, until the end of FILE: n-1 lines, their
rem worst verdict in worst; or the status to end with.
:judge
set started=1
set n=0
:judged
set /a n+=1
if %n% gtr %most% goto unending
"%program%" > "%judged%\run.txt"
set status=%errorlevel%
set last=
for /f "usebackq delims=" %%L in ("%judged%\run.txt") do set "last=%%L"
if "%status%"=="0" if "%last%"=="Valid expression" goto judged
if "%status%"=="0" if "%last%"=="Invalid expression" goto invalid
if "%status%"=="3" if "%last:~0,53%"=="%asked%Expression too long: " goto invalid
if "%status%"=="2" if "%last%"=="%asked%No expression entered" goto ended
if "%status%"=="2" goto unreadable
for %%S in (0 1 3) do if "%status%"=="%%S" goto foreign
exit /b %status%
:invalid
set worst=1
goto judged
:ended
set /a runs=n-1
exit /b 0
rem What ends the check, said without a block, as a name may hold a ")".
:unreadable
echo checkall.bat: %1, line %n%: cannot be read 1>&2
exit /b 2
:foreign
echo checkall.bat: %1, line %n%: no verdict from %program%: is it another program? 1>&2
exit /b 2
:unending
echo checkall.bat: %1: %most% runs and the file not ended: is %program% another program? 1>&2
exit /b 2

rem The same runs again, as you see them: each ends as it did before, but
rem where its output could not be written.
:show
set i=0
:shown
set /a i+=1
if %i% gtr %runs% exit /b %worst%
<nul set /p "=%~1:%i%: "
"%program%"
set status=%errorlevel%
if "%status%"=="0" goto shown
if "%status%"=="3" goto shown
if "%status%"=="1" exit /b 2
exit /b %status%
