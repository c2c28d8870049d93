@ECHO OFF
REM SCANLOGN.BAT: a virus scan at the first logon of each day.
REM
REM Keep this file beside CADENSAV.EXE, in a folder all users may write in
REM (C:\CADENSAV, say), and call it from the logon script:
REM     CALL C:\CADENSAV\SCANLOGN.BAT
REM The scanner, F-PROT.EXE, is in C:\F-PROT; /HARD is its own parameter
REM (scan every hard disk). The log of the last clean scan, F-PROT.!LG, is
REM kept beside this file. Change the scanner's folder and the interval
REM (/D-1: once a day) to suit.

REM While it runs, the folder of this file is the current one: the log's.
PUSHD "%~dp0"
"%~dp0CADENSAV.EXE" C:\F-PROT /D-1 /HARD

REM IF ERRORLEVEL n means n or higher: test from the highest down. 3 and 4
REM (a virus) never come back: the keyboard stays locked.
IF ERRORLEVEL 206 GOTO NOTCLEAN
IF ERRORLEVEL 205 GOTO MODIFIED
IF ERRORLEVEL 200 GOTO NOTRUN
IF ERRORLEVEL 1 GOTO NOTCLEAN
REM 0: no scan was due, or the scan found no virus.
GOTO DONE

:NOTCLEAN
ECHO The virus scan did not end clean (errorlevel %ERRORLEVEL%).
ECHO Notify your PC or LAN Manager before you go on working.
GOTO DONE

:MODIFIED
ECHO CADENSAV.EXE has been modified (errorlevel 205): it may be infected.
ECHO Notify your PC or LAN Manager before you go on working.
GOTO DONE

:NOTRUN
ECHO The virus scan could not be run (errorlevel %ERRORLEVEL%).
ECHO Notify your PC or LAN Manager.

:DONE
POPD
