@ECHO OFF
REM AUTOEXEC.BAT: a virus scan at the first start of the PC each day.
REM
REM Put these lines at the end of the PC's own C:\AUTOEXEC.BAT. The programs
REM are in C:\CADENSAV, the scanner F-PROT.EXE in C:\F-PROT; /HARD is its own
REM parameter (scan every hard disk). The log of the last clean scan is
REM C:\CADENSAV\F-PROT.!LG. Change the folders and the interval (/D-1: once
REM a day) to suit.
C:\CADENSAV\CADENSAV.EXE C:\F-PROT C:\CADENSAV\F-PROT.!LG /D-1 /HARD

REM IF ERRORLEVEL n means n or higher: test from the highest down. 3 and 4
REM (a virus) never come back: the keyboard stays locked.
IF ERRORLEVEL 206 GOTO NOTCLEAN
IF ERRORLEVEL 205 GOTO MODIFIED
IF ERRORLEVEL 200 GOTO NOTRUN
IF ERRORLEVEL 1 GOTO NOTCLEAN
REM 0: no scan was due, or the scan found no virus.
GOTO DONE

:NOTCLEAN
ECHO The virus scan did not end clean.
ECHO Notify your PC or LAN Manager before you go on working.
GOTO DONE

:MODIFIED
ECHO CADENSAV.EXE has been modified (errorlevel 205): it may be infected.
ECHO Notify your PC or LAN Manager before you go on working.
GOTO DONE

:NOTRUN
ECHO The virus scan could not be run (errorlevel 200 to 204).
ECHO Notify your PC or LAN Manager.

:DONE
