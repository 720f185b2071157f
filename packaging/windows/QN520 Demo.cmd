@echo off
rem The demo, as the Start menu's "QN520 Demo (simulator)" starts it: the controller simulator
rem with its sample site on a free loopback port at the real line's pace, and the tool pointed at
rem it; the simulator stops when the window is closed. Double-click this file where the folder
rem is unpacked.
start "QN520 Demo" /min "%~dp0qn520-sim.exe" --listen 127.0.0.1:0 --paced --start "%~dp0qn520.exe"
