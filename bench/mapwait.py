#!/usr/bin/env python3
"""Starts a program and prints the seconds from its start to the first window
mapped on the X server in $DISPLAY (a MapNotify on the root window), then
ends the program. Usage: mapwait.py PROGRAM [ARGS...]"""
import ctypes, ctypes.util, os, signal, subprocess, sys, time

x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XPending.argtypes = [ctypes.c_void_p]
x.XConnectionNumber.argtypes = [ctypes.c_void_p]

SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
MAP_NOTIFY = 19

d = x.XOpenDisplay(None)
if not d:
    sys.exit("mapwait: no X display")
x.XSelectInput(d, x.XDefaultRootWindow(d), SUBSTRUCTURE_NOTIFY_MASK)
x.XFlush(d)
event = (ctypes.c_long * 24)()
start = time.monotonic()
proc = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
import select
fd = x.XConnectionNumber(d)
mapped = None
while mapped is None and time.monotonic() - start < 60:
    while x.XPending(d):
        x.XNextEvent(d, event)
        if ctypes.cast(event, ctypes.POINTER(ctypes.c_int))[0] == MAP_NOTIFY:
            mapped = time.monotonic() - start
            break
    if mapped is None:
        select.select([fd], [], [], 0.05)
proc.send_signal(signal.SIGTERM)
try:
    proc.wait(timeout=10)
except subprocess.TimeoutExpired:
    proc.kill()
    proc.wait()
print("mapped %.3f" % mapped if mapped is not None else "mapped none")
