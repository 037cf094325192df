#!/usr/bin/env python3
"""Clicks the close button of a window and times what follows, to the millisecond.

    close_watch.py <X window id> <process id> [<seconds to wait>]

Clicks at the right end of the window's title bar (the button a person presses), then watches the window and the
process. Prints "pressed" once it has clicked, then "gone <ms> ended <ms>": the milliseconds from the click until the window was no longer drawn
(unmapped, destroyed, or shaped to nothing by an empty window region) and until the process ended ("-" for what
did not happen within the wait, 30 s by default). Talks to the X server through libX11, libXext and libXtest, so
no module beyond Python's own is needed."""
import ctypes
import ctypes.util
import sys
import time

IS_VIEWABLE = 2
SHAPE_BOUNDING = 0


class WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


def running(pid):
    # An ended child its parent has not yet waited for is a zombie ("Z"), which signal 0 still reaches.
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return False


def main():
    window, pid = int(sys.argv[1], 0), int(sys.argv[2])
    wait = float(sys.argv[3]) if len(sys.argv) > 3 else 30.0
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    xtest = ctypes.CDLL(ctypes.util.find_library("Xtst"))
    xext = ctypes.CDLL(ctypes.util.find_library("Xext"))
    xext.XShapeGetRectangles.restype = ctypes.c_void_p
    xext.XShapeGetRectangles.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                         ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    for name in ("XFlush", "XSync"):
        getattr(x11, name).argtypes = [ctypes.c_void_p] + ([ctypes.c_int] if name == "XSync" else [])
    x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(WindowAttributes)]
    x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                          ctypes.c_int, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                          ctypes.POINTER(ctypes.c_ulong)]
    xtest.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
    xtest.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    # A window destroyed while it is watched is an X error, which must not end this program.
    handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
    ignore_errors = handler_type(lambda display, error: 0)
    x11.XSetErrorHandler(ignore_errors)

    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("close_watch: no X display")
    attributes = WindowAttributes()
    if not x11.XGetWindowAttributes(display, window, ctypes.byref(attributes)):
        sys.exit("close_watch: no such window")
    x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
    x11.XTranslateCoordinates(display, window, attributes.root, attributes.width - 12, 10, ctypes.byref(x),
                              ctypes.byref(y), ctypes.byref(child))
    xtest.XTestFakeMotionEvent(display, -1, x.value, y.value, 0)
    x11.XSync(display, 0)
    time.sleep(0.05)
    xtest.XTestFakeButtonEvent(display, 1, 1, 0)
    xtest.XTestFakeButtonEvent(display, 1, 0, 0)
    x11.XSync(display, 0)
    pressed = time.monotonic()
    print("pressed", flush=True)

    def drawn():
        if not x11.XGetWindowAttributes(display, window, ctypes.byref(attributes)):
            return False
        if attributes.map_state != IS_VIEWABLE:
            return False
        count, ordering = ctypes.c_int(-1), ctypes.c_int()
        rectangles = xext.XShapeGetRectangles(display, window, SHAPE_BOUNDING, ctypes.byref(count),
                                              ctypes.byref(ordering))
        if rectangles:
            x11.XFree(rectangles)
        return count.value != 0

    def since():
        return "%d" % round((time.monotonic() - pressed) * 1000)

    gone = ended = "-"
    while time.monotonic() - pressed < wait:
        if gone == "-" and not drawn():
            gone = since()
        if not running(pid):
            ended = since()
            break
        time.sleep(0.002)
    print("gone %s ended %s" % (gone, ended))


if __name__ == "__main__":
    main()
